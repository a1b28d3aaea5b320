#include "editor/KestroTestAudioProcessorEditor.h"
#include "objects/signal/DoubleScope.h"
#include "processor/KestroTestAudioProcessor.h"
#include "views/DoubleScopeUI.h"
#include "views/ScaledImageCache.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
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

/** The program's editor on the processor, as the standalone window makes it. */
std::unique_ptr<KestroTestAudioProcessorEditor> editorFor (KestroTestAudioProcessor& processor)
{
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
    return std::unique_ptr<KestroTestAudioProcessorEditor> (
        dynamic_cast<KestroTestAudioProcessorEditor*> (processor.createEditorIfNeeded()));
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
    auto processor = std::make_unique<KestroTestAudioProcessor>();
    auto editor = editorFor (*processor);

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

/** A visualiser frame as the window paints it while notes sound: the built-in
    face at 1080 x 720 (the program's first size), its scope ticked by hand with
    the records of two moving traces (sweeps of the patch's "buffersize" samples,
    512 or 1,024 samples a tick, as blocks of 512 at 48 kHz arrive between 16 ms
    ticks), and the area the tick asks for painted as the window paints it:
    cleared, then the editor within it. Arg 0: 0 the editor, 1 the scope's own
    drawing alone (its strokes). Reports the paint's CPU time per frame in ms. */
void ScopeFramePaint (benchmark::State& state)
{
    useScratchHome();
    const juce::ScopedJuceInitialiser_GUI juceInit;
    auto processor = std::make_unique<KestroTestAudioProcessor>();
    auto editor = editorFor (*processor);

    Kestro_doublescope* scope = nullptr;
    for (auto* object : processor->getController().getObjects())
        if (auto* s = dynamic_cast<Kestro_doublescope*> (object); s != nullptr && scope == nullptr)
            scope = s;

    auto* view = editor != nullptr && scope != nullptr ? getScopeView (*scope) : nullptr;
    auto* host = view != nullptr ? view->getHost() : nullptr;

    if (host == nullptr)
    {
        state.SkipWithError ("no visualiser");
        return;
    }

    editor->setSize (1080, 720);
    view->stopAnimationTimer();
    view->setAnimationGate ({});
    view->refreshAttributes(); // the size's attributes, which a message loop would bring
    const bool scopeOnly = state.range (0) == 1;
    juce::Image target (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    int sample = 0, tickCount = 0;
    auto nextFrame = [&]
    {
        const int sweep = std::max (1, view->getBufferSize());
        const auto before = view->getCover();
        const int samples = tickCount++ % 2 == 0 ? 512 : 1024;

        for (int n = 0; n < samples; ++n, ++sample)
        {
            // Two tones with a slowly turning timbre, about as loud as the
            // built-in patch's chord at the scope: rings of about half the radius.
            const double t = sample / 48000.0;
            const float a = (float) (0.1 * std::sin (2.0 * 3.14159265 * 220.0 * t) + 0.05 * std::sin (2.0 * 3.14159265 * 661.3 * t + std::sin (t)));
            const float b = (float) (0.08 * std::sin (2.0 * 3.14159265 * 330.7 * t) + 0.07 * std::sin (2.0 * 3.14159265 * 881.0 * t + std::cos (0.7 * t)));
            view->push ({ a, b, (int32_t) (sample % sweep), 1.0f });
        }

        view->tick();
        return before.getUnion (view->getCover()) + host->getPosition();
    };

    auto paint = [&] (juce::Rectangle<int> area)
    {
        juce::Graphics g (target);
        target.clear (area);
        g.reduceClipRegion (area);

        if (scopeOnly)
        {
            g.setOrigin (host->getPosition());
            host->paintEntireComponent (g, true);
        }
        else
        {
            editor->paintEntireComponent (g, true);
        }
    };

    for (int i = 0; i < 8; ++i)
        paint (nextFrame()); // the first paints decode and resample the face's images

    double cpu = 0.0;

    for (auto _ : state)
    {
        const auto area = nextFrame();
        const double start = threadSeconds();
        paint (area);
        cpu += threadSeconds() - start;
    }

    state.counters["cpu_ms_per_frame"] = 1000.0 * cpu / (double) state.iterations();
    editor.reset();
}
} // namespace

BENCHMARK (ScopeFramePaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (FacePaint)->Args ({ 0, 0 })->Args ({ 1, 0 })->Args ({ 0, 1 })->Args ({ 1, 1 })->Unit (benchmark::kMillisecond)->MinTime (1.0);
