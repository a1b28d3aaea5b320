/*
 * Drives the scope object through a patch harness: a test sends floats to numbered inlets, feeds
 * one block of signal into inlet 0, renders it, then reads back the capture, the outlets, or the
 * view's points, repaints and pixels. Tests that need the view call getUI() before getView(), and
 * refreshAttributes() once the attributes or the sweep length are set, since the points are laid
 * out from them. Signals are a rising count or a constant, so expected values follow by
 * arithmetic. Each case builds its own patch, so no capture, ramp or mode carries over to the
 * next.
 */
#include "PatchHarness.h"
#include "AllocationGuard.h"
#include "RecordingGraphics.h"
#include "RepaintCounter.h"
#include "ViewSnapshot.h"
#include "views/ScopeUI.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Counts from 1, not 0, so a captured value names the sample it came from (19 is the nineteenth)
// and a 0 can only mean that nothing was written there.
std::vector<float> rising (int n)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = (float) (i + 1);
    return v;
}

// The cast gives null for any other object, so the patch must have been built with "scope" before
// the result is used.
Kestro_scope* scopeOf (test::Patch& p) { return dynamic_cast<Kestro_scope*> (p->target()); }
} // namespace

TEST (Scope, PortsAndDescription)
{
    auto p = test::patchWithObject ("scope");
    ASSERT_TRUE (p->ok()) << p->error();
    auto* s = p->target();
    EXPECT_EQ (s->getDescription(), "displays signals in time domain");
    // The tests below address ports by number, so an inlet added or moved here shifts the meaning
    // of every sendFloat and sendBang after it.
    ASSERT_EQ (s->getInlets().size(), 10u);
    ASSERT_EQ (s->getOutlets().size(), 2u);
    EXPECT_EQ (s->getInlets()[2]->description, "buffer samples (alt to buff size)(max samples 65536)");
    EXPECT_EQ (s->getOutlets()[1]->description, "mousedown clicked");
    EXPECT_EQ (s->getAttribute ("ramp-in-time"), "300");
}

// A sweep writes indices 0 up to the first integer >= the length; then, with
// the trigger unconnected, one sample is skipped before the next sweep.
TEST (Scope, SweepCapture)
{
    struct Case { float length; float threshold; int blockSize; int index; float expected; };
    // A threshold of 0 lets sweeps run without waiting for a rise. The signal already starts at 1,
    // above both 0.5 and -0.5, so it crosses neither and the capture stays 0. In the third case
    // the block ends on the very sample that completes the sweep: sample 101 lands at index 100,
    // which a capture of only 100 samples would leave empty.
    const Case cases[] = {
        { 8.0f, 0.0f, 20, 8, 19.0f },     // second sweep: samples 11..19 at 0..8
        { 8.0f, 0.0f, 20, 0, 11.0f },     // sample 10 was skipped between sweeps
        { 100.0f, 0.0f, 101, 100, 101.0f }, // length 100 captures 101 samples
        { 8.0f, 0.5f, 20, 0, 0.0f },      // no rise through 0.5: nothing captured
        { 8.0f, -0.5f, 20, 3, 0.0f },
    };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("scope");
        p->sendFloat (2, c.length);
        p->sendFloat (3, c.threshold);
        p->setSignal (0, rising (c.blockSize));
        p->render (c.blockSize);
        EXPECT_FLOAT_EQ (scopeOf (p)->captured (c.index), c.expected) << c.length << " " << c.threshold << " @" << c.index;

        for (float v : p->output (0))
            ASSERT_EQ (v, 0.0f); // scope mode never passes the input
    }
}

TEST (Scope, SweepLengthFromInlets)
{
    struct Case { int inlet; float value; float length; const char* text; };
    // Inlet 2 takes samples, inlet 1 milliseconds at 44.1 samples each, so 10 becomes 441. Both
    // stop at 76800: 100000 on inlet 1 would otherwise be 4410000 samples. Inlet 2 also raises 3
    // to the floor of 8. The attribute must show the limited length, not the value sent.
    const Case cases[] = {
        { 2, 100000.0f, 76800.0f, "76800.000000" },
        { 2, 3.0f, 8.0f, "8.000000" },
        { 1, 10.0f, 441.0f, "441.000000" },
        { 1, 100000.0f, 76800.0f, "76800.000000" },
    };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("scope");
        p->sendFloat (c.inlet, c.value);
        EXPECT_FLOAT_EQ (scopeOf (p)->getSweepLength(), c.length);
        EXPECT_EQ (p->target()->getAttribute ("buffersize"), c.text);
    }
}

TEST (Scope, SamplerRecordsOnceThenPlaysOnce)
{
    auto p = test::patchWithObject ("scope");
    // Switches to sampler mode before anything reaches inlet 3, which takes the trigger threshold
    // in scope mode but the transport here: 2 writes, 1 plays.
    p->sendFloat (5, 1.0f);
    p->sendFloat (2, 8.0f);
    p->sendFloat (3, 2.0f); // write
    p->setSignal (0, rising (16));
    p->render (16);

    // The block is twice the length of 8, so samples 9 to 16 would overwrite these values if
    // recording started over.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (scopeOf (p)->captured (i), (float) (i + 1));
    for (float v : p->output (0))
        EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (scopeOf (p)->getThreshold(), 0.0f);

    // The input is now 9, a value the recording does not hold: hearing it would mean that the
    // input was passed through or recorded again. Eight recorded samples followed by eight zeros
    // show that playback does not loop.
    p->setSignal (0, std::vector<float> (16, 9.0f));
    p->sendFloat (3, 1.0f); // play
    p->render (16);
    const auto& out = p->output (0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ (out[(size_t) i], i < 8 ? (float) (i + 1) : 0.0f) << i;
}

TEST (Scope, ClickSendsOneBang)
{
    auto p = test::patchWithObject ("scope");
    p->target()->getUI();
    auto* view = dynamic_cast<Kestro_scopeUI*> (p->target()->getView());
    ASSERT_NE (view, nullptr);
    view->mouseDown ({ 3.0, 4.0 }, 1);
    EXPECT_EQ (p->count (1), 1);
    EXPECT_EQ (view->downPoint, (CPoint { 3.0, 4.0 }));
}

TEST (Scope, PointCountFollowsPeakMode)
{
    struct Case { const char* type; const char* buffer; int count; };
    // Type 1 reduces to peaks when there are more samples than pixels: 1000 samples over 100
    // pixels give 100 x 2 = 200 points. With 50 samples there is nothing to reduce, so each keeps
    // its point, as type 0 does at any of these lengths.
    const Case cases[] = {
        { "1", "1000", 200 }, // 10 samples per pixel: two points per pixel
        { "0", "1000", 1000 },
        { "1", "50", 50 },
        { "1", "0", 1 }, // a size of 0 counts as 1
    };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("scope", { { "size_width", "100" }, { "size_height", "40" },
                                                   { "scope_type", c.type }, { "buffersize", c.buffer } });
        p->target()->getUI();
        auto* view = dynamic_cast<Kestro_scopeUI*> (p->target()->getView());
        view->refreshAttributes();
        EXPECT_EQ (view->getPointCount(), c.count) << c.type << " " << c.buffer;
    }
}

TEST (Scope, LineTypePlacesConstantAtItsHeight)
{
    auto p = test::patchWithObject ("scope", { { "size_width", "100" }, { "size_height", "40" } });
    p->target()->getUI();
    auto* view = dynamic_cast<Kestro_scopeUI*> (p->target()->getView());
    // The length goes in before the refresh, so the view lays out 100 points for its 100 pixels,
    // one sample each.
    p->sendFloat (2, 100.0f);
    view->refreshAttributes();
    p->setSignal (0, std::vector<float> (256, 0.5f));
    p->render (256);

    for (int i = 0; i < 100; ++i)
    {
        // The middle of a 40 high view is 20 and full scale reaches 20 further, so 0.5 lands at 20
        // + 0.5 x 20 = 30.
        EXPECT_DOUBLE_EQ (view->point (i).y, 30.0) << i;
        EXPECT_DOUBLE_EQ (view->point (i).x, (double) i) << i;
    }
}

// Sweeps longer than the view's points are captured without touching points beyond them.
TEST (Scope, LongSweepsStayInsideThePoints)
{
    auto p = test::patchWithObject ("scope", { { "size_width", "100" }, { "size_height", "40" }, { "scope_type", "1" } });
    p->target()->getUI();
    p->sendFloat (2, 76800.0f);
    dynamic_cast<Kestro_scopeUI*> (p->target()->getView())->refreshAttributes();
    p->setSignal (0, std::vector<float> (4096, 0.25f));

    // Twenty blocks make 81920 samples, more than the 76801 of one full sweep, so the last index
    // read below has been written.
    for (int b = 0; b < 20; ++b)
        p->render (4096);

    EXPECT_FLOAT_EQ (scopeOf (p)->captured (76799), 0.25f);
}

TEST (Scope, RampInRestartsTheRamp)
{
    auto p = test::patchWithObject ("scope");
    p->target()->getUI();
    p->sendFloat (2, 8.0f);
    p->setSignal (0, std::vector<float> (64, 0.1f));
    p->render (64);
    EXPECT_GT (scopeOf (p)->getRampPosition(), 0.0f);
    // No block is rendered after the bang, so the position must return to 0 on the message itself.
    p->sendBang (7);
    EXPECT_EQ (scopeOf (p)->getRampPosition(), 0.0f);
}

TEST (Scope, RampTableShape)
{
    auto p = test::patchWithObject ("scope");
    auto* s = scopeOf (p);
    // The default ramp-in-time of 300 ms at 44.1 samples each gives 13230 entries.
    ASSERT_EQ (s->getRampLength(), 13230);
    EXPECT_FLOAT_EQ (s->rampAt (0), 0.0f);
    // Halfway the ramp overshoots its final level, so its values must not be assumed to stay
    // within 0 and 1.
    EXPECT_NEAR (s->rampAt (13230 / 2), 1.147f, 0.01f);
    // An index past the end of the table reads as the settled level of 1.
    EXPECT_FLOAT_EQ (s->rampAt (20000), 1.0f);
}

TEST (Scope, RenderDoesNotAllocate)
{
    struct Case { const char* type; float display; float transport; };
    const Case cases[] = { { "0", 0.0f, 0.0f }, { "1", 0.0f, 0.0f }, { "1", 0.0f, 0.0f }, { "3", 0.0f, 0.0f }, { "1", 1.0f, 2.0f } };

    for (const auto& c : cases)
    {
        auto p = test::patchWithObject ("scope", { { "size_width", "100" }, { "size_height", "40" }, { "scope_type", c.type } });
        p->target()->getUI();
        p->sendFloat (2, 2000.0f);
        dynamic_cast<Kestro_scopeUI*> (p->target()->getView())->refreshAttributes();
        p->sendFloat (5, c.display);
        p->sendFloat (3, c.transport);
        p->setSignal (0, std::vector<float> (512, 0.3f));
        // Rendered outside the count, so that anything set up once by the first block is not held
        // against the steady state.
        p->render (512);
        // Calls the object directly, leaving the harness's own work out of the count. The 4096
        // samples exceed the length of 2000, so sweeps end and restart, and the recording of the
        // last case finishes, while allocations are being counted.
        EXPECT_EQ (test::allocationsOnAudioThread ([&] { for (int b = 0; b < 8; ++b) p->target()->render (512); }), 0) << c.type;
    }
}

// A 100 x 40 line display fed a constant 0.5 draws at view y 30 (component row
// 10): the wide fore-colour stroke covers rows 8 to 11, the thin frame-colour
// stroke on top of it rows 9 and 10.
TEST (ScopeSnapshot, LineTraceAtItsHeight)
{
    auto p = test::patchWithObject ("scope", { { "size_width", "100" }, { "size_height", "40" }, { "colour_back", "ffffff" },
                                               { "colour_fore", "ff0000" }, { "colour_frame", "0000ff" },
                                               { "frame_width", "1" }, { "draw_frame", "0" }, { "draw_background", "1" } });
    p->target()->getUI();
    auto* view = dynamic_cast<Kestro_scopeUI*> (p->target()->getView());
    view->init();
    view->refreshAttributes();
    p->sendFloat (2, 100.0f);
    view->refreshAttributes();
    p->setSignal (0, std::vector<float> (256, 0.5f));
    p->render (256);

    test::ViewSnapshot snapshot (*view->juceHost(), 100, 40);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "scope-line");

    const auto rows = test::ViewSnapshot::litRows (image, juce::Colours::white);
    EXPECT_EQ (rows, (std::vector<int> { 8, 9, 10, 11 }));
    // Low blue tells the stroke from the white background, whose red is just as high.
    const auto red = test::ViewSnapshot::pixel (image, 50, 8);
    EXPECT_GT (red.getRed(), 200);
    EXPECT_LT (red.getBlue(), 60);
    // Rows 8 and 11 are the outer edges of the wide stroke; equal red means that it is centred on
    // the trace.
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 50, 11).getRed(), red.getRed());
    for (int row : { 9, 10 })
        EXPECT_GT (test::ViewSnapshot::pixel (image, 50, row).getBlue(), 60) << row;
}

// A scope fed a steady signal asks for frames only while its points and trails
// still move (the fade-in, the trails catching up, the smoothing settling), then
// for none until the sound changes.
TEST (ScopeView, ASteadySignalStopsRequestingRepaints)
{
    struct Case
    {
        const char* type;
        const char* width;
        float length;
    };
    const Case cases[] = {
        { "0", "100", 50.0f },  // line
        { "1", "100", 50.0f },  // circle with trails
        { "1", "10", 100.0f },  // circle of peaks (ten samples a pixel)
        { "2", "100", 50.0f },  // circle straight from the capture
        { "3", "100", 50.0f },  // smoothed outline
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("type ") + c.type + ", width " + c.width);
        auto p = test::patchWithObject ("scope", { { "scope_type", c.type }, { "size_width", c.width }, { "size_height", "40" } });
        p->target()->getUI();
        auto* view = dynamic_cast<Kestro_scopeUI*> (p->target()->getView());
        ASSERT_NE (view, nullptr);
        p->sendFloat (2, c.length);
        view->refreshAttributes();
        // Installed after the set-up, whose own repaints would otherwise count as movement.
        auto& counter = test::countRepaints (*view->getHost());

        // Each block spans more than one repaint interval.
        auto repaintsOfBlock = [&] (float value)
        {
            p->setSignal (0, std::vector<float> (1000, value));
            const int before = counter.repaints;
            p->render (1000);
            return counter.repaints - before;
        };

        int moving = 0;
        // Runs until the first block that asks for no repaint. The cap turns a view that never
        // settles into a failure instead of an endless loop.
        while (moving < 200 && repaintsOfBlock (0.25f) > 0)
            ++moving;

        EXPECT_GT (moving, 0);
        EXPECT_LT (moving, 200) << "a steady signal never settles";

        // One quiet block could be a pause between two movements; twenty in a row show that the
        // view has come to rest.
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ (repaintsOfBlock (0.25f), 0) << k;

        EXPECT_GT (repaintsOfBlock (-0.5f), 0) << "a changed sound asks for no frame";
    }
}
