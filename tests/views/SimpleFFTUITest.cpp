/*
 * Feeds blocks of 512 samples to a simpleFFT object in a small patch and checks the magnitudes it
 * measures, the signal it passes on and what its view draws. Inlet 2 and the attributes set the
 * object up, setSignal and render push a block through, and the magnitudes are read back
 * afterwards. The view tests call getUI before they use the view, and refreshAttributes before
 * they check or draw its settings. Drawing goes to a recorder for positions or to an image for
 * pixels, and a counter of repaints shows when the view asks for a frame.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "RepaintCounter.h"
#include "ViewSnapshot.h"
#include "views/SimpleFFTUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Whole cycles fill the block exactly, so the tone falls on one harmonic and leaves the others
// near zero. With n = 512 and cycles = 4, a period is 128 samples and the first peak sits at t =
// 32.
std::vector<float> sine (int n, int cycles, float amplitude)
{
    std::vector<float> v ((size_t) n);
    for (int t = 0; t < n; ++t)
        v[(size_t) t] = amplitude * (float) std::sin (2.0 * 3.141592653589793 * cycles * t / n);
    return v;
}

// The cast gives null when the target is of another type, and the tests use the result unchecked,
// so pass only patches built with simpleFFT.
simpleFFT* fftOf (test::Patch& p) { return dynamic_cast<simpleFFT*> (p->target()); }
} // namespace

TEST (SimpleFFT, PartialsFromInlet2)
{
    struct Case { float value; int partials; const char* text; };
    // The float is scaled by 100 and held to at most 100. Zero becomes 1, and a negative value
    // keeps its sign, so -0.5 gives -50.
    const Case cases[] = { { 0.5f, 50, "50" }, { 0.0f, 1, "1" }, { 3.0f, 100, "100" }, { -0.5f, -50, "-50" } };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("simpleFFT");
        ASSERT_TRUE (p->ok()) << p->error();
        p->sendFloat (2, c.value);
        EXPECT_EQ (fftOf (p)->getPartials(), c.partials);
        // The count is also written back as attribute text, without decimals.
        EXPECT_EQ (p->target()->getAttribute ("partials"), c.text);
    }
}

// A sine of j + 1 cycles per block shows as harmonic j at about its amplitude.
TEST (SimpleFFT, SineGivesItsAmplitude)
{
    struct Case { int harmonic; float amplitude; };
    // 0 and 99 are the ends of the hundred harmonics; 99 needs 100 cycles in the block, or 5.12
    // samples a cycle.
    const Case cases[] = { { 0, 0.5f }, { 3, 0.8f }, { 99, 0.25f } };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("simpleFFT");
        const auto in = sine (512, c.harmonic + 1, c.amplitude);
        p->setSignal (0, in);
        p->render (512);
        EXPECT_NEAR (fftOf (p)->magnitude (c.harmonic), c.amplitude, 0.01f) << c.harmonic;
        // A harmonic seven further on must stay silent. The modulo keeps the index below 100, so
        // 99 is paired with 6.
        EXPECT_NEAR (fftOf (p)->magnitude ((c.harmonic + 7) % 100), 0.0f, 0.01f);
        EXPECT_EQ (p->output (0), in); // the signal passes unchanged
    }
}

TEST (SimpleFFT, SilenceDecaysAndNegativePartialsStopTheAnalysis)
{
    auto p = test::patchWithObject ("simpleFFT", { { "decay", "0.25" } });
    p->setSignal (0, sine (512, 2, 1.0f));
    p->render (512);
    // Later checks compare with this measured start, so the small error of the analysis does not
    // count against their tight tolerance.
    const float start = fftOf (p)->magnitude (1);
    ASSERT_NEAR (start, 1.0f, 0.01f);

    p->setSignal (0, std::vector<float> (512, 0.0f));
    p->render (512);
    // One silent block takes off the decay's share: 1.0 x (1 - 0.25) = 0.75.
    EXPECT_NEAR (fftOf (p)->magnitude (1), start * 0.75f, 1e-5);

    // The count becomes -50. Had the next block been analysed, its 0.3 sine would move the
    // magnitude away from 0.75.
    p->sendFloat (2, -0.5f);
    const auto in = sine (512, 2, 0.3f);
    p->setSignal (0, in);
    p->render (512);
    EXPECT_NEAR (fftOf (p)->magnitude (1), start * 0.75f, 1e-5); // kept, not analysed
    EXPECT_EQ (p->output (0), in);
}

// Harmonic 0 spans the whole block: 44,100 / 512, about 86.1 Hz.
TEST (SimpleFFT, HarmonicZeroIsTheBlockFrequency)
{
    auto p = test::patchWithObject ("simpleFFT");
    std::vector<float> in (512);
    // One cycle per block again, but built from a frequency: 86.1328125 x 512 / 44100 is exactly
    // 1.
    for (int t = 0; t < 512; ++t)
        in[(size_t) t] = (float) std::sin (2.0 * 3.141592653589793 * 86.1328125 * t / 44100.0);
    p->setSignal (0, in);
    p->render (512);
    EXPECT_NEAR (fftOf (p)->magnitude (0), 1.0f, 0.01f);
}

TEST (SimpleFFT, RenderDoesNotAllocate)
{
    auto p = test::patchWithObject ("simpleFFT");
    // The view is built and one block rendered before counting starts, which leaves the
    // allocations of setting up out of the count.
    p->target()->getUI();
    p->setSignal (0, sine (512, 5, 0.5f));
    p->render (512);
    EXPECT_EQ (test::allocationsOnAudioThread ([&] { for (int b = 0; b < 4; ++b) p->target()->render (512); }), 0);
}

// An attribute change reaches the view's refresh and the object's next block alike.
TEST (SimpleFFT, PowerChangeReachesRender)
{
    auto p = test::patchWithObject ("simpleFFT", { { "size_width", "100" }, { "size_height", "40" } });
    p->target()->getUI();
    p->target()->setAttribute ("power", "2");
    dynamic_cast<simpleFFTUI*> (p->target()->getView())->refreshAttributes();
    p->setSignal (0, sine (512, 1, 0.5f));
    p->render (512);
    // The amplitude is raised to the power: 0.5 squared is 0.25.
    EXPECT_NEAR (fftOf (p)->magnitude (0), 0.25f, 0.01f);
}

TEST (SimpleFFTView, BarsAtTheirSteps)
{
    auto p = test::patchWithObject ("simpleFFT", { { "size_width", "104" }, { "size_height", "40" }, { "draw_background", "0" },
                                                   { "draw_frame", "0" } });
    p->target()->getUI();
    auto* view = dynamic_cast<simpleFFTUI*> (p->target()->getView());
    test::RecordingGraphics g;
    view->drawing = &g;
    g.size = { 104.0, 40.0 };
    p->sendFloat (2, 0.1f); // 10 partials
    view->refreshAttributes();
    p->setSignal (0, sine (512, 4, 1.0f)); // harmonic 3 at magnitude 1
    p->render (512);
    // Drops what was recorded so far, so the lines found below belong to this one drawing.
    g.clear();
    view->drawRect ({});

    // Each bar: a move to its foot, a line to its top.
    std::vector<std::vector<double>> lines;
    // Written as i + 1 < size because size - 1 would wrap round to a huge number on an empty
    // recording.
    for (size_t i = 0; i + 1 < g.calls.size(); ++i)
        if (g.calls[i].name == "moveTo" && g.calls[i + 1].name == "lineTo")
            lines.push_back ({ g.calls[i].numbers[0], g.calls[i].numbers[1], g.calls[i + 1].numbers[0], g.calls[i + 1].numbers[1] });

    ASSERT_EQ (lines.size(), 10u);
    // Four of the 104 pixels are margin, which leaves a step of 10 and puts bar 3 at x = 32.
    const double step = (104.0 - 4.0) / 10.0;
    EXPECT_NEAR (lines[3][0], 3 * step + 2.0, 1e-9);
    EXPECT_NEAR (lines[3][3], 40.0, 0.5); // full height
    // The silent neighbour's line ends at its foot: y grows upwards, so 40 is the top of the view.
    EXPECT_NEAR (lines[2][3], 0.0, 0.5);
}

TEST (SimpleFFTView, ScanTimeClamps)
{
    struct Case { const char* scan; int rows; };
    // The rows follow the reciprocal of the scan time, held to 1 to 100: 1 / 0.1 gives 10, 1 /
    // 0.001 is cut to 100 and 1 / 2 is raised to 1.
    const Case cases[] = { { "0.001", 100 }, { "2", 1 }, { "0.1", 10 } };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("simpleFFT", { { "scan_time", c.scan }, { "partials", "10" } });
        p->target()->getUI();
        auto* view = dynamic_cast<simpleFFTUI*> (p->target()->getView());
        view->refreshAttributes();
        EXPECT_EQ (view->rows, c.rows) << c.scan;
        EXPECT_EQ (view->count, 10);
    }
}

// One magnitude of 1 draws a full-height bar at x = k * step + 2 in pixels too.
TEST (SimpleFFTSnapshot, FullHeightBar)
{
    auto p = test::patchWithObject ("simpleFFT", { { "size_width", "104" }, { "size_height", "40" }, { "colour_back", "ffffff" },
                                                   { "colour_fore", "000000" }, { "draw_background", "1" }, { "draw_frame", "0" } });
    p->target()->getUI();
    auto* view = dynamic_cast<simpleFFTUI*> (p->target()->getView());
    view->init();
    p->sendFloat (2, 0.1f);
    view->refreshAttributes();
    p->setSignal (0, sine (512, 4, 1.0f));
    p->render (512);

    test::ViewSnapshot snapshot (*view->juceHost(), 104, 40);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "spectrum-bar");

    const int x = 3 * 10 + 2;
    for (int row = 1; row < 39; ++row)
    {
        // Two white columns add up to 2.0, so a sum below 1.9 shows ink however the line is shared
        // between columns 31 and 32.
        const auto bar = test::ViewSnapshot::pixel (image, x, row).getBrightness()
                         + test::ViewSnapshot::pixel (image, x - 1, row).getBrightness();
        EXPECT_LT (bar, 1.9f) << row; // dark in the bar's column (antialiased over two)
        // Column 50 lies between the bars at 42 and 52, so it keeps the white background.
        EXPECT_GT (test::ViewSnapshot::pixel (image, 50, row).getBrightness(), 0.95f) << row;
    }
}

// Silence decays to zero and then asks for no frames; the rolling history keeps
// asking, one frame at a time, until every row has caught up with the newest.
TEST (SimpleFFTView, SilenceStopsRequestingRepaintsOnceTheDrawingHasSettled)
{
    for (const char* style : { "0", "1", "2" })
    {
        SCOPED_TRACE (std::string ("draw_style ") + style);
        auto p = test::patchWithObject ("simpleFFT", { { "size_width", "104" }, { "size_height", "40" }, { "decay", "0.5" },
                                                       { "draw_style", style }, { "scan_time", "0.1" } });
        p->target()->getUI();
        auto* view = dynamic_cast<simpleFFTUI*> (p->target()->getView());
        test::RecordingGraphics g;
        view->drawing = &g;
        g.size = { 104.0, 40.0 };
        p->sendFloat (2, 0.1f); // 10 partials
        view->refreshAttributes();
        auto& counter = test::countRepaints (*view->getHost());

        // One block, then the frame it asked for (a request made while painting
        // is answered by the next block's frame).
        int answered = counter.repaints;
        auto asksForAFrame = [&] (float amplitude)
        {
            p->setSignal (0, sine (512, 4, amplitude));
            p->render (512);
            const bool asked = counter.repaints > answered;
            if (asked)
            {
                // Taken before drawing, so a request made inside drawRect still counts as new at
                // the next block.
                answered = counter.repaints;
                g.clear();
                view->drawRect ({});
            }
            return asked;
        };

        EXPECT_TRUE (asksForAFrame (1.0f));

        int settling = 0;
        // The loop ends at the first block without a request; the limit of 500 turns a view that
        // never settles into a failure instead of a hang.
        while (settling < 500 && asksForAFrame (0.0f))
            ++settling;

        EXPECT_LT (settling, 500) << "silence never settles";

        // One quiet block could be a gap between requests, so twenty in a row are needed to show
        // that the view has settled.
        for (int k = 0; k < 20; ++k)
            EXPECT_FALSE (asksForAFrame (0.0f)) << k;

        EXPECT_TRUE (asksForAFrame (1.0f)) << "sound again asks for no frame";
    }
}
