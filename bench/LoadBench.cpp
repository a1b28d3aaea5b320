/*
 * Builds patches as lists of text lines, then measures how long a controller takes to load them
 * and how fast it renders them. Two generators write the lines, and both cases follow the same
 * path: construct a controller, prepare it, load the lines, then process blocks into two stack
 * buffers. The load case times everything up to the end of loading by hand, while the render case
 * leaves loading outside its measured loop.
 */
#include "engine/SimpleObjectController.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
// Also the length of the output arrays below, so no process call may ask for more frames than
// this.
constexpr int kBlock = 64;

/** 1,000 message objects ("+" 1) and 1,000 signal objects ("*~" 1), unconnected. */
std::vector<std::string> messageAndSignalLines()
{
    std::vector<std::string> lines { "! canvas_colour=\"141414\", kestro_version=\"1\"," };

    for (int k = 0; k < 1000; ++k)
        lines.push_back ("+ arg1=\"1\", name=\"+\",");

    for (int k = 0; k < 1000; ++k)
        lines.push_back ("+ arg1=\"1\", name=\"*~\",");

    return lines;
}

/** Two-operator chains ("osc~" → "*~" → "+~" → "osc~" → "*~") summed by "join~" into
    "dac~": 400 chains are 2,002 objects, every outlet a signal. */
std::vector<std::string> signalChainLines (int chains = 400)
{
    std::vector<std::string> lines { "! canvas_colour=\"141414\", kestro_version=\"1\",",
                                     "+ arg1=\"" + std::to_string (chains) + "\", name=\"join~\",", "+ name=\"dac~\"," };
    // Gathered apart so that they land after all the object lines, whose positions they refer to.
    std::vector<std::string> connections;

    for (int k = 0; k < chains; ++k)
    {
        // Objects are numbered from 0 in line order, the "!" line not counted: "join~" is 0,
        // "dac~" is 1, and each chain takes the next five. Chain 1 therefore holds 7 to 11, is
        // wired 7 to 8 up to 10 to 11, and ends in inlet 1 of object 0.
        const int first = 2 + 5 * k;
        const float carrier = 110.0f + (float) k;
        lines.push_back ("+ arg1=\"" + std::to_string (carrier * 1.5f) + "\", name=\"osc~\",");
        lines.push_back ("+ arg1=\"100\", name=\"*~\",");
        lines.push_back ("+ arg1=\"" + std::to_string (carrier) + "\", name=\"+~\",");
        lines.push_back ("+ name=\"osc~\",");
        // 0.015625 is 1/64, so the weights of 64 chains add up to 1; those of 400 add up to 6.25.
        lines.push_back ("+ arg1=\"0.015625\", name=\"*~\",");

        for (int s = 0; s < 4; ++s)
            connections.push_back ("> " + std::to_string (first + s) + " 0 " + std::to_string (first + s + 1) + " 0");

        connections.push_back ("> " + std::to_string (first + 4) + " 0 0 " + std::to_string (k));
    }

    connections.push_back ("> 0 0 1 0");
    lines.insert (lines.end(), connections.begin(), connections.end());
    return lines;
}

/** Resident memory of this process in bytes (0 where /proc is missing). */
double residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    // The first two fields of statm count pages, total size and then resident size; the result
    // below takes a page as 4,096 bytes.
    double pages = 0.0, resident = 0.0;

    if (! (statm >> pages >> resident))
        return 0.0;

    return resident * 4096.0;
}

/** Loading 2,000 objects into a prepared controller (arg 0: half message, half signal
    objects; arg 1: all-signal chains) and rendering one block, so the blocks the render
    writes count. Reports the resident memory the first load added. */
void LoadTwoThousandObjects (benchmark::State& state)
{
    const auto lines = state.range (0) == 0 ? messageAndSignalLines() : signalChainLines();
    std::array<float, kBlock> left {}, right {};
    float* outputs[] = { left.data(), right.data() };
    double firstGrowth = -1.0;

    for (auto _ : state)
    {
        const double before = residentBytes();
        const auto start = std::chrono::steady_clock::now();
        auto controller = std::make_unique<SimpleObjectController>();
        controller->prepare (kRate, kBlock);
        controller->loadPatchLines (lines);
        // Taken before the block is rendered, so rendering adds to the memory figure but not to
        // the load time.
        const auto end = std::chrono::steady_clock::now();
        controller->process (kBlock, outputs, 2);

        // Only the first load is kept, because later ones can reuse memory that the destroyed
        // controllers gave back. The negative start value marks it as not yet measured.
        if (firstGrowth < 0.0)
            firstGrowth = residentBytes() - before;

        state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        benchmark::DoNotOptimize (controller.get());
    }

    // Counts object lines only, leaving out "!" and ">" lines: 2,000 for arg 0 and 2,002 for arg
    // 1.
    state.counters["objects"] = (double) std::count_if (lines.begin(), lines.end(), [] (const std::string& l) { return l[0] == '+'; });
    state.counters["first_load_resident_MB"] = firstGrowth / (1024.0 * 1024.0);
}
/** Rendering the chains of the comparison with Pure Data (bench/peer), 48 kHz in blocks
    of 64; items are chain-samples. */
void RenderFmChains (benchmark::State& state)
{
    const int chains = (int) state.range (0);
    const auto lines = signalChainLines (chains);
    std::array<float, kBlock> left {}, right {};
    float* outputs[] = { left.data(), right.data() };
    auto controller = std::make_unique<SimpleObjectController>();
    controller->prepare (kRate, kBlock);
    controller->loadPatchLines (lines);

    // Four blocks go by unmeasured, which keeps any first-render work out of the figures.
    for (int k = 0; k < 4; ++k)
        controller->process (kBlock, outputs, 2);

    for (auto _ : state)
    {
        controller->process (kBlock, outputs, 2);
        benchmark::DoNotOptimize (left[0]);
    }

    state.SetItemsProcessed (state.iterations() * kBlock * chains);
    state.counters["ns_per_chain_sample"] = benchmark::Counter ((double) state.iterations() * kBlock * chains,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["batched_calls"] = (double) controller->renderOrderBatches();
}
} // namespace

BENCHMARK (RenderFmChains)->Arg (64);
// Manual time makes the benchmark use the interval set in each iteration, so tearing down the
// controller is not counted.
BENCHMARK (LoadTwoThousandObjects)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10);
