// Every factory preset, played as a musician plays it (eight held notes), renders
// the same samples whichever paths the processor takes: the reference loops are the
// reference, and every other level this processor has (plain, and the wider ones)
// must give their bits.
#include "ProcessorTestSupport.h"

#include "engine/SimpleObjectController.h"
#include "engine/VectorPaths.h"
#include "objects/voice/qm7voice.h"
#include "presets/Lumetra_PatchManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
using lumetra::vectorPaths::Level;

constexpr double rate = 48000.0;
constexpr int block = 64;
constexpr int seconds = 2;

/** The voices' LFO noise is seeded from the clock: every voice gets a fixed seed of
    its own, in the order the objects are found, so two renders draw alike. */
void seedEveryVoice (SimpleObjectController& controller)
{
    std::vector<SimpleObject*> todo (controller.getObjects().begin(), controller.getObjects().end());
    std::set<SimpleObject*> seen;
    uint32_t seed = 1000;

    while (! todo.empty())
    {
        auto* object = todo.back();
        todo.pop_back();

        if (object == nullptr || ! seen.insert (object).second)
            continue;

        if (auto* voice = dynamic_cast<qm7voice*> (object))
            voice->seedNoise (seed++);

        todo.insert (todo.end(), object->getChildren().begin(), object->getChildren().end());
    }
}

/** Both channels of two seconds of the preset with eight notes held (48 + 3k,
    velocity 100, at sample k of the second block), the processor built, loaded and
    played at `level`. */
std::vector<float> render (const std::string& name, Level level)
{
    const lumetra::vectorPaths::ScopedLimit limit (level);
    const test::ScopedSettingsHome home;
    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager (juce::File (test::factoryPresetsFolder()));
    KestroTestAudioProcessor processor (std::move (options));
    processor.setPlayConfigDetails (0, 2, rate, block);
    processor.prepareToPlay (rate, block);

    auto* store = processor.getPatchManager();

    if (store == nullptr || ! store->handlePatchLoad (test::factoryPresetsFolder() + "/" + name + ".xml"))
    {
        ADD_FAILURE() << name << " does not load";
        return {};
    }

    seedEveryVoice (processor.getController());
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer notes, none;

    for (int k = 0; k < 8; ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);

    std::vector<float> out;
    const int blocks = (int) (seconds * rate / block);
    out.reserve ((size_t) blocks * block * 2);

    for (int b = 0; b < blocks; ++b)
    {
        processor.runMessageThreadWork();
        processor.processBlock (buffer, b == 1 ? notes : none);

        for (int c = 0; c < 2; ++c)
            out.insert (out.end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
    }

    return out;
}

class PresetRenderPaths : public ::testing::TestWithParam<std::string>
{
};

TEST_P (PresetRenderPaths, EveryLevelGivesTheReferenceLoopsBits)
{
    const auto& name = GetParam();
    const auto reference = render (name, Level::reference);
    ASSERT_FALSE (reference.empty());

    float loudest = 0.0f;

    for (float x : reference)
        loudest = std::max (loudest, std::abs (x));

    // Eight held notes sound in every factory preset: a silent render proves nothing.
    EXPECT_GT (loudest, 1.0e-4f) << name;

    for (const Level level : lumetra::vectorPaths::levels)
    {
        if (level == Level::reference || (int) level > (int) lumetra::vectorPaths::detected())
            continue;

        SCOPED_TRACE (lumetra::vectorPaths::name (level));
        const auto faster = render (name, level);
        ASSERT_EQ (faster.size(), reference.size());

        size_t differing = 0, first = faster.size();
        float peak = 0.0f;

        for (size_t i = 0; i < faster.size(); ++i)
        {
            if (std::memcmp (&faster[i], &reference[i], sizeof (float)) != 0)
            {
                first = std::min (first, i);
                ++differing;
                peak = std::max (peak, std::abs (faster[i] - reference[i]));
            }
        }

        EXPECT_EQ (differing, 0u) << name << ": " << differing << " samples differ, the first at " << first
                                  << ", peak error " << peak;
    }
}

std::string testName (const ::testing::TestParamInfo<std::string>& info)
{
    std::string n;

    for (char c : info.param)
        n += std::isalnum ((unsigned char) c) ? c : '_';

    return n;
}

INSTANTIATE_TEST_SUITE_P (FactoryPresets, PresetRenderPaths, ::testing::ValuesIn (test::factoryPresetNames()), testName);
} // namespace
