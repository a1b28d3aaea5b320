#include "objects/voice/qm7voice.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <initializer_list>
#include <memory>
#include <utility>

namespace
{
/** A voice outside any patch: no queue, so values apply at once. */
std::unique_ptr<qm7voice> makeBenchVoice()
{
    auto v = std::make_unique<qm7voice> (0, nullptr);
    v->setSampleRate (48000.0f);
    v->seedNoise (1);

    for (auto* outlet : v->getOutlets())
        outlet->buffer = outlet->ownBuffer;

    return v;
}

void send (qm7voice& v, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [inlet, value] : values)
        v.floatvalue (inlet, &value);
}

/** Both oscillators at 440 Hz carrier / 880 Hz modulator, index 4, feedback 0.3,
    LFO 5 Hz with 0.2 noise, both key-tracked limits on; a held note. */
void startBusyVoice (qm7voice& v)
{
    for (int base : { 1, 30 })
    {
        send (v, { { base + 0, 440.0f }, { base + 1, 880.0f }, { base + 2, 1.0f }, { base + 6, 1.0f },
                   { base + 10, 0.3f }, { base + 18, 4.0f }, { base + 21, 0.3f }, { base + 23, 1.0f },
                   { base + 26, 1.0f } });
    }

    send (v, { { 64, 0.5f }, { 67, 5.0f }, { 68, 10.0f }, { 71, 0.2f }, { 62, 100.0f }, { 63, 0.0f } });
    v.render (4096); // past the glides and the attack
}

void reportPerSample (benchmark::State& state, int blockSize)
{
    // an inverted rate of samples * 1e-9 reads as nanoseconds per sample
    const auto samples = (double) state.iterations() * blockSize;
    state.counters["ns_per_voice_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Qm7VoicePlaying (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const juce::ScopedNoDenormals noDenormals; // as the audio processor runs every block
    auto v = makeBenchVoice();
    startBusyVoice (*v);

    for (auto _ : state)
    {
        v->render (blockSize);
        benchmark::DoNotOptimize (v->getOutlets()[0]->buffer[blockSize - 1]);
    }

    reportPerSample (state, blockSize);
}

void Qm7VoiceIdle (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto v = makeBenchVoice();

    for (auto _ : state)
    {
        v->render (blockSize);
        benchmark::DoNotOptimize (v->getOutlets()[0]->buffer[blockSize - 1]);
    }

    reportPerSample (state, blockSize);
}
} // namespace

BENCHMARK (Qm7VoicePlaying)->Arg (64)->Arg (512);
BENCHMARK (Qm7VoiceIdle)->Arg (64)->Arg (512);
