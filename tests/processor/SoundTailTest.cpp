// The tail the instrument reports to its host against the sound it renders: a
// chord's release and reverb fall below the floor within the reported tail, and a
// long reverb is not reported much longer than it rings; the report follows the
// preset, the host's state and the host's automation.

#include "ProcessorTestSupport.h"

#include "presets/Lumetra_PatchManager.h"
#include "processor/SoundTail.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
const juce::File tailPresets (LUMETRA_SOURCE_DIR "/resources/presets");

/** A machine with a factory folder of a few presets, Init the default one. */
struct TailMachine
{
    TailMachine()
    {
        factory.createDirectory();

        for (const auto* name : { "Init.xml", "Glass Cathedral.xml", "Space Wind.xml", "Slap Tine Bass.xml", "Church Pipes.xml" })
            tailPresets.getChildFile (name).copyFileTo (factory.getChildFile (name));
    }

    juce::File preset (const char* name) const { return factory.getChildFile (name); }

    test::ScopedSettingsHome home;
    const juce::File factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory");
};

std::unique_ptr<KestroTestAudioProcessor> makeTailInstrument (const juce::File& factory)
{
    KestroTestAudioProcessor::Options options;
    options.standalone = false;
    options.makePatchManager = lumetra::makePatchManager (factory);
    auto processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    processor->prepareToPlay (44100.0, 441);
    return processor;
}

/** A chord held for a second, then released: how long after the release the
    output last reached the floor (-100 dBFS), rendering on for `listen` seconds.
    The chord spans the keys where the envelope scale stretches a release most. */
double lastAboveTheFloor (KestroTestAudioProcessor& processor, double listen)
{
    constexpr int blockSize = 441;
    constexpr double renderRate = 44100.0;
    const float floor = (float) std::pow (10.0, -lumetra::SoundTail::floorDecibels / 20.0);
    const int held = (int) renderRate / blockSize;
    const int blocks = held + (int) std::ceil (listen * renderRate / blockSize);
    long lastLoud = -1;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        // What the load queued for the audio side runs first.
        processor.processBlock (buffer, midi);

        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();

            for (const int note : { 24, 48, 60, 64, 67, 72, 100 })
            {
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 120), 0);
                else if (b == held)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
            }

            buffer.clear();
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (std::abs (buffer.getSample (ch, i)) > floor)
                        lastLoud = std::max (lastLoud, (long) b * blockSize + i);
        }
    });
    audio.join();

    return (double) (lastLoud - (long) held * blockSize) / renderRate;
}
} // namespace

TEST (SoundTail, TheRenderFallsBelowTheFloorWithinTheReportedTail)
{
    const TailMachine machine;

    // The reverb at its longest: the largest, densest room, all wet.
    const auto largestRoom = [] (KestroTestAudioProcessor& processor)
    {
        for (const auto* name : { "reverbsize", "reverbdensity", "reverbmix" })
            processor.getController().getDeclaredByName().at (name)->setValueNotifyingHost (1.0f);

        processor.runMessageThreadWork();
    };

    const struct
    {
        const char* preset;
        const char* character;
        bool longReverb;
        std::function<void (KestroTestAudioProcessor&)> change;
    } presets[] = {
        { "Init.xml", "the default preset, a short release into a small reverb", false, {} },
        { "Glass Cathedral.xml", "a large, dense reverb", true, {} },
        { "Church Pipes.xml", "a large reverb after the shortest release", true, {} },
        { "Space Wind.xml", "a long release into a large reverb", true, {} },
        { "Slap Tine Bass.xml", "no reverb: the release alone", false, {} },
        { "Init.xml", "the largest room", true, largestRoom },
    };

    for (const auto& p : presets)
    {
        SCOPED_TRACE (juce::String (p.preset) + ": " + p.character);
        auto processor = makeTailInstrument (machine.factory);
        ASSERT_TRUE (processor->getPatchManager()->handlePatchLoad (machine.preset (p.preset).getFullPathName()));

        if (p.change)
            p.change (*processor);

        const double tail = processor->getTailLengthSeconds();
        ASSERT_GT (tail, 0.0);

        const double rings = lastAboveTheFloor (*processor, tail + 2.0);
        std::printf ("%s: reported %.3f s, rings %.3f s\n", p.preset, tail, rings);
        EXPECT_LE (rings, tail);

        // A long reverb is still heard through the most of its reported tail.
        if (p.longReverb)
        {
            EXPECT_GT (rings, tail * 0.4);
        }
    }
}

namespace
{
/** Counts what the processor tells its host about changes other than parameter values. */
struct HostDisplay final : juce::AudioProcessorListener
{
    explicit HostDisplay (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostDisplay() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { told += details.latencyChanged ? 1 : 0; }

    juce::AudioProcessor& processor;
    int told = 0;
};

juce::AudioProcessorParameter* hostParameter (KestroTestAudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return p;

    return nullptr;
}
} // namespace

TEST (SoundTail, FollowsThePresetTheHostsStateAndTheHostsAutomation)
{
    const TailMachine machine;
    auto processor = makeTailInstrument (machine.factory);
    HostDisplay display (*processor);
    const double atInit = processor->getTailLengthSeconds();

    // Another preset: a larger reverb, told to the host once.
    ASSERT_TRUE (processor->getPatchManager()->handlePatchLoad (machine.preset ("Glass Cathedral.xml").getFullPathName()));
    const double atCathedral = processor->getTailLengthSeconds();
    EXPECT_NE (atCathedral, atInit);
    EXPECT_EQ (display.told, 1);

    // A state that names it, in an instance at Init: restored, so is the tail.
    juce::MemoryBlock cathedral;
    processor->getStateInformation (cathedral);
    auto other = makeTailInstrument (machine.factory);
    ASSERT_EQ (other->getTailLengthSeconds(), atInit);
    other->setStateInformation (cathedral.getData(), (int) cathedral.getSize());
    EXPECT_EQ (other->getTailLengthSeconds(), atCathedral);

    // The host's program, the default preset, brings Init's tail back.
    other->setCurrentProgram (0);
    EXPECT_EQ (other->getTailLengthSeconds(), atInit);

    // The host automates the reverb away on its audio thread: the tail it reads there
    // shrinks at once, and it is told at the message thread's next turn.
    auto* mix = hostParameter (*processor, "reverbmix");
    ASSERT_NE (mix, nullptr);
    const int toldBefore = display.told;
    double readOnTheAudioThread = 0.0;
    std::thread audio ([&]
    {
        mix->setValueNotifyingHost (0.0f);
        readOnTheAudioThread = processor->getTailLengthSeconds();
    });
    audio.join();
    EXPECT_LT (readOnTheAudioThread, atCathedral - 1.0);
    EXPECT_EQ (display.told, toldBefore);
    processor->runMessageThreadWork();
    EXPECT_EQ (processor->getTailLengthSeconds(), readOnTheAudioThread);
    EXPECT_EQ (display.told, toldBefore + 1);

    // The same settings again change nothing and tell nothing.
    processor->runMessageThreadWork();
    EXPECT_EQ (display.told, toldBefore + 1);
}

TEST (SoundTail, FollowsTheParametersOfAPatchBuiltAnew)
{
    const TailMachine machine;
    auto processor = makeTailInstrument (machine.factory);

    // The patch is built again: new parameters at the patch's defaults, the host's
    // links moved over to them. The tail reads the new ones from the message
    // thread's next turn on.
    processor->getController().loadBlueprint ({});
    processor->runMessageThreadWork();
    const double built = processor->getTailLengthSeconds();

    auto* release = hostParameter (*processor, "op1volrelease");
    ASSERT_NE (release, nullptr);
    release->setValueNotifyingHost (1.0f);
    processor->runMessageThreadWork();
    EXPECT_GT (processor->getTailLengthSeconds(), built + 1.0);
}

TEST (SoundTail, CountsOnlyThePartsOfTheSoundThatAreHeard)
{
    using lumetra::SoundTail::Settings;
    Settings large;
    large.op1Release = 0.5f;
    large.reverbMix = 0.6f;
    large.reverbSize = 0.9f;
    large.reverbDensity = 0.6f;
    const double withReverb = lumetra::SoundTail::reverbSeconds (large);
    ASSERT_GT (withReverb, 1.0);

    const struct
    {
        const char* what;
        std::function<void (Settings&)> change;
        bool reverbCounts;
    } cases[] = {
        { "the reverb's mix at 0", [] (Settings& s) { s.reverbMix = 0.0f; }, false },
        { "the effects macro at -1, which takes the mix away", [] (Settings& s) { s.effects = -1.0f; }, false },
        { "the effects macro at +1 on a mix of 0.3", [] (Settings& s) { s.reverbMix = 0.3f; s.effects = 1.0f; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = large;
        c.change (s);
        EXPECT_EQ (lumetra::SoundTail::reverbSeconds (s) > 0.0, c.reverbCounts);
        EXPECT_EQ (lumetra::SoundTail::releaseSeconds (s), lumetra::SoundTail::releaseSeconds (large));
    }

    // The late part is heard only above a density of 0.4: below, the combs alone ring.
    auto sparse = large;
    sparse.reverbDensity = 0.4f;
    auto dense = large;
    dense.reverbDensity = 0.41f;
    EXPECT_LT (lumetra::SoundTail::reverbSeconds (sparse) * 1.5, lumetra::SoundTail::reverbSeconds (dense));

    // The release stretches at the key the keyscale favours, whichever its sign, and
    // by the EG offset: four times per unit of scale.
    for (const float keyscale : { -1.0f, 1.0f })
    {
        auto s = large;
        s.op1Keyscale = keyscale;
        EXPECT_NEAR (lumetra::SoundTail::releaseSeconds (s), 10.0 * 0.125 * 4.0 + 0.01, 1.0e-6);
        s.eg1Offset = 1.0f;
        EXPECT_NEAR (lumetra::SoundTail::releaseSeconds (s), 10.0 * 0.125 * 16.0 + 0.01, 1.0e-6);
    }

    // The smoothers count in samples.
    EXPECT_NEAR (lumetra::SoundTail::settleSeconds (22050.0), 2.0 * lumetra::SoundTail::settleSeconds (44100.0), 1.0e-9);
}
