// The three programs that run a patch (the audio processor, patchrun and the test
// harness) all drive it through the controller's process: one patch gives one output.

#include "ProcessorTestSupport.h"

#include "PatchHarness.h"
#include "PatchRunner.h"
#include "engine/SimpleObject.h"
#include "objects/ObjectTable.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int kBlocks = 6;
constexpr int kBlockSize = 100;

struct Stereo
{
    std::vector<float> left, right;
};

/** A tone split to two gains, its frequency set by a metronome on the block clock:
    without the block hooks the tone would stay at 0 Hz, silent. */
std::vector<std::string> patchLines()
{
    return {
        "+ arg1=\"2\", loadbang=\"1\", name=\"metro\",",
        "+ name=\"osc~\",",
        "+ name=\"split~\",",
        "+ arg1=\"0.2\", name=\"*~\",",
        "+ arg1=\"0.1\", name=\"*~\",",
        "+ name=\"dac~\",",
        "+ name=\"message\", text=\"330\",",
        "> 0 0 6 0",
        "> 6 0 1 0",
        "> 1 0 2 0",
        "> 2 0 3 0",
        "> 2 1 4 0",
        "> 3 0 5 0",
        "> 4 0 5 1",
    };
}

Stereo throughProcessor()
{
    test::ScopedSettingsHome home;
    auto processor = test::makeProcessor (patchLines());
    processor->prepareToPlay (44100.0, kBlockSize);
    Stereo out;
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < kBlocks; ++b)
    {
        processor->processBlock (buffer, midi);
        processor->runMessageThreadWork();
        out.left.insert (out.left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlockSize);
        out.right.insert (out.right.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlockSize);
    }

    return out;
}

Stereo throughPatchrun()
{
    lumetra::PatchRunner::Options options;
    options.blocks = kBlocks;
    options.blockSize = kBlockSize;
    options.sampleRate = 44100.0;
    lumetra::PatchRunner runner (options);
    runner.load (patchLines());
    runner.render();
    return { runner.left(), runner.right() };
}

Stereo throughHarness()
{
    auto controller = test::loadPatch (patchLines(), 44100.0f);
    Stereo out;
    out.left.assign ((size_t) (kBlocks * kBlockSize), 0.0f);
    out.right.assign ((size_t) (kBlocks * kBlockSize), 0.0f);

    for (int b = 0; b < kBlocks; ++b)
    {
        float* outputs[] = { out.left.data() + b * kBlockSize, out.right.data() + b * kBlockSize };
        test::renderBlock (*controller, kBlockSize, outputs, 2);
    }

    return out;
}
} // namespace

TEST (GraphCallers, OnePatchGivesOneOutputWhoeverRunsIt)
{
    const auto reference = throughHarness();

    // The tone sounds on both sides: the metronome has set its frequency.
    const auto peakOf = [] (const std::vector<float>& v)
    {
        float peak = 0.0f;

        for (float x : v)
            peak = std::max (peak, std::abs (x));

        return peak;
    };

    EXPECT_NEAR (peakOf (reference.left), 0.2f, 0.01f);
    EXPECT_NEAR (peakOf (reference.right), 0.1f, 0.01f);

    const struct
    {
        const char* caller;
        std::function<Stereo()> run;
    } callers[] = { { "processor", throughProcessor }, { "patchrun", throughPatchrun }, { "harness", throughHarness } };

    for (const auto& c : callers)
    {
        SCOPED_TRACE (c.caller);
        const auto got = c.run();
        EXPECT_EQ (got.left, reference.left);
        EXPECT_EQ (got.right, reference.right);
    }
}
