// "multitimbre~" with eight FM voice containers, pulled from "dac~" at 48 kHz in
// 64-sample blocks, with a four-note chord every 250 ms. Each chord releases the
// one before, and with a 0.6 s release every third chord finds no free voice, so
// the allocator reuses releasing voices. Reports the real-time factor and counts
// heap allocations on the render thread after warm-up (the test allocation guard).

#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleDac.h"
#include "objects/voice/VoiceHandling.h"
#include "objects/voice/multiobject.h"
#include "support/AllocationGuard.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int chordSpacing = 12000; // 250 ms
constexpr int secondsPerRun = 20;

const std::vector<std::string> patchLines {
    "{ identifier=\"dvoice\", name=\"container\",",
    "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",",
    "+ name=\"mtof\",", "+ name=\"qm7voice~\",",
    "+ name=\"outlet~\",", "+ name=\"outlet~\",", "+ name=\"outlet\",",
    "> 0 0 5 0", "> 5 0 6 1", "> 1 0 6 62", "> 4 0 6 63", "> 6 0 7 0", "> 6 1 8 0", "> 6 4 9 0",
    "}",
    "+ arg1=\"8\", arg2=\"dvoice\", name=\"multitimbre~\",",
    "+ name=\"dac~\",",
    "> 1 0 2 0",
    "> 1 1 2 1",
};

/** Both oscillators sounding with some FM, sustain 0.7 and a 0.6 s release. */
void setUpVoice (SimpleObject& voice)
{
    const std::pair<int, float> settings[] = { { 24, 1.0f }, { 53, 0.5f }, { 30, 220.0f }, { 19, 2.0f },
                                               { 7, 0.7f },  { 8, 0.6f },  { 36, 0.7f },   { 37, 0.6f } };

    for (const auto& [inlet, value] : settings)
        voice.floatvalue (inlet, &value);
}

/** The patch loaded on the message thread, and the render thread's view of it. */
struct Instrument
{
    Instrument()
    {
        controller->prepare (sampleRate, blockSize);
        controller->loadPatchLines (patchLines);
        host = dynamic_cast<MultiTimbral*> (controller->getObjects()[1]);
        sink = dynamic_cast<SimpleDac*> (controller->getSink());

        if (host != nullptr && ! host->getChildren().empty())
            allocator = dynamic_cast<PolyVoiceHandler*> (host->getChildren()[0]);

        if (host != nullptr)
            for (size_t c = 1; c + 2 < host->getChildren().size(); ++c)
                for (auto* o : host->getChildren()[c]->getChildren())
                    if (o != nullptr && o->getTypeName() == "qm7voice~")
                        setUpVoice (*o);

        if (sink != nullptr)
        {
            sink->outputLeft = left.data();
            sink->outputRight = right.data();
        }
    }

    bool ok() const { return host != nullptr && sink != nullptr && allocator != nullptr && host->getCopyCount() == 8; }

    void send (int inlet, float value) { host->floatvalue (inlet, &value); }

    /** One block as the audio processor runs it: queued values, a chord when one is due, the pull. */
    void renderBlock() noexcept
    {
        controller->getEventQueue().process();
        const int64_t due = (position + chordSpacing - 1) / chordSpacing * chordSpacing;

        if (due < position + blockSize)
            playChord ((int) (due - position));

        sink->prerender (blockSize);
        sink->resetProcessed();
        position += blockSize;
    }

    /** Releases the chord that sounds and plays the next one. */
    void playChord (int offset) noexcept
    {
        static constexpr std::array<std::array<float, 4>, 3> chords { { { 60, 67, 72, 76 }, { 62, 69, 74, 77 }, { 64, 71, 76, 79 } } };

        for (float n : held)
            if (n > 0.0f)
                sendNote (n, 0.0f, offset);

        int freeVoices = 0;

        for (int k = 0; k < 8; ++k)
            freeVoices += allocator->getNoteOfVoice (k) == -1 ? 1 : 0;

        reusingChords += freeVoices < 4 ? 1 : 0;
        held = chords[(size_t) chord];
        chord = (chord + 1) % (int) chords.size();

        for (float n : held)
            sendNote (n, 100.0f, offset);
    }

    void sendNote (float n, float v, int offset) noexcept
    {
        send (0, n);
        send (1, v);
        send (2, 1.0f);
        send (8, (float) offset);
    }

    std::unique_ptr<SimpleObjectController> controller = std::make_unique<SimpleObjectController>();
    MultiTimbral* host = nullptr;
    SimpleDac* sink = nullptr;
    PolyVoiceHandler* allocator = nullptr;
    std::array<float, blockSize> left {}, right {};
    std::array<float, 4> held {};
    int64_t position = 0;
    int chord = 0;
    int reusingChords = 0; // chords that found fewer free voices than keys
};

void MultiTimbralChords (benchmark::State& state)
{
    // The patch is built on the message thread; the render thread must not count as one,
    // or the voices would queue what the allocator sends them instead of taking it at once.
    // Scoped to the case, declared before the patch so it outlives it: held in a static, it
    // shut JUCE down after exit had already destroyed JUCE's own statics, and crashed there.
    const juce::ScopedJuceInitialiser_GUI messageThread;

    Instrument instrument;

    if (! instrument.ok())
    {
        state.SkipWithError ("the patch did not build eight voices");
        return;
    }

    constexpr int blocksPerRun = (int) (secondsPerRun * sampleRate) / blockSize;
    int allocations = 0;
    double renderSeconds = 0.0;
    float warmUpPeak = 0.0f; // shows that the chords sound
    bool warm = false;

    for (auto _ : state)
    {
        double seconds = 0.0;

        std::thread audio ([&]
        {
            const juce::ScopedNoDenormals noDenormals;

            if (! warm)
            {
                for (int b = 0; b < (int) sampleRate / blockSize; ++b)
                {
                    instrument.renderBlock();

                    for (float x : instrument.left)
                        warmUpPeak = std::max (warmUpPeak, std::abs (x));
                }

                warm = true;
            }

            test::ScopedAllocationCheck check;
            const auto start = std::chrono::steady_clock::now();

            for (int b = 0; b < blocksPerRun; ++b)
                instrument.renderBlock();

            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            allocations += check.allocations();
        });

        audio.join();
        state.SetIterationTime (seconds);
        renderSeconds += seconds;
        benchmark::DoNotOptimize (instrument.left[0]);
    }

    // seconds of audio rendered per second of the render thread's time
    const double audioSeconds = (double) state.iterations() * blocksPerRun * blockSize / sampleRate;
    state.counters["realtime_factor"] = renderSeconds > 0.0 ? audioSeconds / renderSeconds : 0.0;
    state.counters["audio_thread_allocations"] = allocations;
    state.counters["warmup_peak"] = warmUpPeak;
    state.counters["chords_reusing_voices"] = instrument.reusingChords;

    if (allocations > 0)
        state.SkipWithError ("the render thread allocated after warm-up");
}
} // namespace

BENCHMARK (MultiTimbralChords)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
