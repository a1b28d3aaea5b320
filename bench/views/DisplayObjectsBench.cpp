/*
 * Times render for three objects that analyse or display signals, in blocks of 512 samples. Each
 * benchmark connects its own input buffers and then calls render directly. Only the first builds a
 * view; the double scope has none here, so its benchmark empties the ring itself between blocks.
 */
#include "views/ScopeUI.h"
#include "views/ViewRegistry.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace
{
// One 512-sample block of "scope" with its view built, capturing every sample
// of 2,000-sample sweeps; the argument is the scope type (0 line, 1 circle).
void scopeBlock (benchmark::State& state)
{
    // Declared before the scope so that it is destroyed after it: JUCE's GUI must outlast the
    // view.
    juce::ScopedJuceInitialiser_GUI gui;
    const int n = 512;
    const std::string args[] = { "" };
    Kestro_scope scope (0, args);
    scope.setSampleRate (44100.0f);
    scope.setAttribute ("size_width", "200");
    scope.setAttribute ("size_height", "200");
    scope.setAttribute ("scope_type", std::to_string (state.range (0)));

    for (auto* outlet : scope.getOutlets())
        outlet->buffer = outlet->ownBuffer;

    std::vector<float> input ((size_t) n), trigger ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;

    scope.getInlets()[0]->buffer = input.data();
    scope.getInlets()[6]->buffer = trigger.data();
    const float length = 2000.0f;
    // At 512 samples a block, a sweep of 2,000 takes nearly four blocks, so sweeps end at varying
    // places within a block.
    scope.floatvalue (2, &length);
    // The order matters: the next line uses getView's result at once, so the view must exist by
    // then, and the size and type attributes are set before it refreshes.
    lumetra::viewHostFor (scope);
    dynamic_cast<Kestro_scopeUI*> (scope.getView())->refreshAttributes();

    for (auto _ : state)
    {
        scope.render (n);
        benchmark::DoNotOptimize (scope.getOutlets()[0]->buffer[0]);
    }

    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK (scopeBlock)->Arg (0)->Arg (1);

#include "views/SimpleFFTUI.h"

namespace
{
// One 512-sample block of "simpleFFT" analysing 100 partials.
void simpleFFTBlock (benchmark::State& state)
{
    const int n = 512;
    const std::string args[] = { "" };
    simpleFFT fft (0, args);
    fft.setSampleRate (44100.0f);

    for (auto* outlet : fft.getOutlets())
        outlet->buffer = outlet->ownBuffer;

    std::vector<float> input ((size_t) n);
    for (int i = 0; i < n; ++i)
        input[(size_t) i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;
    fft.getInlets()[0]->buffer = input.data();

    for (auto _ : state)
    {
        fft.render (n);
        // Reads a result of the analysis rather than an outlet sample, so the compiler has to keep
        // that value.
        benchmark::DoNotOptimize (fft.magnitude (0));
    }

    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK (simpleFFTBlock);

#include "objects/signal/DoubleScope.h"
#include "views/DoubleScopeUI.h"

namespace
{
// One 512-sample block of "2xscope" pushing every captured pair into the ring
// its view drains; the ring is drained after each block as the view's timer would.
void doubleScopeBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const int n = 512;
    const std::string args[] = { "" };
    Kestro_doublescope scope (0, args);
    scope.setSampleRate (44100.0f);

    for (auto* outlet : scope.getOutlets())
        outlet->buffer = outlet->ownBuffer;

    std::vector<float> a ((size_t) n), b ((size_t) n), trigger ((size_t) n, 0.0f);
    for (int i = 0; i < n; ++i)
    {
        a[(size_t) i] = (float) ((i * 37) % 101) / 101.0f - 0.5f;
        b[(size_t) i] = -a[(size_t) i];
    }

    // The two traces enter at inlets 0 and 10, while inlet 6 gets a trigger signal that stays at
    // zero.
    scope.getInlets()[0]->buffer = a.data();
    scope.getInlets()[10]->buffer = b.data();
    scope.getInlets()[6]->buffer = trigger.data();
    const float ms = 40.0f;
    scope.floatvalue (1, &ms);
    Kestro_doublescopeUI::SampleInfo record;

    for (auto _ : state)
    {
        scope.render (n);
        // The drain is kept out of the measured time, yet it must run after each block so that the
        // next render does not meet records left from the last one.
        state.PauseTiming();
        // Pops until the ring reports nothing left; the records are overwritten in turn and not
        // used.
        while (scope.pop (record)) {}
        state.ResumeTiming();
    }

    // An item is one pair of samples, a and b, so each iteration adds 512.
    state.SetItemsProcessed (state.iterations() * n);
}
} // namespace

BENCHMARK (doubleScopeBlock);
