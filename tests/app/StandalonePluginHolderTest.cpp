/*
 * Drives the standalone plugin holder through its seams: the splitter that cuts device blocks to
 * the announced size, the mute flag, the settings and the moment devices open. Audio tests close
 * the real device, announce a fake one and call the splitter directly; the announcement has to
 * come before the first block because it carries the size limit. Settings tests build a holder
 * over a properties file in a temporary home, let it go out of scope and then read back what it
 * stored. The last group replaces the device types with logged ones, so that scans, creations and
 * starts can be counted.
 */
#include "AppTestSupport.h"

#include "app/StandalonePluginHolder.h"
#include "processor/KestroTestAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"
#include "views/ScaledImageCache.h"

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
    // Offsets are counted in samples from the start of the test's own buffers; -1 stands for a
    // call that brought no channel in that direction.
    struct Call
    {
        int numSamples;
        long inputOffset, outputOffset;
    };

    void audioDeviceIOCallbackWithContext (const float* const* in, int numIns, float* const* out, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // Calls past the sixteenth are counted but not kept, so a splitter that makes too many
        // fails on the count instead of writing beyond the array.
        if (numCalls < (int) calls.size())
            calls[(size_t) numCalls] = { numSamples, numIns > 0 ? long (in[0] - inputBase) : -1L,
                                         numOuts > 0 ? long (out[0] - outputBase) : -1L };
        ++numCalls;
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    // Both bases have to be set before the first block arrives: the offsets are pointer
    // differences, which mean something only within one buffer.
    const float* inputBase = nullptr;
    const float* outputBase = nullptr;
    std::array<Call, 16> calls {};
    int numCalls = 0;
};

// One row of the table: the buffer size the device announces, the length of the block it then
// delivers, and the lengths the inner callback should see, in order.
struct SplitCase
{
    int announced, delivered;
    std::vector<int> lengths;
};

class BlockSplitter : public ::testing::TestWithParam<SplitCase> {};

// Checks the lengths and also that the pieces join up. For 256 announced and 300 delivered, the
// recorder should see 256 samples at offset 0 and then 44 at offset 256, with input and output
// pointers moved on equally.
TEST_P (BlockSplitter, NeverPassesMoreThanTheAnnouncedBufferSize)
{
    const auto& c = GetParam();
    RecordingCallback recorder;
    StandalonePluginHolder::CallbackMaxSizeEnforcer splitter (recorder);
    test::FakeDevice device (c.announced, 1, 2);
    // Gives the splitter its limit, so it has to come before the block below.
    splitter.audioDeviceAboutToStart (&device);

    // 2048 samples exceed the longest block in the table, 1024, so each offset a correct split
    // produces stays inside the buffers.
    juce::AudioBuffer<float> input (1, 2048), output (2, 2048);
    recorder.inputBase = input.getReadPointer (0);
    recorder.outputBase = output.getWritePointer (0);

    splitter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 1, output.getArrayOfWritePointers(), 2,
                                               c.delivered, {});

    // Stops the test on a wrong count, since the loop below uses the call index to read the
    // expected lengths.
    ASSERT_EQ (recorder.numCalls, (int) c.lengths.size());

    // Where the next piece should begin: the sum of the lengths seen so far. Any gap or overlap
    // shows up as a mismatch in the following call.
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

// Covers an exact multiple, a remainder, an exact fit and a block below the limit. The last row
// delivers nothing, and then the inner callback is not called at all.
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
        // GoogleTest wants a unique name of letters, digits and underscores for each row. The two
        // sizes together give that, as in announced256_delivered300; two rows with the same pair
        // would clash.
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
        // Follows the close, so that the fake device's size is the last one the splitter hears of.
        // With the default of 256, a block of 1024 samples is cut into four.
        host.blockSplitter.audioDeviceAboutToStart (&device);
    }

    // The block length is taken from the output, so an input that has channels must hold at least
    // as many samples.
    void run (juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
    {
        host.blockSplitter.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), input.getNumChannels(),
                                                             output.getArrayOfWritePointers(), output.getNumChannels(),
                                                             output.getNumSamples(), {});
    }

    // Has to stay above host. Members are initialised in order of declaration and the factory
    // fills this pointer while host is being built; declared below it, the nullptr here would wipe
    // the result. The processor belongs to the host, so the pointer is good for as long as the
    // host lives.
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

    // 1024 delivered samples at 256 a block make four. The check ends the test on another count,
    // before the loop relies on four recorded sizes.
    ASSERT_EQ (h.probe->numBlocks, 4);

    // Block n wrote n: each block landed 256 samples after the one before.
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);
        EXPECT_EQ (h.probe->blockSizes[(size_t) block], 256);
        // Reads the first sample of the block in one channel and the last in the other. For block
        // index 2 these are samples 512 and 767, and both should hold 3.
        EXPECT_EQ (output.getSample (0, block * 256), (float) (block + 1));
        EXPECT_EQ (output.getSample (1, block * 256 + 255), (float) (block + 1));
    }
}

TEST (StandalonePluginHolder, BlockWithFewerOutputsThanAnnouncedFillsThoseItHas)
{
    // JACK's device hands a block fewer outputs while its ports change; the player
    // still writes every output it started with.
    for (const bool nullSecond : { false, true })
    {
        SCOPED_TRACE (nullSecond);
        ProbeHost h (false);
        juce::AudioBuffer<float> input (0, 512), output (2, 512);
        output.clear();
        // The missing output comes in two forms: a count of one, or a count of two with a null
        // pointer. In the first form the second pointer is still valid, so a write that ignored
        // the count would land in the buffer and be noticed.
        float* outputs[] = { output.getWritePointer (0), nullSecond ? nullptr : output.getWritePointer (1) };

        // Calls the splitter itself rather than run(), which would take the channel count from the
        // buffer and so hand over both outputs.
        h.host.blockSplitter.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, nullSecond ? 2 : 1, 512, {});

        ASSERT_EQ (h.probe->numBlocks, 2);
        EXPECT_EQ (output.getSample (0, 0), 1.0f);
        // 512 samples make two blocks, so the last sample belongs to the second and holds 2. The
        // split thus goes on past the first piece even with an output missing.
        EXPECT_EQ (output.getSample (0, 511), 2.0f);
        EXPECT_EQ (output.getMagnitude (1, 0, 512), 0.0f) << "an output the block did not give was written";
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
        // This atomic is the form in which the choice reaches the audio thread. The test confirms
        // that it has changed before it sends audio, as a block sent earlier could still meet the
        // old choice.
        ASSERT_EQ (h.host.inputMuted.load(), c.muted);

        juce::AudioBuffer<float> input (2, 512), output (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f, 512);

        h.run (input, output);

        EXPECT_EQ (output.getMagnitude (0, 512), c.expected);
        // Sample 511 lies in the second piece of 256, so the choice has to hold for the whole
        // delivered block and not just its start.
        EXPECT_EQ (output.getSample (1, 511), c.expected);
        // The device's own input buffer is never written.
        EXPECT_EQ (input.getSample (0, 0), 0.5f);
    }
}

// Uses the real processor with an example patch instead of the probe, so that the allocation check
// covers the path from the splitter down to the playing patch.
TEST (StandalonePluginHolder, DeviceCallbackDoesNotAllocateAfterWarmUp)
{
    const auto patch = juce::File (LUMETRA_SOURCE_DIR).getChildFile ("examples/hello.patch");
    juce::StringArray lines;
    patch.readLines (lines);
    // An example file that cannot be read leaves the list empty; the test then ends here and not
    // later with a misleading silence.
    ASSERT_GT (lines.size(), 0);

    KestroTestAudioProcessor::Options options;
    // An empty vector is put in place first, because the loop appends through the arrow operator
    // and needs one to be there.
    options.patchLines = std::vector<std::string>();
    for (const auto& line : lines)
        options.patchLines->push_back (line.toStdString());

    test::TemporaryHome home;
    // The factory holds options by reference. They are declared earlier and so outlive the host,
    // as does the temporary home.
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

    // Eight calls of 1024 samples are 32 blocks at the announced 256. Whatever the processor sets
    // up on its first blocks may allocate here, outside the checked calls.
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
    // Declared before settings because the file's path is worked out from the home folder when it
    // is opened. On the way out the order reverses: the properties file, which may still save as
    // it is destroyed, goes while its folder exists.
    test::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings = test::openStandaloneSettings();
};

// Pins the whole path, since a changed folder or file name would make the program start without
// the settings it stored earlier.
TEST_F (HolderFiles, SettingsFileLivesInTheProgramsSettingsFolder)
{
    EXPECT_EQ (settings->getFile().getFileName(), "Lumetra FM.settings");
    EXPECT_EQ (settings->getFile().getParentDirectory(),
               home.getFolder().getChildFile (".config").getChildFile ("Kelvane").getChildFile ("Lumetra FM"));
}

// The settings are empty here, so each value checked is the holder's own default. The default
// processor has no inputs, which is why no feedback loop is possible and no input channel is
// opened.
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
    // The expected type is worked out from what this machine offers, so the test holds with a
    // sound card, with a JACK server or with neither. Passing false asks for output device names.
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

TEST_F (HolderFiles, LeavesNoArtworkWorkerToOutliveIt)
{
    {
        // The inner scope ends the holder before the last check. The assertion inside it matters
        // too: had nothing been offered, the final check would pass without proving anything.
        StandalonePluginHolder host (settings.get());

        // The built-in face's frame sits at the canvas's origin: its resampling is offered ahead.
        ASSERT_TRUE (ScaledImageCache::isOffered());
    }

    // JUCE shuts down after the holder goes, and the workers draw through its graphics.
    EXPECT_FALSE (ScaledImageCache::isOffered());
}

TEST_F (HolderFiles, ProcessorStateRoundTripsThroughFilterState)
{
    // The first pointer dangles once its host has gone, so only the second is read after the inner
    // scope.
    test::ProbeProcessor* first = nullptr;
    test::ProbeProcessor* second = nullptr;

    {
        StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (first, false, "saved state"));
        host.savePluginState();
    }

    EXPECT_TRUE (settings->containsKey ("filterState"));

    // The probe starts with a different text, so finding the saved one shows that the constructor
    // itself restored the state.
    StandalonePluginHolder host (settings.get(), {}, nullptr, {}, test::probeFactory (second, false, "constructor state"));
    EXPECT_EQ (second->state, "saved state");
}

// JUCE's encoding is a byte count, a dot and then characters of six bits each. Four characters
// hold 24 bits, or three bytes, which is far from the 2,000,000,000 that the last value claims.
// The holder has to weigh the count against the text before decoding.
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
    // The attributes are ones a real setup has, so the root's tag is what must get it refused. The
    // result is the same as with no setup stored.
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

    // The first row has to be accepted; without it, a reader that refused everything would pass.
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
        // The worker gets its own copy of the settings and a share of the promise. If it never
        // returns it outlives this round of the loop, and references to the locals would then
        // dangle.
        std::thread ([done, settings] { done->set_value (StandalonePluginHolder::readSavedDeviceSetup (settings)); }).detach();

        if (result.wait_for (std::chrono::seconds (60) * test::waitScale) != std::future_status::ready)
        {
            ADD_FAILURE() << "reading the setup did not return";
            // Asking the future for its result would block for as long as the worker does, so the
            // case is left here.
            continue;
        }

        const auto setup = result.get();

        // A null tag makes an empty juce::String, and so does a missing setup, so one comparison
        // serves both kinds of row.
        EXPECT_EQ (setup != nullptr ? setup->getTagName() : juce::String(), juce::String (c.expectedTag));
    }
}

// Both values are needed: muted is the default, so a holder that ignored the setting would pass
// with "1" and fail with "0".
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
    // The fallback text tells a key that is missing from one that was stored without a setup.
    EXPECT_EQ (settings->getValue ("audioSetup", "absent"), "") << "no setup was ever chosen";
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1");
}

// A null settings pointer is allowed: saving then does nothing, and the muting keeps its default.
TEST (StandalonePluginHolder, WithoutSettingsNothingIsReadOrWritten)
{
    test::ProbeProcessor* probe = nullptr;
    StandalonePluginHolder host (nullptr, {}, nullptr, {}, test::probeFactory (probe, false, "constructor state"));
    host.savePluginState();
    EXPECT_EQ (probe->state, "constructor state");
    EXPECT_TRUE (host.inputMuted.load());
}

//==============================================================================
/** A device type whose devices the test can follow: it counts its scans and
    records each device it makes and whether that device was started. */
struct DeviceLog
{
    int scans = 0;
    // Names are appended without removing repeats, so a device made or started twice appears twice
    // and fails an exact comparison.
    juce::StringArray made, started;
};

// A device with no audio thread: it opens and starts on request and announces itself, but delivers
// no blocks. It offers a single rate and a single buffer size.
class LoggedDevice final : public juce::AudioIODevice
{
public:
    LoggedDevice (const juce::String& deviceName, DeviceLog& logToUse) : juce::AudioIODevice (deviceName, "Probe"), log (logToUse) {}

    juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // The requested rate and size are ignored, as there is just one of each. The outputs are kept
    // so that the active channels reported later match the request, and an empty string is JUCE's
    // sign of success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outs, double, int) override
    {
        outputs = outs;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* callback) override
    {
        // A device must announce itself to its callback before any audio; the null check allows a
        // start without a callback.
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        log.started.add (getName());
        playing = true;
    }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    DeviceLog& log;
    juce::BigInteger outputs;
    bool opened = false, playing = false;
};

// The type name "Probe" has to match the deviceType in the stored setups, or the device manager
// could not find this type from them.
class LoggedDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit LoggedDeviceType (DeviceLog& logToUse) : juce::AudioIODeviceType ("Probe"), log (logToUse) {}

    // Just counts. The names are fixed, so they can be had without a scan and the count reflects
    // purely what the callers did.
    void scanForDevices() override { ++log.scans; }
    juce::StringArray getDeviceNames (bool) const override { return names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? names.indexOf (device->getName()) : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        log.made.add (outputName);
        // The caller takes ownership, as JUCE expects of this method. The device keeps a reference
        // to the log, so the tests declare the log before the host.
        return new LoggedDevice (outputName, log);
    }

private:
    DeviceLog& log;
    const juce::StringArray names { "probe a", "probe b" };
};

/** The host with the logged device type as its only one. */
class LoggedDevicesHolder final : public StandalonePluginHolder
{
public:
    // The tests pass whenAsked as the start. While the base constructor runs, the override below
    // is not yet in effect and log is not yet bound, so devices opened at that point would not be
    // the logged ones.
    LoggedDevicesHolder (juce::PropertySet* settingsToUse, DeviceLog& logToUse, test::ProbeProcessor*& probe, DeviceStart start)
        : StandalonePluginHolder (settingsToUse, {}, nullptr, {}, test::probeFactory (probe, false, "constructor state"), start),
          log (logToUse)
    {
    }

protected:
    void createDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new LoggedDeviceType (log)); }

private:
    DeviceLog& log;
};

TEST_F (HolderFiles, DevicesWaitUntilAskedThenOpenOnceWithOneScan)
{
    struct Case
    {
        const char* name;
        const char* storedSetup; // nullptr: none stored
        const char* expectedDevice;
    };

    const Case cases[] = {
        { "first start: the type's default", nullptr, "probe a" },
        { "the stored device, and no other", R"(<DEVICESETUP deviceType="Probe" audioOutputDeviceName="probe b" audioInputDeviceName=""/>)", "probe b" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The previous round's host stored its setup and muting as it was destroyed; clearing
        // keeps them out of this case.
        settings->clear();
        // Eleven is the length of the text without its terminator, so the restored state compares
        // equal to "saved state".
        settings->setValue ("filterState", juce::MemoryBlock ("saved state", 11).toBase64Encoding());
        // Differs from the default of muted, so the check below shows that the setting was read
        // before any device was opened.
        settings->setValue ("shouldMuteInput", false);

        if (c.storedSetup != nullptr)
            settings->setValue ("audioSetup", c.storedSetup);

        DeviceLog log;
        test::ProbeProcessor* probe = nullptr;
        LoggedDevicesHolder host (settings.get(), log, probe, StandalonePluginHolder::DeviceStart::whenAsked);

        // What the face shows is ready before any device is touched.
        EXPECT_EQ (probe->state, "saved state");
        EXPECT_FALSE ((bool) host.muteInputValue.getValue());
        EXPECT_EQ (log.scans, 0);
        EXPECT_TRUE (log.made.isEmpty());

        host.openDevices();
        // The second request has to find the devices open and change nothing; otherwise the scan
        // count or the lists below would show two entries.
        host.openDevices();

        EXPECT_EQ (log.scans, 1) << "each scan of JACK opens a client of its own";
        EXPECT_EQ (log.made, juce::StringArray (c.expectedDevice));
        EXPECT_EQ (log.started, juce::StringArray (c.expectedDevice));
        ASSERT_NE (host.audioDeviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (host.audioDeviceManager.getCurrentAudioDevice()->getName(), c.expectedDevice);
    }
}

TEST_F (HolderFiles, SettingsDialogueAskingForTheDevicesOpensThem)
{
    DeviceLog log;
    test::ProbeProcessor* probe = nullptr;
    LoggedDevicesHolder host (settings.get(), log, probe, StandalonePluginHolder::DeviceStart::whenAsked);

    // Asking for the manager through this interface is what opens the devices: openDevices() is
    // not called here, yet the default device has been started by the next line.
    auto& manager = static_cast<kelvane::gui::StandaloneDeviceHost&> (host).getDeviceManager();

    EXPECT_EQ (log.started, juce::StringArray ("probe a"));
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getAvailableDeviceTypes().size(), 1);
}

TEST_F (HolderFiles, QuitBeforeTheDevicesOpenKeepsTheStoredSetup)
{
    const juce::String stored = R"(<DEVICESETUP deviceType="Probe" audioOutputDeviceName="probe b" audioInputDeviceName=""/>)";
    settings->setValue ("audioSetup", stored);
    settings->setValue ("shouldMuteInput", false);

    {
        DeviceLog log;
        test::ProbeProcessor* probe = nullptr;
        LoggedDevicesHolder host (settings.get(), log, probe, StandalonePluginHolder::DeviceStart::whenAsked);
        // No messages are pumped before the host goes, so the destructor has to store the value as
        // it stands instead of waiting for the listener to be told.
        host.muteInputValue.setValue (true);
    }

    // The device manager holds no setup yet, since the devices were not opened. Storing that on
    // the way out, as the destructor does after a normal start, would erase the user's chosen
    // device.
    EXPECT_EQ (settings->getValue ("audioSetup"), stored);
    EXPECT_EQ (settings->getValue ("shouldMuteInput"), "1") << "what did change is still stored";
}

} // namespace
