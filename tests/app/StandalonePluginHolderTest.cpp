#include "AppTestSupport.h"

#include "app/StandalonePluginHolder.h"
#include "processor/KestroTestAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using kelvane::StandalonePluginHolder;

/** Stands in for the host behind the splitter: records each call's length and
    where its first channel pointers point. */
struct RecordingCallback final : juce::AudioIODeviceCallback
{
    struct Call
    {
        int numSamples;
        long inputOffset, outputOffset;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        if (numCalls < (int) calls.size())
            calls[(size_t) numCalls] = { numSamples, numIns > 0 ? long (in[0] - inputBase) : -1L,
                                         numOuts > 0 ? long (out[0] - outputBase) : -1L };
        ++numCalls;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    const float* inputBase = nullptr;
    const float* outputBase = nullptr;
    std::array<Call, 16> calls {};
    int numCalls = 0;
};

struct SplitCase
{
    int announced, delivered;
    std::vector<int> lengths;
};

class BlockSplitter : public ::testing::TestWithParam<SplitCase> {};

TEST_P (BlockSplitter, NeverPassesMoreThanTheAnnouncedBufferSize)
{
    const auto& c = GetParam();
    RecordingCallback recorder;
    StandalonePluginHolder::CallbackMaxSizeEnforcer splitter (recorder);
    test::FakeDevice device (c.announced, 1, 2);
    splitter.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> input (1, 2048), output (2, 2048);
    recorder.inputBase = input.getReadPointer (0);
    recorder.outputBase = output.getWritePointer (0);

    splitter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 1, output.getArrayOfWritePointers(), 2,
                                               c.delivered, {});

    ASSERT_EQ (recorder.numCalls, (int) c.lengths.size());

    long offset = 0;

    for (int i = 0; i < recorder.numCalls; ++i)
    {
        SCOPED_TRACE (i);
        const auto& call = recorder.calls[(size_t) i];
        EXPECT_EQ (call.numSamples, c.lengths[(size_t) i]);
        EXPECT_EQ (call.inputOffset, offset);
        EXPECT_EQ (call.outputOffset, offset);
        offset += call.numSamples;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, BlockSplitter, ::testing::Values (
    SplitCase { 256, 1024, { 256, 256, 256, 256 } },
    SplitCase { 256, 300, { 256, 44 } },
    SplitCase { 256, 256, { 256 } },
    SplitCase { 512, 100, { 100 } },
    // A device that announced 0 samples: the whole block in one call, and the loop ends.
    SplitCase { 0, 300, { 300 } },
    SplitCase { 256, 0, {} }),
    [] (const ::testing::TestParamInfo<SplitCase>& p)
    {
        return "announced" + std::to_string (p.param.announced) + "_delivered" + std::to_string (p.param.delivered);
    });

//==============================================================================
/** A host on a probe processor, its real device closed so that only the test's
    fake device calls it. */
struct ProbeHost
{
    explicit ProbeHost (bool withInput, int announcedBufferSize = 256)
        : host (nullptr, {}, nullptr, {}, test::probeFactory (probe, withInput)),
          device (announcedBufferSize, withInput ? 2 : 0, 2)
    {
        host.audioDeviceManager.closeAudioDevice();
        host.blockSplitter.audioDeviceAboutToStart (&device);
    }

    void run (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        host.blockSplitter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                             output.getArrayOfWritePointers(), output.getNumChannels(),
                                                             output.getNumSamples(), {});
    }

    test::ProbeProcessor* probe = nullptr;
    StandalonePluginHolder host;
    test::FakeDevice device;
};

TEST (StandalonePluginHolder, ProcessorRunsOncePerAnnouncedBlock)
{
    ProbeHost h (false);
    juce::AudioBuffer<float> input (0, 1024), output (2, 1024);
    output.clear();

    h.run (input, output);

    ASSERT_EQ (h.probe->numBlocks, 4);

    // Block n wrote n: each block landed 256 samples after the one before.
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);
        EXPECT_EQ (h.probe->blockSizes[(size_t) block], 256);
        EXPECT_EQ (output.getSample (0, block * 256), (float) (block + 1));
        EXPECT_EQ (output.getSample (1, block * 256 + 255), (float) (block + 1));
    }
}

TEST (StandalonePluginHolder, MutedInputReachesTheProcessorAsSilence)
{
    struct Case
    {
        bool muted;
        float expected;
    };

    for (const auto c : { Case { true, 0.0f }, Case { false, 0.5f } })
    {
        SCOPED_TRACE (c.muted);
        ProbeHost h (true);
        ASSERT_TRUE (h.host.feedbackLoopPossible);

        h.host.muteInputValue = c.muted;
        test::pumpMessages(); // the value tells its listener asynchronously
        ASSERT_EQ (h.host.inputMuted.load(), c.muted);

        juce::AudioBuffer<float> input (2, 512), output (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f, 512);

        h.run (input, output);

        EXPECT_EQ (output.getMagnitude (0, 512), c.expected);
        EXPECT_EQ (output.getSample (1, 511), c.expected);
        // The device's own input buffer is never written.
        EXPECT_EQ (input.getSample (0, 0), 0.5f);
    }
}

TEST (StandalonePluginHolder, DeviceCallbackDoesNotAllocateAfterWarmUp)
{
    const auto patch = juce::File (LUMETRA_SOURCE_DIR).getChildFile ("examples/hello.patch");
    juce::StringArray lines;
    patch.readLines (lines);
    ASSERT_GT (lines.size(), 0);

    KestroTestAudioProcessor::Options options;
    options.patchLines = std::vector<std::string>();
    for (const auto& line : lines)
        options.patchLines->push_back (line.toStdString());

    test::TemporaryHome home;
    StandalonePluginHolder host (nullptr, {}, nullptr, {}, [&options]
    {
        return std::unique_ptr<juce::AudioProcessor> (std::make_unique<KestroTestAudioProcessor> (options));
    });
    host.audioDeviceManager.closeAudioDevice();

    test::FakeDevice device (256, 0, 2);
    host.blockSplitter.audioDeviceAboutToStart (&device);

    juce::AudioBuffer<float> input (0, 1024), output (2, 1024);
    const auto callback = [&]
    {
        host.blockSplitter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 0,
                                                             output.getArrayOfWritePointers(), 2, 1024, {});
    };

    for (int i = 0; i < 8; ++i)
        callback();

    for (int i = 0; i < 4; ++i)
        EXPECT_NO_ALLOCATION (callback());

    // The callbacks really reached the patch: the example plays a tone.
    EXPECT_GT (output.getMagnitude (0, 0, 1024), 0.1f);
}

//==============================================================================
/** The standalone settings file in a fresh HOME. */
class HolderFiles : public ::testing::Test
{
protected:
    test::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings = test::openStandaloneSettings();
};

TEST_F (HolderFiles, SettingsFileLivesInTheProgramsSettingsFolder)
{
    EXPECT_EQ (settings->getFile().getFileName(), "Lumetra FM.settings");
    EXPECT_EQ (settings->getFile().getParentDirectory(),
               home.getFolder().getChildFile (".config").getChildFile ("Kelvane").getChildFile ("Lumetra FM"));
}

TEST_F (HolderFiles, FirstStartOpensDefaultDevicesWithInputMuted)
{
    StandalonePluginHolder host (settings.get());

    EXPECT_TRUE (host.inputMuted.load());
    EXPECT_TRUE ((bool) host.muteInputValue.getValue());
    EXPECT_FALSE (host.feedbackLoopPossible);
    EXPECT_EQ (host.getNumInputChannels(), 0);
    EXPECT_EQ (host.getNumOutputChannels(), 2);
    EXPECT_EQ (host.audioDeviceManager.createStateXml(), nullptr) << "nothing was chosen explicitly";
    EXPECT_TRUE (host.audioDeviceManager.getAudioDeviceSetup().inputChannels.isZero());

    // JACK only when a server answers, else ALSA's default; with neither (no JACK
    // server, no sound card, as on these machines) no device opens.
    bool jackAnswers = false, alsaHasDevices = false;
    for (auto* type : host.audioDeviceManager.getAvailableDeviceTypes())
    {
        if (type->getTypeName() == "JACK")
            jackAnswers = ! type->getDeviceNames (false).isEmpty();
        if (type->getTypeName() == "ALSA")
            alsaHasDevices = ! type->getDeviceNames (false).isEmpty();
    }

    const juce::String expectedType = jackAnswers ? "JACK" : alsaHasDevices ? "ALSA" : "";
    EXPECT_EQ (host.audioDeviceManager.getCurrentAudioDeviceType(), expectedType);
}

TEST_F (HolderFiles, ProcessorStateRoundTripsThroughFilterState)
{
    test::ProbeProcessor* first = nullptr;
    test::ProbeProcessor* second = nullptr;

    {
        StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (first, false, "saved state"));
        host.savePluginState();
    }

    EXPECT_TRUE (settings->containsKey ("filterState"));

    StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (second, false, "constructor state"));
    EXPECT_EQ (second->state, "saved state");
}

TEST_F (HolderFiles, FilterStateThatDecodesToNothingLeavesTheStateAlone)
{
    // The last two claim sizes their text cannot fill (JUCE would allocate them as claimed).
    const juce::StringArray values { "not base-64 text at all", "", juce::MemoryBlock().toBase64Encoding(), "-5.AAAAAAAA", "2000000000.AAAA" };

    for (const auto& stored : values)
    {
        SCOPED_TRACE (stored);
        settings->setValue ("filterState", stored);
        test::ProbeProcessor* probe = nullptr;
        StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (probe, false, "constructor state"));
        EXPECT_EQ (probe->state, "constructor state");
    }
}

TEST_F (HolderFiles, AudioSetupWithAnotherRootIsIgnored)
{
    settings->setValue ("audioSetup", "<OTHERSETUP deviceType=\"JACK\" audioOutputDeviceName=\"nowhere\"/>");

    StandalonePluginHolder host (settings.get());

    EXPECT_EQ (host.audioDeviceManager.createStateXml(), nullptr);
    EXPECT_NE (host.audioDeviceManager.getAudioDeviceSetup().outputDeviceName, "nowhere");
}

TEST (StandalonePluginHolder, SavedDeviceSetupIsReadOnlyFromSoundXml)
{
    struct Case
    {
        const char* stored;
        const char* expectedTag; // nullptr: no setup
    };

    const Case cases[] = {
        { "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>", "DEVICESETUP" },
        { "", nullptr },
        { "not xml", nullptr },
        // JUCE's parser never returns from a processing instruction followed by text
        // inside an element: a settings file holding one must not hang the start.
        { "<DEVICESETUP><?p?>x</DEVICESETUP>", nullptr },
        { "<a>AAAA<?x au?>A>AAAA</a>", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", juce::String::fromUTF8 (c.stored));

        // On a worker, so that a read that never returns fails this case instead of the run.
        auto done = std::make_shared<std::promise<std::unique_ptr<juce::XmlElement>>>();
        auto result = done->get_future();
        std::thread ([done, settings] { done->set_value (StandalonePluginHolder::readSavedDeviceSetup (settings)); }).detach();

        if (result.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
        {
            ADD_FAILURE() << "reading the setup did not return";
            continue;
        }

        const auto setup = result.get();

        EXPECT_EQ (setup != nullptr ? setup->getTagName() : juce::String(), juce::String (c.expectedTag));
    }
}

TEST_F (HolderFiles, StoredMutingChoiceReachesTheAudioThreadFlag)
{
    for (const auto* stored : { "0", "1" })
    {
        SCOPED_TRACE (stored);
        settings->setValue ("shouldMuteInput", stored);
        test::ProbeProcessor* probe = nullptr;
        StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (probe, true));
        test::pumpMessages();
        EXPECT_EQ (host.inputMuted.load(), juce::String (stored) == "1");
    }
}

TEST_F (HolderFiles, DestructorStoresDeviceSetupAndMuting)
{
    {
        StandalonePluginHolder host (settings.get());
    }

    ASSERT_TRUE (settings->containsKey ("audioSetup"));
    EXPECT_EQ (settings->getValue ("audioSetup", "absent"), "") << "no setup was ever chosen";
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");
}

TEST (StandalonePluginHolder, WithoutSettingsNothingIsReadOrWritten)
{
    test::ProbeProcessor* probe = nullptr;
    StandalonePluginHolder host (nullptr, {}, nullptr, {}, test::probeFactory (probe, false, "constructor state"));
    host.savePluginState();
    EXPECT_EQ (probe->state, "constructor state");
    EXPECT_TRUE (host.inputMuted.load());
}

} // namespace
