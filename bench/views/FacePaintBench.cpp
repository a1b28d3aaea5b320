#include "editor/KestroTestAudioProcessorEditor.h"
#include "processor/KestroTestAudioProcessor.h"
#include "views/ScaledImageCache.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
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

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

/** Painting the built-in face at 0.4 of its size (1080 x 720), as a window
    repaint does. Arg 0: 0 resamples every image at every paint (JUCE's direct
    drawing), 1 copies the kept renderings. Arg 1: 0 the whole face, 1 the
    scope's area, which a playing visualiser repaints 60 times a second (its
    traces lie still here; only what lies under and over them is measured).
    Reports the paint's CPU time in ms. */
void FacePaint (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
    auto processor = std::make_unique<KestroTestAudioProcessor>();
    std::unique_ptr<KestroTestAudioProcessorEditor> editor (
        dynamic_cast<KestroTestAudioProcessorEditor*> (processor->createEditorIfNeeded()));

    if (editor == nullptr)
    {
        state.SkipWithError ("no editor");
        return;
    }

    editor->setSize (1080, 720);
    ScaledImageCache::setEnabled (state.range (0) == 1);
    const auto area = state.range (1) == 0 ? editor->getLocalBounds() : editor->getScopeBounds();
    juce::Image target (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    auto paint = [&]
    {
        juce::Graphics g (target);
        g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
    };

    paint(); // the first paint decodes and, when kept, resamples
    double cpu = 0.0;

    for (auto _ : state)
    {
        const double start = threadSeconds();
        paint();
        cpu += threadSeconds() - start;
    }

    ScaledImageCache::setEnabled (true);
    state.counters["cpu_ms_per_paint"] = 1000.0 * cpu / (double) state.iterations();
    editor.reset();
}
} // namespace

BENCHMARK (FacePaint)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Unit (benchmark::kMillisecond)->MinTime (1.0);
