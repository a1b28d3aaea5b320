#include "PluginHostSupport.h"

#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace pluginhost
{
const juce::String lv2Uri { "https://www.kelvane.com/plugins/lumetra-fm" };

juce::File vst3Bundle()
{
    // The binary lies in "Lumetra FM.vst3/Contents/x86_64-linux".
    return juce::File (LUMETRA_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::File lv2Bundle() { return juce::File (LUMETRA_LV2_BINARY).getParentDirectory(); }

/** Runs the message queue until done() holds or about 30 s have passed; the
    plug-ins do part of their work on threads of their own. */
bool waitFor (const std::function<bool()>& done)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (30000 * test::waitScale);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;

        test::pumpMessages (20);
        std::this_thread::yield();
    }

    return true;
}


std::map<std::string, std::unique_ptr<LoadedFormat>>& loadedFormats()
{
    static std::map<std::string, std::unique_ptr<LoadedFormat>> formats;
    return formats;
}

LoadedFormat& formatNamed (const std::string& name)
{
    auto& slot = loadedFormats()[name];

    if (slot != nullptr)
        return *slot;

    slot = std::make_unique<LoadedFormat>();
    auto& loaded = *slot;
    juce::String identifier;

    if (name == "VST3")
    {
        loaded.manager.addFormat (new juce::VST3PluginFormat());
        identifier = vst3Bundle().getFullPathName();
    }
    else
    {
        auto* lv2 = new juce::LV2PluginFormat();
        loaded.manager.addFormat (lv2);
        // Loads the bundle into the format's world; the plug-in is then known by its URI.
        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false, false);
        identifier = lv2Uri;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    loaded.manager.getFormat (0)->findAllTypesForFile (found, identifier);

    if (found.size() == 1)
        loaded.description = *found[0];
    else
        loaded.problem = "found " + juce::String (found.size()) + " plug-ins for " + identifier;

    return loaded;
}



/** A host's state as text: JUCE's VST3 host keeps its XML in the "VC2!" form too. */
juce::String hostStateText (const juce::MemoryBlock& hostState)
{
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        return xml->toString();

    return hostState.toString();
}


EmbeddedState findEmbeddedState (const juce::MemoryBlock& hostState)
{
    const auto text = hostStateText (hostState);
    EmbeddedState found;

    for (int i = 0; i < text.length();)
    {
        // A run of digits, a dot, then the encoding's characters.
        int j = i;
        while (j < text.length() && juce::CharacterFunctions::isDigit (text[j]))
            ++j;

        if (j == i || j >= text.length() || text[j] != '.')
        {
            i = juce::jmax (j, i + 1);
            continue;
        }

        int k = j + 1;
        while (k < text.length() && (juce::CharacterFunctions::isLetterOrDigit (text[k]) || text[k] == '.' || text[k] == '+'))
            ++k;

        const auto candidate = text.substring (i, k);
        juce::MemoryBlock decoded;

        if (k - j > 16 && decoded.fromBase64Encoding (candidate))
        {
            for (size_t p = 0; p + 9 <= decoded.getSize(); ++p)
            {
                if (std::memcmp (static_cast<const char*> (decoded.getData()) + p, "VC2!", 4) != 0)
                    continue;

                const auto* at = static_cast<const char*> (decoded.getData()) + p;

                if (auto xml = juce::AudioProcessor::getXmlFromBinary (at, (int) (decoded.getSize() - p)))
                {
                    juce::uint32 length = 0;
                    std::memcpy (&length, at + 4, 4);
                    found.tree = juce::ValueTree::fromXml (*xml);
                    found.text = candidate;
                    found.decoded = decoded;
                    found.offset = p;
                    found.size = juce::ByteOrder::swapIfBigEndian (length) + 9;
                    return found;
                }
            }
        }

        i = k;
    }

    return found;
}


/** The declared parameter values a parameter block stores: its first list,
    records of a zero-padded 64-byte name and a big-endian float. */
std::map<std::string, float> storedInBlock (const juce::String& base64)
{
    std::map<std::string, float> values;
    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (base64) || block.getSize() < 68)
        return values;

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    const auto count = juce::ByteOrder::bigEndianInt (bytes + 64);

    for (uint32_t k = 0; k < count && 68 + 68 * (k + 1) <= block.getSize(); ++k)
    {
        const auto* record = bytes + 68 + 68 * k;
        const auto bits = juce::ByteOrder::bigEndianInt (record + 64);
        float value = 0.0f;
        std::memcpy (&value, &bits, sizeof (value));
        values[std::string (reinterpret_cast<const char*> (record), strnlen (reinterpret_cast<const char*> (record), 64))] = value;
    }

    return values;
}


juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* p : instance.getParameters())
        if (p->getName (64).trim() == name)
            return p;

    return nullptr;
}

/** What the instrument plays: the declared values in its own state, the one a
    host saves. */
std::map<std::string, float> playedBy (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return storedInBlock (findEmbeddedState (state).tree.getChildWithName ("parameter_data")["data"].toString());
}


/** The loudness (RMS of the left channel) of a chord struck in the very first
    block from now, over 0.2 s. */
float chordFromTheNextBlock (juce::AudioPluginInstance& instance)
{
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double sum = 0.0;
    int count = 0;

    for (int block = 0; block < 17; ++block)
    {
        midi.clear();

        if (block == 0)
            for (const int note : { 60, 64, 67 })
                midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        buffer.clear();
        instance.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i, ++count)
            sum += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    // The notes end, so that the next chord starts from silence.
    midi.clear();
    for (const int note : { 60, 64, 67 })
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
    buffer.clear();
    instance.processBlock (buffer, midi);

    return (float) std::sqrt (sum / count);
}
} // namespace pluginhost
