/*
 * Checks the "numberboxsig" object, which passes a signal through or holds a number as a constant
 * signal, together with the view that shows and edits its value. Blocks are rendered through a
 * patch, and the tests then compare the output samples with the text the view would draw. Drags
 * and wheel turns go the other way, from the view into the object's value. A null inlet buffer
 * makes the object fall back on the last number, whereas an unconnected inlet counts as a signal
 * of zeros.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "views/NumberBoxSigUI.h"

#include "RepaintCounter.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Box
{
    // The view is fetched after getUI and given the fake before refreshAttributes runs. The width
    // of 70 puts the border between the two drag halves at x 35.
    explicit Box (Attributes extra = {})
    {
        extra.push_back ({ "size_width", "70" });
        extra.push_back ({ "size_height", "20" });
        p = test::patchWithObject ("numberboxsig", extra);
        p->target()->getUI();
        view = dynamic_cast<Kestro_numberboxsigUI*> (p->target()->getView());
        view->drawing = &g;
        g.size = { 70.0, 20.0 };
        view->refreshAttributes();
    }

    Kestro_numberboxsig* object() { return dynamic_cast<Kestro_numberboxsig*> (p->target()); }

    test::Patch p;
    Kestro_numberboxsigUI* view = nullptr;
    test::RecordingGraphics g;
};
} // namespace

TEST (NumberBoxSig, UnconnectedOutputsZerosAndShowsThem)
{
    Box b;
    EXPECT_EQ (b.p->target()->getDescription(), "turn numbers into signal and display");
    EXPECT_EQ (b.p->target()->getInlets()[0]->description, "inlet (signal, or float)");
    const float v = 0.7f;
    // The 0.7 must not survive: the block rendered next replaces it with zero, both in the output
    // and in the text.
    b.p->target()->floatvalue (0, &v);
    b.p->render (64);

    for (float s : b.p->output (0))
        EXPECT_EQ (s, 0.0f);
    EXPECT_EQ (b.view->valueText(), "0.000000");
}

TEST (NumberBoxSig, SignalPassesThrough)
{
    Box b;
    std::vector<float> in (64);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.01f * (float) i + 0.5f;
    b.p->setSignal (0, in);
    b.p->render (64);
    EXPECT_EQ (b.p->output (0), in);
    // The ramp runs from 0.5 to 1.13, so this text shows that the first sample of the block is
    // displayed, not the last or the peak.
    EXPECT_EQ (b.view->valueText(), "0.500000");
}

// Fed by a number outlet the inlet has no block: the last number is held.
TEST (NumberBoxSig, NumberGivesAConstantSignal)
{
    Box b;
    b.p->render (64);
    const float v = 0.25f;
    b.p->target()->floatvalue (0, &v);
    b.p->target()->getInlets()[0]->buffer = nullptr;
    // Renders the object directly, leaving out the patch's own render, with the inlet's block just
    // taken away.
    b.p->target()->render (64);

    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (b.p->target()->getOutlets()[0]->buffer[i], 0.25f);
    EXPECT_EQ (b.view->valueText(), "0.250000");
}

TEST (NumberBoxSig, IntegerModeTruncates)
{
    Box b (Attributes { { "integer", "1" } });
    const float v = 2.7f;
    b.p->target()->floatvalue (0, &v);
    EXPECT_EQ (b.view->valueText(), "2");
    b.view->drawRect ({});
    bool drew = false;
    for (const auto& c : b.g.calls)
        drew = drew || (c.name == "drawString" && c.text == "2");
    EXPECT_TRUE (drew);
}

// Each drag rises by 10 units. On the left that adds 10 x 0.01 = 0.1 to 1.0, on the right 10 x
// 0.0001 = 0.001, and in integer mode the right half adds 2.
TEST (NumberBoxSig, DragsOnEitherHalf)
{
    struct Case { double x; const char* integer; float expected; };
    const Case cases[] = {
        { 10.0, "0", 1.1f },   // left half: 0.01 per unit
        { 60.0, "0", 1.001f }, // right half: 0.0001 per unit
        { 60.0, "1", 3.0f },   // integer mode: the sensitivity per unit
    };

    for (const auto& c : cases)
    {
        // A new box for each case keeps one drag from becoming the start of the next.
        Box b (Attributes { { "number", "1.0" }, { "integer", c.integer } });
        b.view->mouseDown ({ c.x, 5.0 }, 1);
        b.view->mouseDragged ({ c.x, 15.0 });
        EXPECT_NEAR (b.object()->getValue(), c.expected, 1e-5) << c.x << " " << c.integer;
    }
}

// The first double click leaves startValue at 0, so it does not begin a drag. The second one is
// handled as a press and stores the current 1.0.
TEST (NumberBoxSig, FirstDoubleClickOnlyMarksAnEdit)
{
    Box b (Attributes { { "number", "1.0" } });
    b.view->mouseDown ({ 10.0, 5.0 }, 2);
    EXPECT_TRUE (b.view->editPending);
    EXPECT_EQ (b.view->startValue, 0.0f);
    b.view->mouseDown ({ 10.0, 5.0 }, 2);
    EXPECT_EQ (b.view->startValue, 1.0f);
}

TEST (NumberBoxSig, WheelOnlyWhenScrollable)
{
    Box still;
    EXPECT_FALSE (still.view->scrollWheel ({ 0.0, 10.0 }));

    Box b (Attributes { { "number", "1.0" }, { "scrollable", "1" } });
    EXPECT_TRUE (b.view->scrollWheel ({ 0.0, 10.0 }));
    // A positive wheel movement lowers the value: 10 units take 0.05 off 1.0.
    EXPECT_NEAR (b.object()->getValue(), 0.95f, 1e-6);
}

// The number is repainted when it changes, not at every block of a steady signal.
TEST (NumberBoxSig, ASteadySignalIsRepaintedOnce)
{
    Box b;
    auto* host = b.view->getHost();
    auto* counter = &test::countRepaints (*host);

    // The steps build on each other, since repaints depends on the level the step before left
    // behind. The first step repeats the 0.25 already shown and expects none; the move to 0.5
    // expects one for three blocks.
    struct Step
    {
        float level;
        int blocks, repaints;
    };

    // The first level: one repaint when shown, none for the blocks after it.
    b.p->setSignal (0, std::vector<float> (64, 0.25f));
    b.p->render (64);
    const Step steps[] = { { 0.25f, 4, 0 }, { 0.5f, 3, 1 }, { 0.5f, 4, 0 }, { -1.0f, 1, 1 } };

    for (const auto& step : steps)
    {
        // Read before the signal is set, so a repaint caused by setting it would count as well.
        const int before = counter->repaints;
        b.p->setSignal (0, std::vector<float> (64, step.level));

        for (int k = 0; k < step.blocks; ++k)
            b.p->render (64);

        EXPECT_EQ (counter->repaints - before, step.repaints) << step.level;
    }

    EXPECT_EQ (b.view->valueText(), "-1.000000");
}
