#include "support/AllocationGuard.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include "../patch/InstrumentTable.h"
#include "PluginHostSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// The built plug-ins, loaded the way a host loads them: through JUCE's own
// hosting classes, never through the instrument's classes.

namespace
{
using namespace pluginhost;

struct Event
{
    int sample;
    juce::uint8 bytes[3];
};

/** A short phrase: a chord, then a high note, on channel 1. */
std::vector<Event> phrase (double rate)
{
    const auto at = [rate] (double seconds) { return (int) (seconds * rate); };
    return { { at (0.05), { 0x90, 60, 100 } }, { at (0.05), { 0x90, 64, 90 } }, { at (0.05), { 0x90, 67, 80 } },
             { at (0.30), { 0x80, 60, 0 } },   { at (0.30), { 0x80, 64, 0 } },  { at (0.30), { 0x80, 67, 0 } },
             { at (0.35), { 0x90, 72, 110 } }, { at (0.50), { 0x80, 72, 0 } } };
}

struct Rendered
{
    float peakBeforeFirstNote = 0.0f;
    float peak = 0.0f;
    bool finite = true;
};

/** Plays the phrase through the instance in blocks of the prepared size, as an
    audio device would: nothing here allocates once the buffers are made. */
Rendered play (juce::AudioPluginInstance& instance, const std::vector<Event>& events, int totalSamples,
               juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    Rendered result;
    const int blockSize = buffer.getNumSamples();
    const int firstNote = events.front().sample;

    for (int start = 0; start < totalSamples; start += blockSize)
    {
        midi.clear();

        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + blockSize)
                midi.addEvent (e.bytes, 3, e.sample - start);

        buffer.clear();
        instance.processBlock (buffer, midi);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const auto* samples = buffer.getReadPointer (ch);

            for (int i = 0; i < blockSize; ++i)
            {
                const float v = std::abs (samples[i]);
                result.finite = result.finite && std::isfinite (v);
                result.peak = std::max (result.peak, v);

                if (start + i < firstNote)
                    result.peakBeforeFirstNote = std::max (result.peakBeforeFirstNote, v);
            }
        }
    }

    return result;
}

juce::MemoryBlock hostStateFromText (const juce::MemoryBlock& original, const juce::String& text)
{
    juce::MemoryBlock result;

    if (juce::AudioProcessor::getXmlFromBinary (original.getData(), (int) original.getSize()) != nullptr)
    {
        if (auto xml = juce::parseXML (text))
            juce::AudioProcessor::copyXmlToBinary (*xml, result);

        return result;
    }

    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** The host's state with the instrument's own state inside it replaced. */
juce::MemoryBlock withEmbeddedState (const juce::MemoryBlock& hostState, const juce::ValueTree& tree)
{
    const auto embedded = findEmbeddedState (hostState);
    juce::MemoryBlock ours;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), ours);

    juce::MemoryOutputStream replaced;
    replaced.write (embedded.decoded.getData(), embedded.offset);
    replaced << ours;
    replaced.write (static_cast<const char*> (embedded.decoded.getData()) + embedded.offset + embedded.size,
                    embedded.decoded.getSize() - embedded.offset - embedded.size);

    return hostStateFromText (hostState, hostStateText (hostState).replace (embedded.text, replaced.getMemoryBlock().toBase64Encoding()));
}

juce::String presetName (const juce::ValueTree& state) { return state.getChildWithName ("metadata")["name"].toString(); }

/** The parameter records of a state's parameter block: all but the 64 bytes of the
    preset name in front, which a restore fills in from the preset it names. */
juce::MemoryBlock parameterRecords (const juce::ValueTree& state)
{
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (state.getChildWithName ("parameter_data")["data"].toString()) || block.getSize() < 64)
        return {};

    return { static_cast<const char*> (block.getData()) + 64, block.getSize() - 64 };
}

int countEntries (const char* folder)
{
    return juce::File (folder).getNumberOfChildFiles (juce::File::findFilesAndDirectories);
}

/** The process's memory mappings: a plug-in library that leaves mappings behind
    when it unloads adds to them. */
int countMappings()
{
    return juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString().trimEnd()).size();
}

//==============================================================================
class PluginHost : public ::testing::TestWithParam<std::string>
{
protected:
    static void TearDownTestSuite() { loadedFormats().clear(); }

    void SetUp() override
    {
        auto& format = formatNamed (GetParam());
        ASSERT_TRUE (format.problem.isEmpty()) << format.problem;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double rate = 44100.0, int blockSize = 512)
    {
        auto& format = formatNamed (GetParam());
        juce::String error;
        auto instance = format.manager.createPluginInstance (format.description, rate, blockSize, error);
        EXPECT_NE (instance, nullptr) << error.toStdString();
        return instance;
    }

    /** A block of silence, after which an LV2 host has delivered the parameter
        values it queued and read back the plug-in's. */
    static void runOneBlock (juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        buffer.clear();
        instance.processBlock (buffer, midi);
    }

    /** The parameters a host offers for automation: the instrument's own (and a
        wrapper's bypass). A VST3 host also lists the wrapper's stand-ins for MIDI
        controllers, which carry no state and cannot be automated. */
    static std::vector<juce::AudioProcessorParameter*> automatable (juce::AudioPluginInstance& instance)
    {
        std::vector<juce::AudioProcessorParameter*> params;

        for (auto* p : instance.getParameters())
            if (p->isAutomatable())
                params.push_back (p);

        return params;
    }

    /** Waits until the automatable parameters of the instance read as in values;
        fails with those that do not. */
    static ::testing::AssertionResult parametersReach (juce::AudioPluginInstance& instance, const std::vector<float>& values)
    {
        const auto params = automatable (instance);

        if (params.size() != values.size())
            return ::testing::AssertionFailure() << params.size() << " parameters, expected " << values.size();

        juce::String differing;

        const bool reached = waitFor ([&]
        {
            runOneBlock (instance);
            differing.clear();

            for (size_t i = 0; i < values.size(); ++i)
                if (std::abs (params[i]->getValue() - values[i]) > 1.0e-4f)
                    differing << params[i]->getName (64) << " " << params[i]->getValue() << " (expected " << values[i] << "); ";

            return differing.isEmpty();
        });

        if (reached)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differing;
    }
};
} // namespace

TEST_P (PluginHost, DescribesItselfAsTheInstrument)
{
    const auto& d = formatNamed (GetParam()).description;
    EXPECT_EQ (d.name, "Lumetra FM");
    EXPECT_EQ (d.pluginFormatName, juce::String (GetParam()));
    EXPECT_TRUE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 0);
    EXPECT_EQ (d.numOutputChannels, 2);

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_GT (instance->getParameters().size(), 100);
    EXPECT_TRUE (instance->hasEditor());
}

TEST_P (PluginHost, PlaysAPhraseAtEachRateAndBlockSizeWithoutAllocatingOnceWarm)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        for (const int blockSize : { 1, 64, 1024 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            auto instance = load (rate, blockSize);
            ASSERT_NE (instance, nullptr);
            instance->enableAllBuses();
            instance->prepareToPlay (rate, blockSize);

            const auto events = phrase (rate);
            const int total = (int) (0.6 * rate);
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (4096);

            Rendered warm, counted;
            int allocations = -1;

            // The audio device's thread: the first pass warms up, the second is counted.
            std::thread audio ([&]
            {
                warm = play (*instance, events, total, buffer, midi);
                const test::ScopedAllocationCheck check;
                counted = play (*instance, events, total, buffer, midi);
                allocations = check.allocations();
            });
            audio.join();

            for (const auto* r : { &warm, &counted })
            {
                EXPECT_TRUE (r->finite);
                EXPECT_GT (r->peak, 0.01f);
            }

            EXPECT_EQ (warm.peakBeforeFirstNote, 0.0f);
            EXPECT_EQ (allocations, 0);
            instance->releaseResources();
        }
    }
}

TEST_P (PluginHost, EveryParameterIsSetAndReadBackAndStateCarriesPresetParametersAndName)
{
    auto first = load();
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (44100.0, 512);

    // Every automatable parameter, set to the end of its range away from its default
    // (a value every range holds exactly, whole-number and switch parameters too)
    // and read back.
    const auto params = automatable (*first);
    EXPECT_GE (params.size(), 106u);
    std::vector<float> set;

    for (auto* p : params)
    {
        SCOPED_TRACE (p->getName (64));
        const float target = p->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
        p->setValue (target);
        runOneBlock (*first);
        EXPECT_EQ (p->getValue(), target);
        set.push_back (target);
    }

    ASSERT_TRUE (parametersReach (*first, set));

    // A preset of the user's, under a name no other preset has: a host state that
    // names it and its file, made from the instrument's own (with the values above).
    const auto userPresets = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Kelvane/Lumetra FM/Presets");
    const auto installed = userPresets.getChildFile ("Host Test Amber.xml");
    ASSERT_TRUE (userPresets.createDirectory());
    ASSERT_TRUE (juce::File (LUMETRA_SOURCE_DIR "/resources/presets/Amber Haze.xml").copyFileTo (installed));

    juce::MemoryBlock own;
    first->getStateInformation (own);
    auto ours = findEmbeddedState (own).tree;
    ASSERT_TRUE (ours.hasType ("Lumetra")) << hostStateText (own);
    // Without factory presets the instrument starts with no preset's metadata.
    auto metadata = ours.getOrCreateChildWithName ("metadata", nullptr);
    metadata.setProperty ("path", installed.getFullPathName(), nullptr);
    metadata.setProperty ("name", "Host Test Amber", nullptr);
    const auto naming = withEmbeddedState (own, ours);
    first->setStateInformation (naming.getData(), (int) naming.getSize());

    // Read back at once, before and after the instrument restored it.
    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto savedTree = findEmbeddedState (saved).tree;
    EXPECT_EQ (presetName (savedTree), "Host Test Amber");
    EXPECT_EQ (savedTree.getChildWithName ("metadata")["path"].toString(), installed.getFullPathName());
    EXPECT_TRUE (parametersReach (*first, set));

    // A second instance restores the preset, every parameter and the name.
    auto second = load();
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (44100.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (parametersReach (*second, set));

    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    const auto restoredTree = findEmbeddedState (restored).tree;
    EXPECT_EQ (presetName (restoredTree), "Host Test Amber");
    EXPECT_EQ (restoredTree.getChildWithName ("metadata")["path"].toString(), installed.getFullPathName());
    EXPECT_GT (parameterRecords (savedTree).getSize(), 0u);
    EXPECT_EQ (parameterRecords (restoredTree), parameterRecords (savedTree));

    second.reset();
    first.reset();
    installed.deleteFile();
}

namespace
{
/** A host's transport, playing at a set tempo. */
struct PlayingTransport final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setPpqPosition ((double) samples / 44100.0 * bpm / 60.0);
        return info;
    }

    double bpm = 120.0;
    juce::int64 samples = 0;
};

/** The loudness of a held note in 20 ms steps over two seconds, with the LFO synced
    to the host's tempo and swinging both operators' volume. */
std::vector<float> tremoloAtTempo (juce::AudioPluginInstance& instance, double bpm)
{
    PlayingTransport transport;
    transport.bpm = bpm;
    instance.setPlayHead (&transport);
    instance.prepareToPlay (44100.0, 441);

    for (auto* p : instance.getParameters())
    {
        const auto name = p->getName (64).trim();

        if (name == "LFO Sync" || name == "O1 Volume LFO" || name == "O2 Volume LFO")
            p->setValue (1.0f);
        else if (name == "LFO Sync Rate")
            p->setValue (0.25f);
    }

    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    std::vector<float> loudness;

    for (int step = 0; step < 100; ++step)
    {
        midi.clear();

        if (step == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);
        transport.samples += 441;
        loudness.push_back (buffer.getRMSLevel (0, 0, 441));
    }

    instance.releaseResources();
    instance.setPlayHead (nullptr);
    return loudness;
}
} // namespace

namespace
{
/** A fresh machine for the plug-ins this process loads: a home of its own and a
    factory folder with the default preset Init; the process's values come back at
    the end. The plug-ins read both when an instance is made. */
class FreshMachine
{
public:
    FreshMachine()
    {
        for (const char* name : { "HOME", "LUMETRA_FACTORY_PRESETS" })
        {
            const char* value = std::getenv (name);
            saved.emplace_back (name, value != nullptr ? std::optional<std::string> (value) : std::nullopt);
        }

        factory.createDirectory();
        juce::File (LUMETRA_SOURCE_DIR "/resources/presets/Init.xml").copyFileTo (factory.getChildFile ("Init.xml"));
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("LUMETRA_FACTORY_PRESETS", factory.getFullPathName().toRawUTF8(), 1);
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

    const juce::TemporaryFile folder;
    const juce::File home = folder.getFile().getChildFile ("home");
    const juce::File factory = folder.getFile().getChildFile ("factory");

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

/** The declared parameter values a preset file stores. */
std::map<std::string, float> storedIn (const juce::File& preset)
{
    const auto xml = juce::XmlDocument::parse (preset);
    const auto* data = xml != nullptr ? xml->getChildByName ("parameter_data") : nullptr;
    return data != nullptr ? storedInBlock (data->getStringAttribute ("data")) : std::map<std::string, float> {};
}

/** Each automatable parameter's value, normalised as a host holds it, at a preset:
    found by its name, which is the label of the instrument's table: a continuous one
    at the preset's own value, the small ones included, a whole-number one truncated.
    A parameter the table does not name (a wrapper's bypass) keeps its value. */
std::vector<float> normalisedAt (const std::vector<juce::AudioProcessorParameter*>& params, const std::map<std::string, float>& stored)
{
    std::vector<float> values;

    for (auto* p : params)
    {
        float value = p->getValue();

        for (const auto& d : test::instrument::declared)
        {
            if (p->getName (1024) != juce::String (d.label) || stored.count (d.name) == 0)
                continue;

            const bool whole = d.type == 1 || d.type == 6;
            const float limited = juce::jlimit (d.minimum, d.maximum, stored.at (d.name));
            const float stepped = whole ? std::trunc (limited) : limited;
            value = (juce::jlimit (d.minimum, d.maximum, stepped) - d.minimum) / (d.maximum - d.minimum);
        }

        values.push_back (value);
    }

    return values;
}

std::vector<float> normalisedAt (const std::vector<juce::AudioProcessorParameter*>& params, const juce::File& preset)
{
    return normalisedAt (params, storedIn (preset));
}
} // namespace

TEST_P (PluginHost, TheFirstInstanceOnAFreshMachineStartsAtInitLikeTheSecond)
{
    const FreshMachine machine;
    std::vector<float> first;

    for (const char* which : { "first", "second" })
    {
        SCOPED_TRACE (which);
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (44100.0, 512);

        const auto params = automatable (*instance);
        const auto init = normalisedAt (params, machine.factory.getChildFile ("Init.xml"));
        EXPECT_TRUE (parametersReach (*instance, init));

        std::vector<float> now;

        for (auto* p : params)
            now.push_back (p->getValue());

        if (first.empty())
            first = now;
        else
            EXPECT_EQ (now, first);

        // Init sets many parameters away from the declared defaults.
        int awayFromDefaults = 0;

        for (auto* p : params)
            awayFromDefaults += std::abs (p->getValue() - p->getDefaultValue()) > 1.0e-4f ? 1 : 0;

        EXPECT_GT (awayFromDefaults, 50);
        instance->releaseResources();
    }
}

namespace
{
/** The host's message loop turning while time passes; the plug-ins run their own
    message threads meanwhile. */
void letTimePass (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
    {
        test::pumpMessages (20);
        juce::Thread::sleep (5);
    }
}

/** A host that takes a VST3 plug-in's edits (performEdit) back into the plug-in
    with its next block, as Ardour does: JUCE's own host hands the plug-in the
    value it holds then, Ardour the one the edit carried. Edits may come on the
    plug-in's message thread. */
class EditsTakenBack final : private juce::AudioProcessorListener
{
public:
    explicit EditsTakenBack (juce::AudioPluginInstance& p) : instance (p) { instance.addListener (this); }
    ~EditsTakenBack() override { instance.removeListener (this); }

    /** The host sets a state: it reads the values back from the plug-in's
        controller meanwhile, which are no edits. */
    void setState (const juce::MemoryBlock& state)
    {
        const juce::ScopedValueSetter<std::thread::id> reading (readingBackOn, std::this_thread::get_id());
        instance.setStateInformation (state.getData(), (int) state.getSize());
    }

    /** Before the host's next block. */
    void giveBack()
    {
        std::map<int, float> edits;
        {
            const std::lock_guard<std::mutex> held (lock);
            edits.swap (pending);
        }

        for (const auto& [index, value] : edits)
            instance.getParameters()[index]->setValue (value);
    }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> held (lock);

        if (std::this_thread::get_id() != readingBackOn)
            pending[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioPluginInstance& instance;
    std::mutex lock;
    std::map<int, float> pending;
    std::thread::id readingBackOn;
};

} // namespace

TEST_P (PluginHost, WhatTheHostReadsBackIsWhatPlaysAfterEveryOrderOfStateProgramAndPrepare)
{
    // Init sets O1 Volume to 0.95, away from its declared default 0.5: a host that
    // is told Init's values after a state set it to 0.3 takes 0.95 back into the
    // instrument with its next block.
    const FreshMachine machine;
    const juce::String volumeName { "O1 Volume" };

    juce::MemoryBlock saved;
    float loudAtInit = 0.0f, loudAtSaved = 0.0f;
    {
        auto source = load();
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (44100.0, 512);
        letTimePass (200);
        loudAtInit = chordFromTheNextBlock (*source);

        auto* volume = parameterNamed (*source, volumeName);
        ASSERT_NE (volume, nullptr);
        volume->setValue (0.3f);
        ASSERT_TRUE (waitFor ([&] { runOneBlock (*source); return std::abs (playedBy (*source)["op1volume"] - 0.3f) < 1.0e-4f; }));
        source->getStateInformation (saved);
        letTimePass (200);
        loudAtSaved = chordFromTheNextBlock (*source);
    }

    // The chord's level tells the two apart.
    ASSERT_GT (loudAtInit, 0.01f) << "the state " << loudAtSaved;
    ASSERT_GT (loudAtSaved, 0.01f);
    ASSERT_GT (loudAtInit, loudAtSaved * 1.3f);

    enum Step { restore, prepare, program, settle };
    const struct
    {
        const char* order;
        std::vector<Step> steps;
        bool endsAtTheState; // else at the program (Init), where the format has one
    } orders[] = {
        { "restore then prepare", { restore, prepare, settle }, true },
        { "prepare then restore", { prepare, settle, restore }, true },
        { "restore at once after prepare", { prepare, restore }, true },
        { "restore twice", { restore, prepare, settle, restore }, true },
        { "restore, program, restore", { prepare, settle, restore, program, restore }, true },
        { "restore then program", { restore, prepare, settle, program }, false },
    };

    for (const auto& order : orders)
    {
        SCOPED_TRACE (order.order);
        auto instance = load();
        ASSERT_NE (instance, nullptr);

        // An LV2 plug-in's parameter messages only tell the host what changed.
        std::optional<EditsTakenBack> host;

        if (GetParam() == "VST3")
            host.emplace (*instance);

        for (const auto step : order.steps)
        {
            switch (step)
            {
                case restore:
                    if (host.has_value())
                        host->setState (saved);
                    else
                        instance->setStateInformation (saved.getData(), (int) saved.getSize());
                    break;
                case prepare: instance->prepareToPlay (44100.0, 512); break;
                case program: instance->setCurrentProgram (0); break;
                case settle: letTimePass (300); break;
            }
        }

        if (host.has_value())
            host->giveBack();

        // A note in the first block sounds at once, at the level of what plays.
        const float loudness = chordFromTheNextBlock (*instance);
        letTimePass (300);
        runOneBlock (*instance);

        const auto played = playedBy (*instance);
        ASSERT_EQ (played.count ("op1volume"), 1u);
        const bool atTheState = std::abs (played.at ("op1volume") - 0.3f) < 1.0e-4f;

        if (order.endsAtTheState)
        {
            EXPECT_TRUE (atTheState) << "plays O1 Volume " << played.at ("op1volume");
        }
        else if (GetParam() == "LV2")
        {
            // JUCE's VST3 host offers no program change for a single program.
            EXPECT_FALSE (atTheState) << "the program did not load";
        }

        const float expected = atTheState ? loudAtSaved : loudAtInit;
        EXPECT_NEAR (loudness, expected, expected * 0.15f) << "Init " << loudAtInit << ", the state " << loudAtSaved;

        // Every value the host reads back is the one that plays.
        EXPECT_TRUE (parametersReach (*instance, normalisedAt (automatable (*instance), played)));
        instance->releaseResources();
    }
}

TEST_P (PluginHost, ReportsTheTailOfItsSoundWhereTheFormatCarriesOne)
{
    // Init's reverb rings on for seconds after its notes end; LV2 has no tail.
    const FreshMachine machine;
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);
    letTimePass (200);

    if (GetParam() == "VST3")
    {
        const double atInit = instance->getTailLengthSeconds();
        EXPECT_GT (atInit, 1.0);

        // Without the reverb the tail is the release's alone.
        auto* mix = parameterNamed (*instance, "Reverb Mix");
        ASSERT_NE (mix, nullptr);
        mix->setValue (0.0f);
        EXPECT_TRUE (waitFor ([&] { runOneBlock (*instance); return instance->getTailLengthSeconds() < atInit - 1.0; }))
            << "plays Reverb Mix " << playedBy (*instance)["reverbmix"] << ", tail " << instance->getTailLengthSeconds() << " at Init " << atInit;
    }
    else
    {
        EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    }
}

TEST (Lv2SearchFolders, JucesLv2HostSeesOnlyTheProjectsBundle)
{
    // A bundle in the home's LV2 folder, one of those JUCE's host searches of its own accord.
    const auto other = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".lv2/Other Synth.lv2");
    ASSERT_TRUE (other.createDirectory());
    ASSERT_TRUE (other.getChildFile ("manifest.ttl").replaceWithText (
        "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        "<urn:lumetra-test:other-synth> a lv2:Plugin ; lv2:binary <other.so> .\n"));

    juce::StringArray found;
    {
        juce::LV2PluginFormat format;
        found = format.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false, false);
    }
    other.getParentDirectory().deleteRecursively();

    EXPECT_EQ (found, juce::StringArray { lv2Uri });
}

TEST_P (PluginHost, TakesItsTempoFromTheHost)
{
    // In a plug-in "pluginformat" sends 0 and the patch takes its tempo from the host
    // (a standalone program keeps its own): the synced tremolo follows the host's tempo.
    std::vector<float> slow, fast;
    const std::pair<double, std::vector<float>*> tempos[] = { { 60.0, &slow }, { 240.0, &fast } };

    for (const auto& [bpm, loudness] : tempos)
    {
        auto instance = load (44100.0, 441);
        ASSERT_NE (instance, nullptr);
        *loudness = tremoloAtTempo (*instance, bpm);
    }

    // Both sound; four times the tempo swings four times as often, so the two
    // envelopes part a good deal.
    float difference = 0.0f, total = 0.0f;

    for (size_t i = 0; i < slow.size(); ++i)
    {
        difference += std::abs (slow[i] - fast[i]);
        total += slow[i] + fast[i];
    }

    ASSERT_GT (total, 0.0f);
    EXPECT_GT (difference / total, 0.1f) << "the tremolo did not follow the host's tempo";
}

TEST_P (PluginHost, EditorOpensResizesAndCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    juce::Component window;
    window.setOpaque (true);
    window.addAndMakeVisible (*editor);
    window.setSize (editor->getWidth(), editor->getHeight());
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);

    ASSERT_TRUE (waitFor ([&] { return editor->getWidth() > 100 && editor->getHeight() > 100 && window.getPeer() != nullptr; }));
    test::pumpMessages();
    const auto before = editor->getBounds();

    // A host's window grows: the instrument's face scales with it.
    editor->setSize (before.getWidth() * 5 / 4, before.getHeight() * 5 / 4);
    window.setSize (editor->getWidth(), editor->getHeight());
    ASSERT_TRUE (waitFor ([&] { return editor->getWidth() > before.getWidth(); }));
    const double ratio = (double) editor->getWidth() / editor->getHeight();
    EXPECT_NEAR (ratio, (double) before.getWidth() / before.getHeight(), 0.02);

    editor.reset();
    window.removeFromDesktop();
    test::pumpMessages();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
    instance.reset();
    test::pumpMessages();
}

TEST_P (PluginHost, ASessionSavedWithAPresetOfTwoTypesOpensItsEditorAgainAndAgain)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    // A factory preset of two types (Classic, Layered) among the factory's own.
    const FreshMachine machine;
    const auto preset = machine.factory.getChildFile ("Glass Rhodes.xml");
    ASSERT_TRUE (juce::File (LUMETRA_SOURCE_DIR "/resources/presets/Glass Rhodes.xml").copyFileTo (preset));
    const auto presetXml = juce::XmlDocument::parse (preset);
    ASSERT_NE (presetXml, nullptr);
    const auto presetTree = juce::ValueTree::fromXml (*presetXml);

    // The session as the host saved it with that preset loaded.
    juce::MemoryBlock session;
    {
        auto first = load();
        ASSERT_NE (first, nullptr);
        juce::MemoryBlock own;
        first->getStateInformation (own);
        auto ours = findEmbeddedState (own).tree;
        ASSERT_TRUE (ours.hasType ("Lumetra")) << hostStateText (own);
        ours.removeAllChildren (nullptr);
        ours.appendChild (presetTree.getChildWithName ("metadata").createCopy().setProperty ("path", preset.getFullPathName(), nullptr), nullptr);
        ours.appendChild (presetTree.getChildWithName ("parameter_data").createCopy(), nullptr);
        const auto withPreset = withEmbeddedState (own, ours);
        first->setStateInformation (withPreset.getData(), (int) withPreset.getSize());
        first->getStateInformation (session);
    }
    ASSERT_EQ (presetName (findEmbeddedState (session).tree), "Glass Rhodes");

    // The session reopened: the host restores it, then opens, closes and opens the
    // plug-in's window again, each time a new editor with its browser.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);
    instance->setStateInformation (session.getData(), (int) session.getSize());
    runOneBlock (*instance);

    for (int opening = 1; opening <= 3; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        juce::Component window;
        window.setOpaque (true);
        window.addAndMakeVisible (*editor);
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible (true);
        ASSERT_TRUE (waitFor ([&] { return window.getPeer() != nullptr && editor->getWidth() > 100; }));
        test::pumpMessages();
        runOneBlock (*instance);

        editor.reset();
        window.removeFromDesktop();
        test::pumpMessages();
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    juce::MemoryBlock after;
    instance->getStateInformation (after);
    EXPECT_EQ (presetName (findEmbeddedState (after).tree), "Glass Rhodes");
    instance->releaseResources();
}

TEST_P (PluginHost, CreatedAndDestroyedTwentyTimesWithoutLeaking)
{
    const auto cycle = [this]
    {
        auto instance = load();
        ASSERT_NE (instance, nullptr);
        instance->prepareToPlay (48000.0, 256);
        runOneBlock (*instance);
        instance->releaseResources();
        instance.reset();
        test::pumpMessages();
    };

    // The first instances set up what lives for the process (the format's world,
    // JUCE's shared threads and fonts). JUCE's LV2 host unloads the plug-in's library
    // with its last instance, so every LV2 cycle also loads and unloads the library:
    // what the library keeps for its lifetime must go with it.
    for (int i = 0; i < 2; ++i)
        cycle();

    const int threads = countEntries ("/proc/self/task");
    const int files = countEntries ("/proc/self/fd");
    const int mappings = countMappings();
    const auto heap = mallinfo2().uordblks + mallinfo2().hblkhd;

    for (int i = 0; i < 20; ++i)
        cycle();

    // The plug-ins' own threads end with their last instance.
    EXPECT_TRUE (waitFor ([&] { return countEntries ("/proc/self/task") <= threads; }));
    EXPECT_LE (countEntries ("/proc/self/fd"), files);

#if ! LUMETRA_TEST_SANITIZED
    // A sanitizer's runtime maps and unmaps shadow and allocator regions of its own
    // (under ThreadSanitizer the count moved by -170 and +30 over the same cycles),
    // so the mappings are only counted without one.
    EXPECT_LE (countMappings(), mappings);

    // An instance holds several megabytes (the patch graph, its tables, the preset
    // library); a leaked one would show many times over. An LV2 cycle still grows the
    // heap by about 10 kB (hosting and wrapper included), far below that.
    const auto grown = (long long) (mallinfo2().uordblks + mallinfo2().hblkhd) - (long long) heap;
    EXPECT_LT (grown, 4ll * 1024 * 1024);
#else
    (void) heap;
    (void) mappings;
#endif
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginHost, ::testing::Values ("VST3", "LV2"), [] (const auto& formatInfo) { return formatInfo.param; });
