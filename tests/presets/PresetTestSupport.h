#pragma once

#include "guikit/RecordingPlatformServices.h"
#include "presets/DesktopFileActions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace test
{

/** A fresh HOME for one test, with the XDG variables unset, so that settings, the
    library cache, the user presets and the trash all land in a folder of its own. */
class ScopedPresetHome final
{
public:
    ScopedPresetHome();
    ~ScopedPresetHome();

    const juce::File& folder() const { return home; }
    /** A factory folder inside the home (made). */
    juce::File factory() const { return home.getChildFile ("factory"); }

    ScopedPresetHome (const ScopedPresetHome&) = delete;
    ScopedPresetHome& operator= (const ScopedPresetHome&) = delete;

private:
    juce::File home;
    std::vector<std::pair<const char*, std::string>> saved;
};

/** The least audio processor that a parameter tree can be built on. */
class TreeStateHost final : public juce::AudioProcessor
{
public:
    TreeStateHost();

    const juce::String getName() const override { return "host"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState treeState;
};

/** The nine metadata keys with values, "collection" "Pads" and "instrument" "Lumetra FM". */
std::vector<std::pair<std::string, std::string>> fullMetadata (const std::string& name);

/** Writes a preset file: "patch" with "metadata" (the given keys) and, unless told
    otherwise, a "parameter_data". Returns the file. */
juce::File writePreset (const juce::File& file, const std::vector<std::pair<std::string, std::string>>& metadata,
                        bool withParameterData = true);

/** The log lines written while it lives. */
class CapturedLog final : public juce::Logger
{
public:
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    /** How many lines hold the text. */
    int count (const juce::String& text) const
    {
        const juce::ScopedLock hold (lock);
        int found = 0;
        for (const auto& line : lines)
            found += line.contains (text) ? 1 : 0;
        return found;
    }

private:
    void logMessage (const juce::String& message) override
    {
        const juce::ScopedLock hold (lock);
        lines.add (message);
    }

    juce::CriticalSection lock;
    juce::StringArray lines;
};

/** Records trash and reveal calls; a trash call succeeds when trashResult says so,
    without moving anything. */
using RecordingFileActions = kelvane::gui::RecordingPlatformServices;

} // namespace test
