#pragma once

// What the tests of the built plug-ins share: the formats loaded as a host loads
// them, waiting on the host's message loop, the instrument's state inside a host's
// state, and the loudness of a chord.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pluginhost
{
extern const juce::String lv2Uri;

juce::File vst3Bundle();
juce::File lv2Bundle();

/** Runs the message queue until done() holds or about 30 s have passed; the
    plug-ins do part of their work on threads of their own. */
bool waitFor (const std::function<bool()>& done);

/** One format as a host holds it: its manager and the description found for the
    built bundle. */
struct LoadedFormat
{
    juce::AudioPluginFormatManager manager;
    juce::PluginDescription description;
    juce::String problem;
};

std::map<std::string, std::unique_ptr<LoadedFormat>>& loadedFormats();

/** "VST3" or "LV2", loaded once for the process. */
LoadedFormat& formatNamed (const std::string& name);

/** The instrument's own state inside a host's state: the first of JUCE's base-64
    texts ("size.chars") that holds the "VC2!" form. */
struct EmbeddedState
{
    juce::ValueTree tree;
    juce::String text;         // the base-64 text as it stands in the host's state
    juce::MemoryBlock decoded; // that text decoded
    size_t offset = 0, size = 0; // of the instrument's state within decoded
};

/** A host's state as text: JUCE's VST3 host keeps its XML in the "VC2!" form too. */
juce::String hostStateText (const juce::MemoryBlock& hostState);
EmbeddedState findEmbeddedState (const juce::MemoryBlock& hostState);

/** The declared parameter values a parameter block stores, by name. */
std::map<std::string, float> storedInBlock (const juce::String& base64);

/** The host parameter of that name, or nullptr. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name);

/** What the instrument plays: the declared values in its own state, the one a
    host saves. */
std::map<std::string, float> playedBy (juce::AudioPluginInstance& instance);

/** The loudness (RMS of the left channel) of a chord struck in the very first
    block from now, over 0.2 s. */
float chordFromTheNextBlock (juce::AudioPluginInstance& instance);
} // namespace pluginhost
