/*
 * Times a stereo reverb and an oscillator by calling render directly on buffers the benchmarks
 * own. The oscillator runs twice, first with no signal buffer on its frequency inlet and then with
 * a frequency for each sample, so the two costs can be compared. Setup stays outside the timed
 * loops, and each object lives through all iterations of its run.
 */
#include "objects/signal/SimpleOscillator.h"
#include "objects/signal/reverb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** Points an object's signal outlets at their own blocks, as the renderer's
    first pull does, so render can be called directly. */
void prepareOutlets (SimpleObject& o)
{
    for (auto* outlet : o.getOutlets())
        outlet->buffer = outlet->ownBuffer;
}

// Items are stereo frames, so a block of n counts n although both channels are fed.
void reverbBlock (benchmark::State& state)
{
    const int n = (int) state.range (0);
    freereverb reverb (0, nullptr);
    reverb.setSampleRate (44100.0f);
    reverb.activate();
    prepareOutlets (reverb);

    // Index 9 is left out of these pairs because that inlet takes the right channel's signal
    // below; inlet 0 takes the left.
    const std::pair<int, float> settings[] = { { 1, 0.3f }, { 2, 0.7f }, { 3, 0.4f }, { 4, 40.0f }, { 5, 0.8f },
                                               { 6, 0.3f }, { 7, 0.5f }, { 8, 0.5f }, { 10, 0.01f }, { 11, 0.5f },
                                               { 12, 0.4f } };

    for (const auto& [inlet, value] : settings)
        reverb.floatvalue (inlet, &value);

    std::vector<float> left ((size_t) n), right ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        left[(size_t) i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;
        right[(size_t) i] = -left[(size_t) i];
    }

    reverb.getInlets()[0]->buffer = left.data();
    reverb.getInlets()[9]->buffer = right.data();

    // The inlets hold bare pointers into left and right, so both vectors must stay alive and
    // unresized until the loop ends.
    for (auto _ : state)
    {
        reverb.render (n);
        benchmark::DoNotOptimize (reverb.getOutlets()[0]->buffer[0]);
    }

    state.SetItemsProcessed (state.iterations() * n);
}

// Per sample cost of "osc~": items are samples.
void oscillatorStoredFrequency (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const std::string args[] = { " arg1=\"440" };
    SimpleOscillator osc (1, args);
    prepareOutlets (osc);
    osc.getInlets()[0]->buffer = nullptr; // a number source on the frequency inlet

    for (auto _ : state)
    {
        osc.render (n);
        benchmark::DoNotOptimize (osc.getOutlets()[0]->buffer[0]);
    }

    state.SetItemsProcessed (state.iterations() * n);
}

// The counterpart of oscillatorStoredFrequency: the frequency now comes from a buffer, and no
// argument is passed to the constructor.
void oscillatorSignalFrequency (benchmark::State& state)
{
    const int n = (int) state.range (0);
    SimpleOscillator osc (0, nullptr);
    prepareOutlets (osc);

    std::vector<float> hz ((size_t) n);

    // Climbs from 220 to 409 in steps of 3, then drops back at every 64th sample: a block of 64
    // holds one ramp, a block of 512 holds eight.
    for (int i = 0; i < n; ++i)
        hz[(size_t) i] = 220.0f + (float) (i % 64) * 3.0f;

    osc.getInlets()[0]->buffer = hz.data();

    for (auto _ : state)
    {
        osc.render (n);
        benchmark::DoNotOptimize (osc.getOutlets()[0]->buffer[0]);
    }

    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK (reverbBlock)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK (oscillatorStoredFrequency)->Arg (64)->Arg (512);
BENCHMARK (oscillatorSignalFrequency)->Arg (64)->Arg (512);
