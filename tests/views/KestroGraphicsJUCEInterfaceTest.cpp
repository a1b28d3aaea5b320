/*
 * Exercises the JUCE component that hosts a view: how it places itself, hands on mouse events,
 * links parameters to the plug-in host, and answers refresh requests from other threads. The view
 * counts y upwards from the bottom while JUCE counts downwards from the top, so both placement and
 * mouse tests revolve around that flip. ViewModel supplies the attributes, DrawingView counts
 * paints and refreshes, and ViewSnapshot makes the host paint inside a parent of known size. The
 * thread and window tests rely on work being delivered in a fixed order, so they pump messages or
 * flush repaints before they check.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "ViewSnapshot.h"
#include "engine/KFParameter.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
//==============================================================================
struct PlacementCase
{
    const char* uiX;
    const char* uiY;
    int width, height;
    juce::Point<int> placedByPaint, placedByResized;
};

void PrintTo (const PlacementCase& c, std::ostream* os) { *os << "ui_x \"" << c.uiX << "\" ui_y \"" << c.uiY << '"'; }

/** Parent 400 x 400; "ui_y" counts from the parent's bottom edge. */
class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P (Placement, ByPaintAndByResized)
{
    const auto& c = GetParam();

    for (const bool byPaint : { true, false })
    {
        SCOPED_TRACE (byPaint ? "paint" : "resized");
        test::ViewModel model;
        model.setAttribute ("ui_x", c.uiX);
        model.setAttribute ("ui_y", c.uiY);
        test::DrawingView view (model, c.width, c.height);
        test::ViewSnapshot snapshot (view.host(), 400, 400);
        // Starts from a position that no row expects, so a host that did not move cannot pass.
        view.host().setTopLeftPosition (123, 45); // somewhere else

        if (byPaint)
        {
            snapshot.take();
        }
        else
        {
            // JUCE calls resized() only when the size really changes, so the height goes up by one
            // and back. The second call leaves the size the row asks for.
            view.host().setSize (c.width, c.height + 1);
            view.host().setSize (c.width, c.height);
        }

        EXPECT_EQ (view.host().getPosition(), byPaint ? c.placedByPaint : c.placedByResized);
        EXPECT_EQ (view.host().getHeight(), c.height);
    }
}

// The top edge is the parent's height minus "ui_y" minus the view's height: 400 - 20 - 30 = 350.
// With 20.9 the paint gets 349.1 and cuts it to 349, while resized first cuts 20.9 to 20 and gets
// 350. Results are then held inside the parent: 400 - 390 - 30 = -20 becomes 0, and x = 450
// becomes 400 - 30 = 370.
INSTANTIATE_TEST_SUITE_P (Table, Placement, ::testing::Values (
    PlacementCase { "10", "20", 30, 30, { 10, 350 }, { 10, 350 } },
    PlacementCase { "10.9", "20.9", 30, 30, { 10, 349 }, { 10, 350 } }, // paint computes in floats
    PlacementCase { "10", "390", 30, 30, { 10, 0 }, { 10, 0 } },        // above the top: at the top
    PlacementCase { "450", "20", 30, 30, { 370, 350 }, { 370, 350 } },  // past the right edge: against it
    PlacementCase { "-5", "20", 30, 30, { 0, 350 }, { 0, 350 } },
    PlacementCase { "", "5", 30, 30, { 0, 365 }, { 0, 365 } }),         // empty reads as 0
    test::PrintedName());

TEST (Placement, PaintLeavesTheBottomLeftCornerAloneAndResizedPlacesIt)
{
    test::ViewModel model; // "ui_x" and "ui_y" absent: 0
    test::DrawingView view (model, 30, 30);
    test::ViewSnapshot snapshot (view.host(), 400, 400);
    view.host().setTopLeftPosition (123, 45);

    // With both coordinates 0 a paint does not move the host, so a position set from outside
    // survives it.
    snapshot.take();
    EXPECT_EQ (view.host().getPosition(), juce::Point<int> (123, 45));

    // The change of width from 30 to 31 triggers resized(), which does treat 0, 0 as a place: the
    // bottom left corner, at y = 400 - 30 = 370.
    view.host().setSize (31, 30);
    EXPECT_EQ (view.host().getPosition(), juce::Point<int> (0, 370));
}

//==============================================================================
/** Records the hooks the host calls. */
class MouseView final : public KestroGraphics
{
public:
    // Creates the host for this view and sizes it to 50 x 40. The height of 40 is what the
    // expected y values below are measured against.
    explicit MouseView (SimpleObject& m) : KestroGraphics (&m)
    {
        KestroGraphicsJUCEInterface::createFor (*this)->setSize (50, 40);
    }

    void onMouseDown (CPoint p, int n) override { log ("down", p, n); }
    void onMouseUp (CPoint p) override { log ("up", p); }
    void onMouseDragged (CPoint p) override { log ("drag", p); }
    void onMouseEntered() override { log ("enter", {}); }
    void onMouseExited() override { log ("exit", {}); }
    void onMouseMoved (CPoint p) override { log ("move", p); }
    bool onScrollWheel (CPoint d) override { log ("wheel", d); return true; }
    void onRightMouseDown (CPoint p, int n) override { log ("right", p, n); }

    // Hooks without a click count are logged with 0, and enter and exit with an empty point.
    void log (const char* what, CPoint p, int n = 0) { events.push_back ({ what, p, n }); }

    struct Event
    {
        std::string what;
        CPoint p;
        int clicks;
    };
    std::vector<Event> events;
};

// The component is both the target and the originator of the event, so the position is already in
// its own coordinates. The press position and time repeat the current ones, and the event is
// marked as not dragged.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, at, now, clicks, false };
}

// act receives the host and calls one of its JUCE mouse callbacks; the remaining fields describe
// the single event that the view should log.
struct MouseCase
{
    const char* name;
    std::function<void (KestroGraphicsJUCEInterface&)> act;
    const char* expectedHook; // null: the view hears nothing
    CPoint expectedPoint;
    int expectedClicks;
};

void PrintTo (const MouseCase& c, std::ostream* os) { *os << c.name; }

class Mouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P (Mouse, ReachesTheViewInViewCoordinates)
{
    const auto& c = GetParam();
    test::ViewModel model;
    MouseView view (model);
    c.act (*KestroGraphicsJUCEInterface::of (&view));

    // A dropped event must leave the log empty; returning here keeps the checks below from
    // indexing it.
    if (c.expectedHook == nullptr)
    {
        EXPECT_TRUE (view.events.empty());
        return;
    }

    ASSERT_EQ (view.events.size(), 1u);
    EXPECT_EQ (view.events[0].what, c.expectedHook);
    // JUCE positions are floats, so the doubles are narrowed before a comparison that tolerates
    // float rounding.
    EXPECT_FLOAT_EQ ((float) view.events[0].p.x, (float) c.expectedPoint.x);
    EXPECT_FLOAT_EQ ((float) view.events[0].p.y, (float) c.expectedPoint.y);
    EXPECT_EQ (view.events[0].clicks, c.expectedClicks);
}

const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

// A y of 10 in a host 40 high reaches the view as 40 - 10 = 30. A right press is reported with one
// click even when JUCE counted two, and a right drag arrives like any other drag, but a right
// release is not passed on. Wheel movement is scaled by 100, so -0.5 and 0.1 become -50 and 10,
// and it is not flipped.
INSTANTIATE_TEST_SUITE_P (Table, Mouse, ::testing::Values (
    MouseCase { "LeftDown", [] (auto& h) { h.mouseDown (mouseEvent (h, { 5, 10 }, left)); }, "down", { 5, 30 }, 1 },
    MouseCase { "DoubleClick", [] (auto& h) { h.mouseDown (mouseEvent (h, { 5, 10 }, left, 2)); }, "down", { 5, 30 }, 2 },
    MouseCase { "RightDown", [] (auto& h) { h.mouseDown (mouseEvent (h, { 5, 10 }, right, 2)); }, "right", { 5, 30 }, 1 },
    MouseCase { "LeftUp", [] (auto& h) { h.mouseUp (mouseEvent (h, { 1, 40 }, left)); }, "up", { 1, 0 }, 0 },
    MouseCase { "RightUpDropped", [] (auto& h) { h.mouseUp (mouseEvent (h, { 1, 1 }, right)); }, nullptr, {}, 0 },
    MouseCase { "RightDrag", [] (auto& h) { h.mouseDrag (mouseEvent (h, { 2, 4 }, right)); }, "drag", { 2, 36 }, 0 },
    MouseCase { "Move", [] (auto& h) { h.mouseMove (mouseEvent (h, { 0, 0 }, {})); }, "move", { 0, 40 }, 0 },
    MouseCase { "Enter", [] (auto& h) { h.mouseEnter (mouseEvent (h, { 0, 0 }, {})); }, "enter", {}, 0 },
    MouseCase { "Exit", [] (auto& h) { h.mouseExit (mouseEvent (h, { 0, 0 }, {})); }, "exit", {}, 0 },
    MouseCase { "Wheel", [] (auto& h)
                {
                    juce::MouseWheelDetails wheel {};
                    wheel.deltaX = -0.5f;
                    wheel.deltaY = 0.1f;
                    h.mouseWheelMove (mouseEvent (h, { 3, 3 }, {}), wheel);
                },
                "wheel", { -50, 10 }, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** Records what the host parameter hears. */
struct ParameterLog final : juce::AudioProcessorParameter::Listener
{
    // JUCE reports values in the normalised range of 0 to 1, not in the units of the bound
    // parameter.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    std::vector<float> values;
    std::vector<bool> gestures;
};

/** Something for the undo manager to hold. */
struct Step final : juce::UndoableAction
{
    // The undo manager keeps an action only if perform() returns true, so this result is what
    // makes the action count.
    bool perform() override { return true; }
    bool undo() override { return true; }
};

// Binds one of two parameters to a host parameter and an undo manager; the other stays
// unregistered for comparison. The shared pointers live in the fixture, because the host is given
// raw ones. The model is declared before the view that refers to it.
class Gestures : public ::testing::Test
{
protected:
    Gestures()
    {
        hostParameter.addListener (&log);
        view.host().addParameter (bound.get(), &hostParameter, &undo);
    }

    // The log is declared last and so destroyed first; it has to be removed as a listener while
    // the host parameter still exists.
    ~Gestures() override { hostParameter.removeListener (&log); }

    test::ViewModel model;
    test::DrawingView view { model, 20, 20 };
    std::shared_ptr<KFParameter> bound = KFParameter::create ("cutoff", 0.0f, 0.0f, 10.0f, KFParameterType_Float);
    std::shared_ptr<KFParameter> unbound = KFParameter::create ("other", 0.0f, 0.0f, 10.0f, KFParameterType_Float);
    juce::AudioParameterFloat hostParameter { "cutoff", "Cutoff", 0.0f, 1.0f, 0.0f };
    juce::UndoManager undo;
    ParameterLog log;
};

TEST_F (Gestures, BeginValueEndReachTheHostParameterInANewTransaction)
{
    // The undo manager takes ownership of the action. With one action in the current transaction,
    // a new transaction becomes visible as a count of 0.
    undo.perform (new Step());
    ASSERT_EQ (undo.getNumActionsInCurrentTransaction(), 1);

    auto& host = view.host();
    host.beginEdit (bound.get());
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 0);

    // The parameter is set before valueChanged(), which takes its current value and scales it to
    // the range: 2.5 of 0 to 10 gives 0.25.
    bound->setValue (2.5f);
    host.valueChanged (bound.get());
    host.endEdit (bound.get());

    EXPECT_EQ (log.gestures, (std::vector<bool> { true, false }));
    // Read through the base class, because AudioParameterFloat declares its own getValue()
    // private.
    EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter&> (hostParameter).getValue(), 0.25f);
    ASSERT_FALSE (log.values.empty());
    EXPECT_FLOAT_EQ (log.values.back(), 0.25f);
}

TEST_F (Gestures, UnregisteredParametersDoNothing)
{
    undo.perform (new Step());
    auto& host = view.host();
    host.beginEdit (unbound.get());
    host.valueChanged (unbound.get());
    host.endEdit (unbound.get());
    host.beginEdit (nullptr);

    EXPECT_TRUE (log.gestures.empty());
    EXPECT_TRUE (log.values.empty());
    // The action still counts in the current transaction, so beginEdit() opened no new one for an
    // unknown parameter or for null.
    EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), 1);
}

TEST_F (Gestures, AnEmptyRangeSendsZeroNotNaN)
{
    // With minimum and maximum both 3, scaling would compute 0 / 0, which is NaN; the host must
    // receive 0 instead.
    auto flat = KFParameter::create ("flat", 3.0f, 3.0f, 3.0f, KFParameterType_Float);
    flat->setValue (3.0f);
    view.host().addParameter (flat.get(), &hostParameter, &undo);
    // Moves the host parameter away from its initial 0 so that the zero sent below is a real
    // change, and clears the log so that only this one counts.
    hostParameter.setValueNotifyingHost (0.5f);
    log.values.clear();

    view.host().valueChanged (flat.get());

    ASSERT_EQ (log.values.size(), 1u);
    EXPECT_EQ (log.values[0], 0.0f);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (hostParameter).getValue(), 0.0f);
}

//==============================================================================
TEST (Host, TooltipIsReadOnceAtConstruction)
{
    test::ViewModel model;
    model.setAttribute ("tooltip", "Cutoff");
    test::DrawingView view (model, 20, 20);
    // Changing the attribute after the view exists must not reach the tooltip.
    model.setAttribute ("tooltip", "changed");
    EXPECT_EQ (view.host().getTooltip(), "Cutoff");
}

TEST (Host, PaintRefreshesChangedAttributesOnceAndConsumesTheFlag)
{
    test::ViewModel model;
    test::DrawingView view (model, 20, 20);
    test::ViewSnapshot snapshot (view.host(), 100, 100);

    // Setting an attribute raises the model's changed flag. The first paint refreshes the view and
    // lowers the flag, so the second paint draws without another refresh.
    model.setAttribute ("colour_back", "ff0000");
    snapshot.take();
    snapshot.take();
    EXPECT_EQ (view.refreshes, 1);
    EXPECT_FALSE (model.attributesHaveChanged());
    EXPECT_EQ (view.paints, 2);
}

/** Counts the repaints that reach a component: JUCE tells its cached image. */
struct RepaintCounter final : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    // Returning true lets JUCE carry on with the repaint after it has been counted.
    bool invalidateAll() override { ++count; return true; }
    bool invalidate (const juce::Rectangle<int>&) override { ++count; return true; }
    void releaseResources() override {}

    int count = 0;
};

TEST (Host, RequestsFromAnotherThreadCollapseIntoOneRepaintWithoutAllocating)
{
    test::ViewModel model;
    test::DrawingView view (model, 20, 20);
    auto& host = view.host();
    // JUCE passes repaints on only for a visible component, so a hidden host would leave the
    // counter at 0 whatever happened.
    host.setVisible (true);
    auto* counter = new RepaintCounter();
    host.setCachedComponentImage (counter); // owned by the host from here
    // Delivers whatever the set-up has queued, so the count starts from a quiet state.
    test::pumpMessages();
    counter->count = 0;

    std::thread audio ([&]
                       {
                           // Three different requests are made from the other thread. They may
                           // only leave a note for the message thread, and must do so without
                           // allocating, as an audio callback requires.
                           EXPECT_NO_ALLOCATION (host.triggerAsyncUpdate());
                           EXPECT_NO_ALLOCATION (view.requestRefresh());
                           EXPECT_NO_ALLOCATION (view.setHostVisible (false));
                       });
    audio.join();

    EXPECT_EQ (counter->count, 0); // nothing happened on the other thread
    EXPECT_TRUE (host.isVisible());

    test::pumpMessages();
    // One delivery serves both refresh requests with a single repaint and also hides the host. The
    // repaint has to come before the hiding, since an invisible component would not have passed it
    // on.
    EXPECT_EQ (counter->count, 1);
    EXPECT_FALSE (host.isVisible());

    test::pumpMessages();
    EXPECT_EQ (counter->count, 1); // served once

    // Shown again so that the repaint can be counted, with the counter reset because showing may
    // cause one of its own.
    host.setVisible (true);
    counter->count = 0;
    host.triggerAsyncUpdate(); // the message thread acts at once
    EXPECT_EQ (counter->count, 1);
}

//==============================================================================
/** The host as a window of its own: painted through its peer, placed within the monitor. */
TEST (DesktopHost, PaintsThroughItsPeerAndPlacesItselfAsWithoutAWindow)
{
    // Without a display no native window can be opened, so the test is skipped and does not fail.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    test::ViewModel model;
    model.setAttribute ("ui_x", "10");
    model.setAttribute ("ui_y", "20");
    test::DrawingView view (model, 30, 30);
    auto& host = view.host();
    bool hadContext = false;
    // Records whether the surface holds a graphics context during the paint. The check after the
    // paint expects it to be null again, so a view can draw only while a paint is in progress.
    view.draw = [&] (KestroGraphicsJUCE& s)
    {
        hadContext = s.graphics != nullptr;
        s.setFillColor (kOrangeCColor);
        s.drawRect (s.getRect(), kDrawFilled);
    };

    // The peer exists only once the component is on the desktop, so this has to precede getPeer().
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    auto* peer = host.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto monitor = host.getParentMonitorArea();
    // Two size changes make resized() run and end at the intended 30 x 30.
    host.setSize (30, 31);
    host.setSize (30, 30);
    // A window without a parent is measured against its monitor: at a monitor height of 1080 the
    // top edge would lie at 1080 - 20 - 30 = 1030.
    const juce::Point<int> expected (10, monitor.getHeight() - 20 - 30);
    EXPECT_EQ (host.getPosition(), expected);

    view.paints = 0;
    host.repaint();
    // Carries out the queued repaint at once, without waiting for the window system. Further
    // paints may come from the system itself, so the count is checked as at least 1.
    peer->performAnyPendingRepaintsNow();

    EXPECT_GE (view.paints, 1);
    EXPECT_TRUE (hadContext);
    EXPECT_EQ (view.surface().graphics, nullptr);
    EXPECT_EQ (host.getPosition(), expected); // the paint keeps the place

    host.removeFromDesktop();
}
} // namespace
