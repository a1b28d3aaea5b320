#pragma once

#include "processor/KestroTestAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace test
{

/** Points HOME at a fresh folder while alive, so each test starts without settings
    files and leaves none behind. Message thread; not for tests that run threads
    reading HOME meanwhile. */
class ScopedSettingsHome final
{
public:
    ScopedSettingsHome();
    ~ScopedSettingsHome();

    ScopedSettingsHome (const ScopedSettingsHome&) = delete;
    ScopedSettingsHome& operator= (const ScopedSettingsHome&) = delete;

private:
    juce::File home;
    std::string previous;
};

/** A notification subscriber ("testrecorder") that keeps what it receives without
    allocating (room for 256 entries): the name and up to four integer payload
    entries, or the float payload of the float notifications. */
struct Notification
{
    char name[16] {};
    int values[4] {};
    float number = 0.0f;
};

class NotificationRecorder;

/** Registers "testrecorder" once. */
void registerRecorder();

/** The recorders of a controller, in list order. */
std::vector<NotificationRecorder*> recordersIn (SimpleObjectController& controller);

/** What a recorder received, as (name, values...) for easy comparison. */
std::vector<Notification> received (SimpleObjectController& controller);
void clearReceived (SimpleObjectController& controller);

/** The fixture patch: declared parameters of every type and group, a local parameter
    "l_fxlfo", a sine voice driven by "midiin" into "dac~", and a recorder. */
std::vector<std::string> fixturePatch();

std::unique_ptr<KestroTestAudioProcessor> makeProcessor (std::vector<std::string> lines = fixturePatch(), bool standalone = false,
                                                         KestroTestAudioProcessor::PatchManagerFactory factory = {});

#ifdef LUMETRA_SOURCE_DIR
/** The source tree's factory preset folder. */
inline std::string factoryPresetsFolder()
{
    return std::string (LUMETRA_SOURCE_DIR) + "/resources/presets";
}

/** The names of its presets, sorted: one test case each. */
inline std::vector<std::string> factoryPresetNames()
{
    std::vector<std::string> names;

    for (const auto& f : juce::File (factoryPresetsFolder()).findChildFiles (juce::File::findFiles, false, "*.xml"))
        names.push_back (f.getFileNameWithoutExtension().toStdString());

    std::sort (names.begin(), names.end());
    return names;
}
#endif

/** A play head whose position the test sets. */
class FakePlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return hasPosition ? juce::Optional<PositionInfo> (info) : juce::nullopt; }
    PositionInfo info;
    bool hasPosition = true;
};

} // namespace test
