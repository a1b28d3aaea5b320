// An idle instance skips the work whose result it knows: a reverb whose tail is
// gone sleeps, and the display voice rests while no editor shows it. Every factory
// preset, played, left silent until the reverb sleeps and played again, must sound
// as the same render with sleep switched off, within the floor's bound.
#include "AllocationGuard.h"
#include "ProcessorTestSupport.h"

#include "engine/IdleSleep.h"
#include "engine/SimpleObjectController.h"
#include "objects/signal/DoubleScope.h"
#include "objects/signal/reverb.h"
#include "objects/voice/multiobject.h"
#include "objects/voice/qm7voice.h"
#include "presets/Lumetra_PatchManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named: the suite is built as one unit with others that have helpers of these names.
namespace idleSleepTests
{
constexpr double rate = 48000.0;
constexpr int block = 128;
constexpr int heldBlocks = (int) (0.5 * rate / block);
// Longer than any factory preset's tail takes to fall below the floor.
constexpr int mostSilentBlocks = (int) (90.0 * rate / block);
constexpr int asleepBlocks = (int) (2.0 * rate / block);
constexpr int afterBlocks = (int) (1.5 * rate / block);
// The floor (-120 dBFS) bounds every line's samples; what lines that small, frozen
// where they stood, add to the output after waking stays within it (the factory
// presets differ by a rounding step at most, 1.2e-7).
constexpr float outputBound = 1.0e-6f;

/** Every object of the patch, containers' children included, in a fixed order. */
std::vector<SimpleObject*> everyObject (SimpleObjectController& controller)
{
    std::vector<SimpleObject*> todo (controller.getObjects().begin(), controller.getObjects().end());
    std::vector<SimpleObject*> found;
    std::set<SimpleObject*> seen;

    while (! todo.empty())
    {
        auto* object = todo.back();
        todo.pop_back();

        if (object == nullptr || ! seen.insert (object).second)
            continue;

        found.push_back (object);
        todo.insert (todo.end(), object->getChildren().begin(), object->getChildren().end());
    }

    return found;
}

template <typename T>
T* firstOf (SimpleObjectController& controller)
{
    for (auto* object : everyObject (controller))
        if (auto* t = dynamic_cast<T*> (object))
            return t;

    return nullptr;
}

/** The voices' LFO noise is seeded from the clock: fixed seeds make two renders alike. */
void seedEveryVoice (SimpleObjectController& controller)
{
    uint32_t seed = 1000;

    for (auto* object : everyObject (controller))
        if (auto* voice = dynamic_cast<qm7voice*> (object))
            voice->seedNoise (seed++);
}

/** One preset built and loaded as the browser loads it, at 48 kHz in blocks of 128. */
struct PresetInstance
{
    explicit PresetInstance (const std::string& name)
    {
        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager (juce::File (test::factoryPresetsFolder()));
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        processor->setPlayConfigDetails (0, 2, rate, block);
        processor->prepareToPlay (rate, block);
        auto* store = processor->getPatchManager();
        loaded = store != nullptr && store->handlePatchLoad (test::factoryPresetsFolder() + "/" + name + ".xml");
        seedEveryVoice (processor->getController());
        reverb = firstOf<freereverb> (processor->getController());
        voices = firstOf<MultiTimbral> (processor->getController());
    }

    /** One block, its samples appended to out. */
    void play (const juce::MidiBuffer& midi, std::vector<float>& out)
    {
        processor->runMessageThreadWork();
        processor->processBlock (buffer, const_cast<juce::MidiBuffer&> (midi));

        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
    }

    std::unique_ptr<KestroTestAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, block };
    freereverb* reverb = nullptr;
    MultiTimbral* voices = nullptr;
    bool loaded = false;
};

juce::MidiBuffer chord (bool on)
{
    juce::MidiBuffer midi;

    for (int k = 0; k < 8; ++k)
        midi.addEvent (on ? juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100)
                          : juce::MidiMessage::noteOff (1, 48 + 3 * k),
                       k);

    return midi;
}

class IdleSleepPresets : public ::testing::TestWithParam<std::string>
{
};

// A chord held and released, the silence until the reverb sleeps and two seconds
// more, then a chord again: every sample against the same blocks with sleep off.
TEST_P (IdleSleepPresets, SleepingInstanceSoundsAsTheAwakeOne)
{
    const auto& name = GetParam();
    const test::ScopedSettingsHome home;
    const juce::MidiBuffer on = chord (true), off = chord (false), none;

    // The sleeping instance first: it sets the length of the silence.
    std::vector<juce::MidiBuffer> schedule;
    std::vector<float> slept;
    int sleepsAt = -1;
    {
        PresetInstance instance (name);
        ASSERT_TRUE (instance.loaded) << name << " does not load";
        ASSERT_NE (instance.reverb, nullptr);
        ASSERT_NE (instance.voices, nullptr);

        const auto step = [&] (const juce::MidiBuffer& midi)
        {
            schedule.push_back (midi);
            instance.play (midi, slept);
        };

        step (none);
        step (on);

        for (int b = 0; b < heldBlocks; ++b)
            step (none);

        step (off);

        for (int b = 0; b < mostSilentBlocks && ! instance.reverb->isAsleep(); ++b)
            step (none);

        ASSERT_TRUE (instance.reverb->isAsleep()) << name << ": the tail never fell below the floor";
        sleepsAt = (int) schedule.size();

        for (int b = 0; b < asleepBlocks; ++b)
            step (none);

        EXPECT_TRUE (instance.reverb->isAsleep()) << name << ": silence woke the reverb";
        EXPECT_TRUE (instance.voices->lastBlockSkippedCopies()) << name << ": idle voices still render";
        // Asleep, a block allocates nothing either.
        instance.processor->runMessageThreadWork();
        EXPECT_NO_ALLOCATION (instance.processor->processBlock (instance.buffer, const_cast<juce::MidiBuffer&> (none)));
        schedule.push_back (none);

        for (int c = 0; c < 2; ++c)
            slept.insert (slept.end(), instance.buffer.getReadPointer (c), instance.buffer.getReadPointer (c) + block);

        step (on);
        EXPECT_FALSE (instance.reverb->isAsleep()) << name << ": a chord did not wake the reverb";
        // Polyphonic presets play the chord on the copies; monophonic ones on the
        // voice template, and the copies start nothing.
        const bool polyphonic = instance.processor->getController().getDeclaredByName().at ("monopoly")->getValue() != 0.0f;
        EXPECT_EQ (instance.voices->lastBlockSkippedCopies(), ! polyphonic) << name;

        for (int b = 0; b < heldBlocks; ++b)
            step (none);

        step (off);

        for (int b = 0; b < afterBlocks; ++b)
            step (none);
    }

    std::vector<float> awake;
    {
        const lumetra::idleSleep::ScopedAwake noSleep;
        PresetInstance instance (name);
        ASSERT_TRUE (instance.loaded);

        for (const auto& midi : schedule)
            instance.play (midi, awake);

        EXPECT_FALSE (instance.reverb->isAsleep());
        EXPECT_FALSE (instance.voices->lastBlockSkippedCopies());
    }

    ASSERT_EQ (slept.size(), awake.size());
    float loudest = 0.0f, worst = 0.0f, worstAfter = 0.0f;
    const size_t wakeSample = (size_t) (sleepsAt + asleepBlocks + 1) * block * 2;

    for (size_t i = 0; i < slept.size(); ++i)
    {
        loudest = std::max (loudest, std::abs (awake[i]));
        const float error = std::abs (slept[i] - awake[i]);
        ASSERT_TRUE (std::isfinite (error)) << name << " sample " << i;
        worst = std::max (worst, error);

        if (i >= wakeSample)
            worstAfter = std::max (worstAfter, error);
    }

    // The chords sound: a silent render proves nothing.
    EXPECT_GT (loudest, 1.0e-4f) << name;
    EXPECT_LE (worst, outputBound) << name << ": worst difference " << worst << ", after waking " << worstAfter;
}

std::string testName (const ::testing::TestParamInfo<std::string>& info)
{
    std::string n;

    for (char c : info.param)
        n += std::isalnum ((unsigned char) c) ? c : '_';

    return n;
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, IdleSleepPresets, ::testing::ValuesIn (test::factoryPresetNames()), testName);

/** The display voice: the voice inside the container that feeds the scope's inlet 0. */
qm7voice* displayVoiceOf (Kestro_doublescope& scope)
{
    auto* container = scope.getInlets()[0]->source;

    if (container == nullptr)
        return nullptr;

    for (auto* child : container->getChildren())
        if (auto* voice = dynamic_cast<qm7voice*> (child))
            return voice;

    return nullptr;
}

// The display voice plays only to be drawn: with no editor it stands still, and it
// plays on once something shows the views (and, with sleep off, always).
TEST (IdleSleep, DisplayVoiceRendersOnlyWhileViewsAreShown)
{
    const test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    auto& controller = processor.getController();
    auto* scope = firstOf<Kestro_doublescope> (controller);
    ASSERT_NE (scope, nullptr);
    auto* voice = displayVoiceOf (*scope);
    ASSERT_NE (voice, nullptr);
    EXPECT_FALSE (controller.viewsShown()) << "a processor without an editor shows nothing";

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer none;
    const auto phaseAfterBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            processor.runMessageThreadWork();
            processor.processBlock (buffer, none);
        }

        return voice->getState().osc[0].carrierPhase;
    };

    struct Case
    {
        const char* what;
        bool shown;
        bool awake;
        bool plays;
    };

    const Case cases[] = {
        { "no editor", false, false, false },
        { "views shown", true, false, true },
        { "no editor again", false, false, false },
        { "no editor, sleep off", false, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        controller.setViewsShown (c.shown);
        std::unique_ptr<lumetra::idleSleep::ScopedAwake> noSleep;

        if (c.awake)
            noSleep = std::make_unique<lumetra::idleSleep::ScopedAwake>();

        // Two blocks for the scope to switch its inputs, then the voice is watched.
        phaseAfterBlocks (2);
        const double before = phaseAfterBlocks (1);
        const double after = phaseAfterBlocks (3);
        EXPECT_EQ (before != after, c.plays) << before << " then " << after;
    }
}
// A tempo told while the display voice rests waits in the voice and is taken at
// its first block once a view shows it, as at any other block.
TEST (IdleSleep, RestingDisplayVoiceTakesTheTempoWhenShownAgain)
{
    const test::ScopedSettingsHome home;
    KestroTestAudioProcessor processor;
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);
    auto& controller = processor.getController();
    auto* scope = firstOf<Kestro_doublescope> (controller);
    ASSERT_NE (scope, nullptr);
    auto* voice = displayVoiceOf (*scope);
    ASSERT_NE (voice, nullptr);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer none;
    const auto blocks = [&] (int count)
    {
        for (int b = 0; b < count; ++b)
        {
            processor.runMessageThreadWork();
            processor.processBlock (buffer, none);
        }
    };

    blocks (3);
    const int before = voice->getState().lfo.tempo;
    float bpm = before == 133 ? 97.0f : 133.0f;
    voice->notify ("tempo", &bpm);
    blocks (3);
    EXPECT_EQ (voice->getState().lfo.tempo, before) << "resting, the voice takes nothing yet";

    controller.setViewsShown (true);
    blocks (3);
    EXPECT_EQ (voice->getState().lfo.tempo, (int) bpm);
}

} // namespace idleSleepTests
