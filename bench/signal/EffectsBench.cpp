/*
 * Measures how many stereo frames per second two effects render, at block sizes of 64 and 512.
 * Both benchmarks hand their inlet settings to renderStereo, which builds one effect and prepares
 * its outlets, parameters and input before the timed loop. Only render and one read of its output
 * are timed.
 */
#include "objects/signal/chorus.h"
#include "objects/signal/mxreverb.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** Feeds a stereo effect a fixed stereo signal and renders it block after block;
    items are stereo frames. */
template <typename Effect>
void renderStereo (benchmark::State& state, std::initializer_list<std::pair<int, float>> settings)
{
    const int n = (int) state.range (0);
    Effect effect (0, nullptr);
    effect.setSampleRate (48000.0f);
    effect.activate();

    for (auto* outlet : effect.getOutlets())
        outlet->buffer = outlet->ownBuffer;

    // Pairs are inlet index and value; they start at inlet 2 because inlets 0 and 1 carry the
    // audio.
    for (const auto& [inlet, value] : settings)
        effect.floatvalue (inlet, &value);

    std::vector<float> left ((size_t) n), right ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        // Repeats every 101 samples within -0.5 to about 0.49: i = 3 gives 111 % 101 = 10, so 10 /
        // 101 - 0.5 is about -0.40.
        left[(size_t) i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;
        right[(size_t) i] = -left[(size_t) i];
    }

    effect.getInlets()[0]->buffer = left.data();
    effect.getInlets()[1]->buffer = right.data();

    for (auto _ : state)
    {
        effect.render (n);
        benchmark::DoNotOptimize (effect.getOutlets()[0]->buffer[0]);
    }

    // A left and right pair counts once: 1,000 iterations of 64 make 64,000 items.
    state.SetItemsProcessed (state.iterations() * n);
}

void chorusFrames (benchmark::State& state)
{
    // full mix, some depth and rate, a moving mode
    renderStereo<KestroVexChorus> (state, { { 2, 100.0f }, { 3, 0.5f }, { 4, 0.8f }, { 5, 3.0f } });
}

void matrixReverbFrames (benchmark::State& state)
{
    renderStereo<KestroMxReverb> (state, { { 2, 10.0f }, { 3, 0.8f }, { 4, 0.7f }, { 5, 0.5f }, { 6, 0.3f },
                                            { 7, 0.4f }, { 8, 1.0f }, { 9, 0.5f } });
}
} // namespace

BENCHMARK (chorusFrames)->Arg (64)->Arg (512);
BENCHMARK (matrixReverbFrames)->Arg (64)->Arg (512);
