#include "patch/InstrumentPatch.h"
#include "processor/KestroTestAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdlib>
#include <memory>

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

/** The built-in instrument, polyphonic, reverb mix 0.5, N held notes (and the display
    voice, which always plays), at 48 kHz in 64-sample blocks, after a second of
    warm-up. Reports the real-time factor on this one core. N = 8 is the measure;
    N = 0 leaves the display voice, reverb, mixer and chains, to show where the time goes. */
void InstrumentPlaying (benchmark::State& state)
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
} // namespace

BENCHMARK (InstrumentPlaying)->Arg (8)->Arg (0)->Unit (benchmark::kMicrosecond)->MinTime (2.0);
BENCHMARK (InstrumentLoadBuiltInText)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
