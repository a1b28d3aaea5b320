// The built LV2 bundle hosted through Debian's lilv, the library LV2 hosts such
// as jalv and Ardour build on: what the bundle tells a host, and what a host sees
// of the parameters through LV2's own channels (the defaults the bundle declares,
// then every patch:Set the plug-in sends) after the plug-in starts, after a state
// restore and after a program change. Each test runs in a home and with a factory
// folder of its own, and the host's world holds only the project's bundle.

#include "presets/KV_GzipHandler.h"
#include "presets/ParameterBlock.h"
#include "presets/Paths.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
const std::string pluginUri { "https://www.kelvane.com/plugins/lumetra-fm" };
const juce::File presetSource (LUMETRA_SOURCE_DIR "/resources/presets");

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr uint32_t atomCapacity = 64 * 1024;

/** A fresh machine for the plug-in: a home of its own and a factory folder with
    the default preset Init and one other; the process's own values come back at
    the end. */
class FreshMachine
{
public:
    FreshMachine()
    {
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", Paths::factoryPresetsVariable })
        {
            const char* value = std::getenv (name);
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }

        factory.createDirectory();

        for (const auto* name : { "Init.xml", "Amber Haze.xml" })
            presetSource.getChildFile (name).copyFileTo (factory.getChildFile (name));

        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv (Paths::factoryPresetsVariable, factory.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
    }

    ~FreshMachine()
    {
        for (const auto& [name, value] : saved)
        {
            if (value.has_value())
                setenv (name, value->c_str(), 1);
            else
                unsetenv (name);
        }

        folder.getFile().deleteRecursively();
    }

    juce::File preset (const char* name) const { return factory.getChildFile (name); }

    const juce::TemporaryFile folder;
    const juce::File home = folder.getFile().getChildFile ("home");
    const juce::File factory = folder.getFile().getChildFile ("factory");

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

/** The declared parameter values a preset file stores, by name. */
std::map<std::string, float> storedIn (const juce::File& preset)
{
    std::map<std::string, float> values;
    const auto xml = juce::XmlDocument::parse (preset);
    const auto* data = xml != nullptr ? xml->getChildByName ("parameter_data") : nullptr;
    juce::MemoryBlock block;

    if (data != nullptr && lumetra::ParameterBlock::fromText (data->getStringAttribute ("data"), block))
        lumetra::ParameterBlock::visitDeclared (block, [&] (const lumetra::ParameterBlock::Record& r) { values[r.name] = r.value; });

    return values;
}

/** URIs to numbers and back, as a host maps them for its plug-ins (any thread). */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (const auto found = ids.find (uri); found != ids.end())
            return found->second;

        uris.emplace_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id > 0 && id <= uris.size() ? uris[id - 1].c_str() : nullptr;
    }

    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };

private:
    std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

/** What a host knows of one parameter from the bundle. */
struct ParameterInfo
{
    std::string id; // the part of the URI after the plug-in's
    std::string label;
    float defaultValue = 0.0f, minimum = 0.0f, maximum = 1.0f;
};

/** A lilv world that holds the project's bundle only. */
class Host
{
public:
    Host()
    {
        const auto bundle = juce::File (LUMETRA_LV2_BINARY).getParentDirectory();
        const auto bundleUri = "file://" + bundle.getFullPathName() + "/";
        LilvNode* bundleNode = lilv_new_uri (world, bundleUri.toRawUTF8());
        lilv_world_load_bundle (world, bundleNode);
        lilv_node_free (bundleNode);

        LilvNode* uri = lilv_new_uri (world, pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);

        // The plug-in's data files are read on the first question about the plug-in.
        if (plugin != nullptr && lilv_plugin_get_num_ports (plugin) > 0)
            readParameters();
    }

    ~Host()
    {
        for (auto* n : { rdfsLabel, lv2Default, lv2Minimum, lv2Maximum, patchWritable, presetClass })
            lilv_node_free (n);

        lilv_world_free (world);
    }

    LilvNode* node (const char* uri) const { return lilv_new_uri (world, uri); }

    /** A property of a subject as text, empty when it has none. */
    std::string text (const LilvNode* subject, const char* predicate) const
    {
        LilvNode* p = node (predicate);
        LilvNode* value = lilv_world_get (world, subject, p, nullptr);
        std::string result = value != nullptr ? lilv_node_as_string (value) : "";
        lilv_node_free (value);
        lilv_node_free (p);
        return result;
    }

    /** The bundle's presets: URI and label. */
    std::vector<std::pair<std::string, std::string>> presets() const
    {
        std::vector<std::pair<std::string, std::string>> found;
        LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);

        LILV_FOREACH (nodes, i, related)
        {
            const LilvNode* preset = lilv_nodes_get (related, i);
            lilv_world_load_resource (world, preset);
            found.emplace_back (lilv_node_as_uri (preset), text (preset, LILV_NS_RDFS "label"));
        }

        lilv_nodes_free (related);
        return found;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    std::vector<ParameterInfo> parameters;

private:
    void readParameters()
    {
        LilvNode* self = node (pluginUri.c_str());
        LilvNodes* writable = lilv_world_find_nodes (world, self, patchWritable, nullptr);
        lilv_node_free (self);

        LILV_FOREACH (nodes, i, writable)
        {
            const LilvNode* p = lilv_nodes_get (writable, i);
            ParameterInfo info;
            info.id = std::string (lilv_node_as_uri (p)).substr (pluginUri.size() + 1);

            const auto number = [this, p] (const LilvNode* predicate)
            {
                LilvNode* value = lilv_world_get (world, p, predicate, nullptr);
                const float result = value != nullptr ? lilv_node_as_float (value) : std::nanf ("");
                lilv_node_free (value);
                return result;
            };

            info.label = text (p, LILV_NS_RDFS "label");
            info.defaultValue = number (lv2Default);
            info.minimum = number (lv2Minimum);
            info.maximum = number (lv2Maximum);
            parameters.push_back (info);
        }

        lilv_nodes_free (writable);
    }

    LilvNode* rdfsLabel = node (LILV_NS_RDFS "label");
    LilvNode* lv2Default = node (LV2_CORE__default);
    LilvNode* lv2Minimum = node (LV2_CORE__minimum);
    LilvNode* lv2Maximum = node (LV2_CORE__maximum);
    LilvNode* patchWritable = node (LV2_PATCH__writable);
    LilvNode* presetClass = node (LV2_PRESETS__Preset);
};

/** One instance as a host runs it: ports connected, MIDI in, the parameter values
    the host knows (the bundle's defaults, then each patch:Set the plug-in sent). */
class Instance
{
public:
    explicit Instance (Host& h) : host (h)
    {
        options = {
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &maxBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), map (LV2_ATOM__Int), &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, map (LV2_BUF_SIZE__sequenceSize), sizeof (int32_t), map (LV2_ATOM__Int), &sequenceSize },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        featureList = { { LV2_URID__map, &host.urids.mapFeature },
                         { LV2_URID__unmap, &host.urids.unmapFeature },
                         { LV2_OPTIONS__options, options.data() },
                         { LV2_BUF_SIZE__boundedBlockLength, nullptr } };

        for (auto& f : featureList)
            features.push_back (&f);

        features.push_back (nullptr);

        for (const auto& p : host.parameters)
            known[p.id] = p.defaultValue;

        lv2_atom_forge_init (&forge, &host.urids.mapFeature);
        instance = lilv_plugin_instantiate (host.plugin, sampleRate, features.data());

        if (instance != nullptr)
            connectPorts();
    }

    ~Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    LV2_URID map (const char* uri) { return host.urids.map (uri); }

    /** One block with these MIDI messages, at the block's start. */
    void run (const std::vector<std::vector<uint8_t>>& midi = {})
    {
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (input.data()), atomCapacity);
        LV2_Atom_Forge_Frame frame;
        lv2_atom_forge_sequence_head (&forge, &frame, 0);

        for (const auto& bytes : midi)
        {
            lv2_atom_forge_frame_time (&forge, 0);
            lv2_atom_forge_atom (&forge, (uint32_t) bytes.size(), map (LV2_MIDI__MidiEvent));
            lv2_atom_forge_write (&forge, bytes.data(), (uint32_t) bytes.size());
        }

        lv2_atom_forge_pop (&forge, &frame);

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (output.data());
        out->atom.type = map (LV2_ATOM__Chunk);
        out->atom.size = atomCapacity - sizeof (LV2_Atom);

        for (auto& b : audio)
            std::fill (b.begin(), b.end(), 0.0f);

        lilv_instance_run (instance, blockSize);
        readPatchSets();
    }

    /** Runs blocks until done() holds or about 30 s have passed: the plug-in
        announces from a message thread of its own. */
    bool runUntil (const std::function<bool()>& done)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (30000 * test::waitScale);

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            run();
            std::this_thread::yield();
        }

        return true;
    }

    /** The known values differ from the expected ones in these parameters (empty when none). */
    std::string differences (const std::map<std::string, float>& expected) const
    {
        std::string list;

        for (const auto& [id, value] : expected)
        {
            const auto found = known.find (id);

            if (found == known.end())
                continue;

            const auto* info = infoOf (id);
            // A continuous parameter holds the preset's own value, the small ones too (a float's rounding
            // apart); a whole-number one holds the truncated value.
            const bool whole = info != nullptr && info->maximum - info->minimum > 1.5f;
            const float tolerance = whole ? 0.51f : 1.0e-5f;

            if (std::abs (found->second - value) > tolerance)
                list += id + " " + std::to_string (found->second) + " (expected " + std::to_string (value) + "); ";
        }

        return list;
    }

    const ParameterInfo* infoOf (const std::string& id) const
    {
        for (const auto& p : host.parameters)
            if (p.id == id)
                return &p;

        return nullptr;
    }

    /** Every parameter's known value: what the host would show. */
    std::map<std::string, float> known;
    int patchSetsHeard = 0;
    /** The state:StateChanged notices heard: the session has changed, to be saved. */
    int stateChangesHeard = 0;

    Host& host;
    LilvInstance* instance = nullptr;
    std::vector<std::vector<float>> audio;

private:
    void connectPorts()
    {
        LilvNode* audioClass = host.node (LV2_CORE__AudioPort);
        LilvNode* atomClass = host.node (LV2_ATOM__AtomPort);
        LilvNode* inputClass = host.node (LV2_CORE__InputPort);
        LilvNode* controlClass = host.node (LV2_CORE__ControlPort);

        const uint32_t numPorts = lilv_plugin_get_num_ports (host.plugin);
        controls.resize (numPorts, 0.0f);
        std::vector<float> defaults (numPorts, 0.0f);
        lilv_plugin_get_port_ranges_float (host.plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (host.plugin, i);
            const bool isInput = lilv_port_is_a (host.plugin, port, inputClass);

            if (lilv_port_is_a (host.plugin, port, audioClass))
            {
                audio.emplace_back (blockSize, 0.0f);
                lilv_instance_connect_port (instance, i, audio.back().data());
            }
            else if (lilv_port_is_a (host.plugin, port, atomClass))
            {
                lilv_instance_connect_port (instance, i, isInput ? input.data() : output.data());
            }
            else if (lilv_port_is_a (host.plugin, port, controlClass))
            {
                controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
                lilv_instance_connect_port (instance, i, &controls[i]);
            }
        }

        for (auto* n : { audioClass, atomClass, inputClass, controlClass })
            lilv_node_free (n);

        lilv_instance_activate (instance);
    }

    void readPatchSets()
    {
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (output.data());
        const LV2_URID set = map (LV2_PATCH__Set), property = map (LV2_PATCH__property), value = map (LV2_PATCH__value);
        const LV2_URID floatType = map (LV2_ATOM__Float), uridType = map (LV2_ATOM__URID);
        const LV2_URID objectType = map (LV2_ATOM__Object), blankType = map (LV2_ATOM__Blank);
        const LV2_URID stateChanged = map (LV2_STATE__StateChanged);

        LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            const bool isObject = object->atom.type == objectType || object->atom.type == blankType;

            if (isObject && object->body.otype == stateChanged)
                ++stateChangesHeard;

            if (! isObject || object->body.otype != set)
                continue;

            const LV2_Atom* which = nullptr;
            const LV2_Atom* what = nullptr;
            lv2_atom_object_get (object, property, &which, value, &what, 0);

            if (which == nullptr || what == nullptr || which->type != uridType || what->type != floatType)
                continue;

            const std::string uri = host.urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (which)->body);

            if (uri.rfind (pluginUri + ":", 0) == 0)
            {
                known[uri.substr (pluginUri.size() + 1)] = reinterpret_cast<const LV2_Atom_Float*> (what)->body;
                ++patchSetsHeard;
            }
        }
    }

    int32_t maxBlock = blockSize, minBlock = 1, sequenceSize = (int32_t) atomCapacity;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<float> controls;
    std::vector<uint64_t> input = std::vector<uint64_t> (atomCapacity / sizeof (uint64_t));
    std::vector<uint64_t> output = std::vector<uint64_t> (atomCapacity / sizeof (uint64_t));
    LV2_Atom_Forge forge;
};

/** The loudness of an eight-note chord held for half a second. */
float chordRms (Instance& instance)
{
    std::vector<std::vector<uint8_t>> chord;

    for (const uint8_t note : { 48, 55, 60, 64, 67, 71, 72, 76 })
        chord.push_back ({ 0x90, note, 100 });

    double sum = 0.0;
    int count = 0;

    for (int block = 0; block < (int) (0.5 * sampleRate / blockSize); ++block)
    {
        instance.run (block == 0 ? chord : std::vector<std::vector<uint8_t>> {});

        for (const auto& channel : instance.audio)
            for (const float v : channel)
                sum += (double) v * v, ++count;
    }

    std::vector<std::vector<uint8_t>> release;

    for (const auto& on : chord)
        release.push_back ({ 0x80, on[1], 0 });

    instance.run (release);
    return count > 0 ? (float) std::sqrt (sum / count) : 0.0f;
}

/** Copies the known values of ids from one map (by name) for comparison. */
std::map<std::string, float> onlyThose (const std::map<std::string, float>& values, const std::vector<ParameterInfo>& parameters)
{
    std::map<std::string, float> kept;

    for (const auto& p : parameters)
        if (const auto found = values.find (p.id); found != values.end())
            kept[p.id] = found->second;

    return kept;
}

class Lv2Host : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE (host.plugin, nullptr) << "the bundle beside " << LUMETRA_LV2_BINARY << " holds no " << pluginUri;
        ASSERT_EQ (host.parameters.size(), 106u);
    }

    /** The host's view of the instrument at a preset: each parameter at the value
        the preset stores (limited to its range). */
    std::map<std::string, float> atPreset (const char* name) const
    {
        auto values = onlyThose (storedIn (machine.preset (name)), host.parameters);

        for (const auto& p : host.parameters)
            if (values.count (p.id) != 0)
                values[p.id] = juce::jlimit (p.minimum, p.maximum, values[p.id]);

        return values;
    }

    /** The browser state of this machine assigns the preset to program-change slot 1. */
    void assignSlotOne (const char* presetName) const
    {
        juce::ValueTree props ("ZBR_Props");
        juce::ValueTree folders ("GlobalDirectoryList");
        folders.setProperty ("Dir0", machine.factory.getFullPathName(), nullptr);
        folders.setProperty ("Dir1", Paths::getUserPresetsFolder().getFullPathName(), nullptr);
        props.appendChild (folders, nullptr);
        juce::ValueTree slots ("ProgChangeSlots");
        juce::ValueTree slot ("Slot1");
        slot.setProperty ("assigned_patch", presetName, nullptr);
        slot.setProperty ("path", machine.factory.getChildFile (juce::String (presetName) + ".xml").getFullPathName(), nullptr);
        slots.appendChild (slot, nullptr);
        props.appendChild (slots, nullptr);
        juce::ValueTree root ("BrowserProperties");
        root.appendChild (props, nullptr);
        ASSERT_TRUE (Paths::getSettingsFolder().createDirectory());
        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (root, Paths::getBrowserPropertiesFile()));
    }

    FreshMachine machine;
    Host host;
};
} // namespace

TEST_F (Lv2Host, TheBundleNamesItsParametersProgramVersionAndMaintainer)
{
    // The names exactly as the instrument's table gives them.
    const std::map<std::string, std::string> named {
        { "op1volume", "O1 Volume" }, { "op1ampvel", "O1 Volume Velocity" }, { "amptouchamt", "O1 Volume Aftertouch" },
        { "portamento", "Glide" },    { "monopoly", "Kbd Mode" },             { "lfosyncrate", "LFO Sync Rate" },
        { "volume", "Volume" },       { "reverblfodepth", "Reverb Chorus Depth" },
    };

    for (const auto& p : host.parameters)
    {
        SCOPED_TRACE (p.id);
        ASSERT_FALSE (p.label.empty());
        EXPECT_EQ (juce::String (p.label).trim().toStdString(), p.label);

        if (const auto found = named.find (p.id); found != named.end())
        {
            EXPECT_EQ (p.label, found->second);
        }
    }

    // One program, named after the preset an instance starts with.
    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].second, "Init");

    LilvNode* self = host.node (pluginUri.c_str());
    EXPECT_EQ (host.text (self, LV2_CORE__minorVersion), "0");
    EXPECT_EQ (host.text (self, LV2_CORE__microVersion), "1");
    lilv_node_free (self);

    // No e-mail at all rather than an empty one, which reads as a link to the bundle's own file.
    LilvNode* email = lilv_plugin_get_author_email (host.plugin);
    EXPECT_EQ (email, nullptr) << lilv_node_as_string (email);
    lilv_node_free (email);

    LilvNode* name = lilv_plugin_get_author_name (host.plugin);
    ASSERT_NE (name, nullptr);
    EXPECT_STREQ (lilv_node_as_string (name), "Kelvane");
    lilv_node_free (name);
}

TEST_F (Lv2Host, TheFirstInstanceOnAFreshMachineStartsAtInitLikeTheSecond)
{
    const auto init = atPreset ("Init.xml");
    ASSERT_GT (init.size(), 100u);
    std::map<std::string, float> firstKnown;
    float firstRms = 0.0f;

    for (const char* which : { "first", "second" })
    {
        SCOPED_TRACE (which);
        Instance instance (host);
        ASSERT_NE (instance.instance, nullptr);

        // The host learns the values through patch:Set: Init sets most of them away from the declared defaults.
        EXPECT_TRUE (instance.runUntil ([&] { return instance.differences (init).empty(); })) << instance.differences (init);
        EXPECT_GT (instance.patchSetsHeard, 50);

        const float rms = chordRms (instance);
        EXPECT_GT (rms, 0.01f);

        if (firstKnown.empty())
        {
            firstKnown = instance.known;
            firstRms = rms;
        }
        else
        {
            EXPECT_EQ (instance.known, firstKnown);
            EXPECT_NEAR (rms, firstRms, firstRms * 0.1f);
        }
    }
}

TEST_F (Lv2Host, TheHostReadsTheValuesBackAfterAStateRestoreAndAProgramChange)
{
    const auto init = atPreset ("Init.xml");
    const auto amber = atPreset ("Amber Haze.xml");

    // A host's session saved with the other preset loaded: a MIDI program change to
    // slot 1, which the browser state of this machine assigns to it.
    ASSERT_NO_FATAL_FAILURE (assignSlotOne ("Amber Haze"));

    LilvState* session = nullptr;
    {
        Instance saving (host);
        ASSERT_NE (saving.instance, nullptr);
        ASSERT_TRUE (saving.runUntil ([&] { return saving.differences (init).empty(); })) << saving.differences (init);

        // The instance's start changed no session; the preset a program change loads does.
        EXPECT_EQ (saving.stateChangesHeard, 0);
        saving.run ({ { 0xc0, 0 } });
        EXPECT_TRUE (saving.runUntil ([&] { return saving.differences (amber).empty() && saving.stateChangesHeard > 0; }))
            << saving.differences (amber) << saving.stateChangesHeard << " state changes";

        session = lilv_state_new_from_instance (host.plugin, saving.instance, &host.urids.mapFeature, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        ASSERT_NE (session, nullptr);
    }

    Instance restored (host);
    ASSERT_NE (restored.instance, nullptr);
    ASSERT_TRUE (restored.runUntil ([&] { return restored.differences (init).empty(); })) << restored.differences (init);

    // The session's state: the host hears the other preset's values, none of them zero where it stores none.
    lilv_state_restore (session, restored.instance, nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE (restored.runUntil ([&] { return restored.differences (amber).empty(); })) << restored.differences (amber);
    lilv_state_free (session);

    // Not a host's zeros: every value the preset sets away from zero reads so.
    int nonZero = 0, expectedNonZero = 0;

    for (const auto& [id, value] : amber)
    {
        expectedNonZero += value != 0.0f ? 1 : 0;
        nonZero += restored.known[id] != 0.0f ? 1 : 0;
    }

    EXPECT_GT (expectedNonZero, 20);
    EXPECT_EQ (nonZero, expectedNonZero);

    // The bundle's one program: back to Init, and the host hears it.
    const auto presets = host.presets();
    ASSERT_EQ (presets.size(), 1u);
    LilvNode* presetNode = host.node (presets[0].first.c_str());
    LilvState* program = lilv_state_new_from_world (host.world, &host.urids.mapFeature, presetNode);
    lilv_node_free (presetNode);
    ASSERT_NE (program, nullptr);
    lilv_state_restore (program, restored.instance, nullptr, nullptr, 0, nullptr);
    lilv_state_free (program);
    EXPECT_TRUE (restored.runUntil ([&] { return restored.differences (init).empty(); })) << restored.differences (init);

    // What the host set itself, its session's state and its program, is no change of the session.
    for (int block = 0; block < 20; ++block)
        restored.run();

    EXPECT_EQ (restored.stateChangesHeard, 0);
}

TEST_F (Lv2Host, AnInstanceAddedAfterTheLastWasRemovedTakesItsProgramChanges)
{
    // A host that removed the plug-in and adds it again in the same process: the
    // plug-in's JUCE ended with its last instance and starts anew with the next,
    // whose work on the message thread (the program change among it) must run.
    const auto init = atPreset ("Init.xml");
    const auto amber = atPreset ("Amber Haze.xml");
    {
        Instance removed (host);
        ASSERT_NE (removed.instance, nullptr);
        ASSERT_TRUE (removed.runUntil ([&] { return removed.differences (init).empty(); })) << removed.differences (init);
    }

    ASSERT_NO_FATAL_FAILURE (assignSlotOne ("Amber Haze"));
    Instance added (host);
    ASSERT_NE (added.instance, nullptr);
    ASSERT_TRUE (added.runUntil ([&] { return added.differences (init).empty(); })) << added.differences (init);

    added.run ({ { 0xc0, 0 } });
    EXPECT_TRUE (added.runUntil ([&] { return added.differences (amber).empty() && added.stateChangesHeard > 0; }))
        << added.differences (amber) << added.stateChangesHeard << " state changes";
}

TEST_F (Lv2Host, InstancesMadeRestoredAndFreedAtOnceOnAHostThreadLeaveNothingOfTheirsRunning)
{
    // A session's state, as a host saved it.
    LilvState* session = nullptr;
    {
        Instance saving (host);
        ASSERT_NE (saving.instance, nullptr);
        ASSERT_TRUE (saving.runUntil ([&] { return saving.differences (atPreset ("Init.xml")).empty(); }));
        session = lilv_state_new_from_instance (host.plugin, saving.instance, &host.urids.mapFeature, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
        ASSERT_NE (session, nullptr);
    }

    // A host's own thread makes an instance, restores the session into it and frees
    // it at once, while the plug-in's message thread still has the announcements
    // of the start and the restore to run (ThreadSanitizer sees them meet).
    constexpr int rounds = 12;
    int made = 0;

    std::thread hostThread ([&]
    {
        for (int round = 0; round < rounds; ++round)
        {
            Instance instance (host);

            if (instance.instance == nullptr)
                return;

            lilv_state_restore (session, instance.instance, nullptr, nullptr, 0, nullptr);

            if (round % 2 == 1)
                instance.run();

            ++made;
        }
    });
    hostThread.join();
    lilv_state_free (session);

    EXPECT_EQ (made, rounds);

    // The plug-in still works for the next instance.
    Instance after (host);
    ASSERT_NE (after.instance, nullptr);
    EXPECT_TRUE (after.runUntil ([&] { return after.differences (atPreset ("Init.xml")).empty(); })) << after.differences (atPreset ("Init.xml"));
}
