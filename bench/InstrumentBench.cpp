#include "engine/IdleSleep.h"
#include "engine/SimpleAsyncRequest.h"
#include "objects/signal/reverb.h"
#include "patch/InstrumentPatch.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "processor/KestroTestAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace juce
{
// JUCE's own per-message dispatch (its Linux messaging code), as patchrun runs it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** The processor writes its settings under HOME: keep them out of the user's. */
void useScratchHome()
{
    static const bool done = []
    {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumetra-bench-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        return true;
    }();
    (void) done;
}

void setParameter (KestroTestAudioProcessor& p, const char* name, float value)
{
    p.getController().getDeclaredByName().at (name)->setValue (value);
}

/** The built-in instrument on its declared defaults, polyphonic, reverb mix 0.5, N
    held notes (and the display voice, which always plays), at 48 kHz in 64-sample
    blocks, after a second of warm-up. Reports the real-time factor on this one core.
    The declared defaults let every held voice settle; the presets below are what a
    musician plays. N = 0 leaves the display voice, reverb, mixer and chains, to show
    where the time goes. */
void InstrumentPlayingDeclaredDefaults (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::ScopedNoDenormals noDenormals;
    auto processor = std::make_unique<KestroTestAudioProcessor>();
    processor->setPlayConfigDetails (0, 2, kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);
    setParameter (*processor, "monopoly", 1.0f);
    setParameter (*processor, "reverbmix", 0.5f);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer notes, none;

    for (int k = 0; k < (int) state.range (0); ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);

    processor->processBlock (buffer, none);
    processor->runMessageThreadWork();
    processor->processBlock (buffer, notes);

    for (int b = 0; b < (int) (kRate / kBlock); ++b)
        processor->processBlock (buffer, none);

    for (auto _ : state)
    {
        processor->processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
    }

    const double frames = (double) state.iterations() * kBlock;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio per second of computing.
    state.counters["realtime_factor"] = benchmark::Counter (frames / kRate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

/** The message thread's work between blocks, as the application's message loop
    does it while audio runs: the flagged requests (the processor's poll among them)
    after every block, the system queue every 2 ms of wall-clock time. */
class MessageThreadBetweenBlocks
{
public:
    void run()
    {
        const auto now = std::chrono::steady_clock::now();

        if (now - lastDelivery >= std::chrono::milliseconds (2))
        {
            lastDelivery = now;

            for (int k = 0; k < 1000 && juce::dispatchNextMessageOnSystemQueue (true); ++k)
            {
            }
        }

        SimpleAsyncRequest::runPending();
    }

private:
    std::chrono::steady_clock::time_point lastDelivery {};
};

/** The factory presets of the source tree, Init first, then by name. */
std::vector<juce::File> factoryPresets()
{
    const auto found = juce::File (LUMETRA_PRESETS_DIR).findChildFiles (juce::File::findFiles, false, "*.xml");
    std::vector<juce::File> files (found.begin(), found.end());
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        const bool initA = a.getFileName() == "Init.xml", initB = b.getFileName() == "Init.xml";
        return initA != initB ? initA : a.getFileName() < b.getFileName();
    });
    return files;
}

/** One factory preset as a musician plays it: the preset loaded through the preset
    store as the browser loads it (its own keyboard mode, reverb and every other
    parameter), 8 held notes 48 + 3k at velocity 100, 48 kHz, blocks of 64, the
    message thread's work between blocks. The real-time factor of this one core
    after a second of warm-up; the label is the preset's name. */
void InstrumentPlayingPreset (benchmark::State& state, const juce::File& preset)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::ScopedNoDenormals noDenormals;
    KestroTestAudioProcessor::Options options;
    // The store as the application makes it, on the source tree's factory folder.
    options.makePatchManager = lumetra::makePatchManager (juce::File (LUMETRA_PRESETS_DIR));
    auto processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    processor->setPlayConfigDetails (0, 2, kRate, kBlock);
    processor->prepareToPlay (kRate, kBlock);

    if (auto* store = processor->getPatchManager(); store == nullptr || ! store->handlePatchLoad (preset.getFullPathName()))
    {
        state.SkipWithError ("the preset does not load");
        return;
    }

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer notes, none;
    MessageThreadBetweenBlocks messageThread;

    for (int k = 0; k < 8; ++k)
        notes.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);

    messageThread.run();
    processor->processBlock (buffer, none);
    messageThread.run();
    processor->processBlock (buffer, notes);

    for (int b = 0; b < (int) (kRate / kBlock); ++b)
    {
        messageThread.run();
        processor->processBlock (buffer, none);
    }

    for (auto _ : state)
    {
        messageThread.run();
        processor->processBlock (buffer, none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[kBlock - 1]);
    }

    const double frames = (double) state.iterations() * kBlock;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (frames / kRate, benchmark::Counter::kIsRate);
    state.SetLabel (preset.getFileNameWithoutExtension().toStdString());
    processor->releaseResources();
}

/** Registers InstrumentPlaying/NAME for Init and every other factory preset. */
const bool presetCasesRegistered = []
{
    for (const auto& preset : factoryPresets())
    {
        const auto name = "InstrumentPlaying/" + preset.getFileNameWithoutExtension().toStdString();
        benchmark::RegisterBenchmark (name.c_str(), [preset] (benchmark::State& state) { InstrumentPlayingPreset (state, preset); })
            ->Unit (benchmark::kMicrosecond);
    }

    return true;
}();

/** The reverb of the instrument's patch, or null. */
freereverb* reverbOf (SimpleObjectController& controller)
{
    for (auto* object : controller.getObjects())
        if (auto* reverb = dynamic_cast<freereverb*> (object))
            return reverb;

    return nullptr;
}

/** An idle instance as a host keeps one with its editor closed: the processor as
    the plug-in builds it (the default preset from the source tree's factory
    folder), a chord of eight notes held for half a second and released, then
    silence until the reverb's tail is gone, at 48 kHz in blocks of range(0), the
    message thread's work between blocks. What one idle block costs, as the share
    of one core that idling in real time takes (core_percent). range(1) = 1
    renders the same blocks with sleep switched off: what idling cost before. */
void InstrumentIdle (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::ScopedNoDenormals noDenormals;
    const int block = (int) state.range (0);
    std::unique_ptr<lumetra::idleSleep::ScopedAwake> awake;

    if (state.range (1) != 0)
        awake = std::make_unique<lumetra::idleSleep::ScopedAwake>();

    KestroTestAudioProcessor::Options options;
    options.makePatchManager = lumetra::makePatchManager (juce::File (LUMETRA_PRESETS_DIR));
    auto processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
    processor->setPlayConfigDetails (0, 2, kRate, block);
    processor->prepareToPlay (kRate, block);
    auto* reverb = reverbOf (processor->getController());

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer on, off, none;
    MessageThreadBetweenBlocks messageThread;

    for (int k = 0; k < 8; ++k)
    {
        on.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);
        off.addEvent (juce::MidiMessage::noteOff (1, 48 + 3 * k), k);
    }

    const auto play = [&] (juce::MidiBuffer& midi)
    {
        messageThread.run();
        processor->processBlock (buffer, midi);
    };

    play (none);
    play (on);

    for (int b = 0; b < (int) (0.5 * kRate / block); ++b)
        play (none);

    play (off);

    // The tail: at most a minute and a half, then ten seconds more either way.
    for (int b = 0; b < (int) (90.0 * kRate / block) && reverb != nullptr && (awake != nullptr || ! reverb->isAsleep()); ++b)
        play (none);

    for (int b = 0; b < (int) (10.0 * kRate / block); ++b)
        play (none);

    if (awake == nullptr && (reverb == nullptr || ! reverb->isAsleep()))
    {
        state.SkipWithError ("the reverb did not fall asleep");
        return;
    }

    for (auto _ : state)
    {
        play (none);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[block - 1]);
    }

    const double frames = (double) state.iterations() * block;
    // The share of one core: seconds of computing per second of audio, in per cent.
    state.counters["core_percent"] = benchmark::Counter (frames / kRate / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    processor->releaseResources();
}

/** Building the processor on the built-in text: parse, load pass, voice copies,
    host parameters, the queued parameter values. */
void InstrumentLoadBuiltInText (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<KestroTestAudioProcessor>();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        benchmark::DoNotOptimize (processor.get());
    }
}

/** The same start over a "midi.xml" of range(0) entries (0: no file), as a damaged
    or oversized one is met: at most the cap (1,024) is handed to JUCE's reader,
    whose time grows with the square of the entries; a file of more is checked and
    set aside unread by JUCE. Only the construction is timed; the file is written
    anew before each one and the copies set aside are removed. */
void InstrumentStartOverMidiSettings (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto folder = Paths::getSettingsFolder();
    const auto file = folder.getChildFile ("midi.xml");
    const int entries = (int) state.range (0);

    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int k = 0; k < entries; ++k)
        text << "  <VALUE name=\"k" << k << "\" val=\"" << k << "\"/>\n";

    text << "</PROPERTIES>\n";

    for (auto _ : state)
    {
        for (const auto& kept : folder.findChildFiles (juce::File::findFiles, false, "midi.xml.bad*"))
            kept.deleteFile();

        file.deleteFile();

        if (entries > 0 && ! file.replaceWithData (text.getData(), text.getDataSize()))
        {
            state.SkipWithError ("midi.xml could not be written");
            return;
        }

        const auto start = std::chrono::steady_clock::now();
        auto processor = std::make_unique<KestroTestAudioProcessor>();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        benchmark::DoNotOptimize (processor.get());
    }
}
} // namespace

BENCHMARK (InstrumentPlayingDeclaredDefaults)->Arg (8)->Arg (0)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (InstrumentIdle)->ArgNames ({ "block", "awake" })->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 64, 1 })->Args ({ 512, 1 })
    ->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (InstrumentLoadBuiltInText)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (InstrumentStartOverMidiSettings)->ArgName ("entries")->Arg (0)->Arg (1024)->Arg (50000)->UseManualTime()
    ->Unit (benchmark::kMillisecond)->Iterations (10);
