/*
 * Checks how the common view base turns text attributes into state: sizes, colours, image,
 * visibility, bindings, font and normalised value. Most tests build a view on a plain ViewModel,
 * change an attribute, call refreshAttributes() and read the view's public fields, since a change
 * reaches the view at a refresh. Where a test needs a parameter or listener, the model gets its
 * controller and attributes before the view is built, because the constructor already resolves the
 * names. Drawing is observed by pointing view.drawing at a RecordingGraphics.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "ViewSnapshot.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/KestroUIViewBase.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace
{
/** A view base that counts what reaches its own hooks. */
class CountingView final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;
    // Does not call the base, so downs gains one entry for each press that the base lets through
    // to its hook.
    void mouseDown (CPoint, int n) override { downs.push_back (n); }
    std::vector<int> downs;
};

TEST (KestroUIViewBase, WritesTheDefaultsAndSizesWithSixDecimals)
{
    test::ViewModel model;
    model.setAttribute ("colour_back", "102030");
    KestroUIViewBase view (&model);

    // No refresh is needed for this: the constructor itself fills in what the model lacks.
    EXPECT_EQ (model.getAttribute ("size_width"), "20.000000");
    EXPECT_EQ (model.getAttribute ("size_height"), "20.000000");
    EXPECT_EQ (model.getAttribute ("colour_back"), "102030"); // the object's value wins
    EXPECT_EQ (model.getAttribute ("colour_frame"), "595959");
    EXPECT_EQ (model.getAttribute ("max"), "1");
    EXPECT_EQ (view.backColour, (CColor { 0x10, 0x20, 0x30, 255 }));
    EXPECT_EQ (view.getHost()->getWidth(), 20);
    EXPECT_FALSE (view.resetOnDoubleClick);
}

TEST (KestroUIViewBase, SizesUpToOneBecomeTwentyAndAreWrittenBack)
{
    test::ViewModel model;
    // 40 is above the limit and is kept, so the 20 further down must come from the refresh and not
    // from the starting state.
    model.setAttribute ("size_width", "40");
    KestroUIViewBase view (&model);
    EXPECT_EQ (view.getHost()->getWidth(), 40);

    // The replacement of 0.5 has to show in three places: the view's size, the host component and
    // the attribute in the model.
    model.setAttribute ("size_width", "0.5");
    view.refreshAttributes();
    EXPECT_EQ (view.size.x, 20.0);
    EXPECT_EQ (view.getHost()->getWidth(), 20);
    EXPECT_EQ (model.getFloatAttribute ("size_width"), 20.0f);
}

TEST (KestroUIViewBase, ShortImageNamesAreIgnoredAndMissingOnesRetried)
{
    test::ViewModel model;
    KestroUIViewBase view (&model);
    test::RecordingGraphics g;
    view.drawing = &g;

    model.setAttribute ("image", "a.pn");
    view.refreshAttributes();
    EXPECT_TRUE (g.callsNamed ("loadBitmap").empty());
    EXPECT_EQ (view.bitmap, nullptr);

    // The name of a failed load is not kept in imageName, so the next refresh asks for the same
    // image again.
    model.setAttribute ("image", "missing.png");
    view.refreshAttributes();
    view.refreshAttributes();
    EXPECT_EQ (g.callsNamed ("loadBitmap").size(), 2u); // not embedded: tried at every refresh
    EXPECT_TRUE (view.imageName.empty());

    // An embedded image loads once and is then kept.
    view.drawing = nullptr;
    // With the fake detached, the name leads to a real bitmap whose size can be checked.
    model.setAttribute ("image", "PlusCrossButton-48x48.png");
    view.refreshAttributes();
    ASSERT_NE (view.bitmap, nullptr);
    EXPECT_EQ (view.bitmap->size, (CPoint { 48.0, 96.0 })); // a strip of two 48 x 48 frames
    EXPECT_EQ (view.imageName, "PlusCrossButton-48x48.png");
    // Compares addresses, because a reloaded copy would have the same name and size.
    auto* loaded = view.bitmap.get();
    view.refreshAttributes();
    EXPECT_EQ (view.bitmap.get(), loaded);
}

TEST (KestroUIViewBase, HideFollowsTheAttributeAtEachRefresh)
{
    test::ViewModel model;
    KestroUIViewBase view (&model);
    EXPECT_TRUE (view.getHost()->isVisible());

    model.setAttribute ("hide", "1");
    view.refreshAttributes();
    EXPECT_FALSE (view.getHost()->isVisible());

    model.setAttribute ("hide", "0");
    view.refreshAttributes();
    EXPECT_TRUE (view.getHost()->isVisible());
}

TEST (KestroUIViewBase, DrawsBackgroundFrameAndTheParameterDot)
{
    auto controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain" });
    test::ViewModel model;
    model.setController (controller.get());
    model.setAttribute ("frame_width", "3");
    model.setAttribute ("parameter", "gain");
    KestroUIViewBase view (&model);
    ASSERT_EQ (view.parameter, controller->getDeclaredByName().at ("gain").get());

    test::RecordingGraphics g;
    // This size differs from the model's default of 20 x 20, so the rectangles below show that
    // drawing takes its bounds from the graphics. The frame then loses 1 on each side: 20 - 2 = 18
    // and 10 - 2 = 8.
    g.size = { 20.0, 10.0 };
    view.drawing = &g;
    view.drawRect ({});

    const auto rects = g.callsNamed ("drawRect");
    ASSERT_EQ (rects.size(), 2u);
    EXPECT_EQ (rects[0].numbers, (std::vector<double> { 0, 0, 20, 10, kDrawFilled }));
    EXPECT_EQ (rects[1].numbers, (std::vector<double> { 1, 1, 18, 8, kDrawStroked })); // inset by 3 / 2 = 1
    const auto dots = g.callsNamed ("drawEllipse");
    ASSERT_EQ (dots.size(), 1u);
    // The dot is 3 x 3 and starts 4 before the far edges, at 20 - 4 = 16 and 10 - 4 = 6, which
    // leaves a margin of 1.
    EXPECT_EQ (dots[0].numbers, (std::vector<double> { 16, 6, 3, 3, kDrawFilled }));
}

TEST (KestroUIViewBase, ARenamedParameterDropsTheObjectFromTheOldOne)
{
    auto controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                         "- pan 0.500000 0.000000 1.000000 0 0.500000 Pan",
                                         "+ name=\"knobui\", parameter=\"gain\"," });
    auto* object = controller->getObjects().at (0);
    // getUI() goes first so that there is a view for getView() to return.
    object->getUI();
    auto* view = dynamic_cast<KestroUIViewBase*> (object->getView());
    auto* gain = controller->getDeclaredByName().at ("gain").get();
    view->init();
    ASSERT_EQ (view->parameter, gain);

    object->setAttribute ("parameter", "pan");
    view->refreshAttributes();
    EXPECT_EQ (view->parameter, controller->getDeclaredByName().at ("pan").get());
    // A changed pointer in the view is not enough: the old parameter must also let go of the
    // object.
    EXPECT_EQ (std::count (gain->getParents().begin(), gain->getParents().end(), object), 0);

    // An unknown name unbinds the view instead of leaving it on pan.
    object->setAttribute ("parameter", "nosuch");
    view->refreshAttributes();
    EXPECT_EQ (view->parameter, nullptr);
}

TEST (KestroUIViewBase, BothBindingsDrawTheLearnOverlayTwice)
{
    auto controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                         "l l_mirror 0.000000 0.000000 1.000000 3" });
    test::ViewModel model;
    model.setController (controller.get());
    model.setAttribute ("parameter", "gain");
    model.setAttribute ("listener", "l_mirror");
    model.setAttribute ("draw_background", "0");
    KestroUIViewBase view (&model);
    ASSERT_NE (view.listener, nullptr);

    test::RecordingGraphics g;
    view.drawing = &g;
    view.drawRect ({});
    EXPECT_TRUE (g.callsNamed ("drawString").empty()); // learn mode off

    view.toggleMidiLearn (true);
    g.clear();
    view.drawRect ({});
    const auto strings = g.callsNamed ("drawString");
    // One overlay belongs to the parameter and one to the listener. Both show dashes, as neither
    // has a controller number.
    ASSERT_EQ (strings.size(), 2u);
    EXPECT_EQ (strings[0].text, "--");
    // centred: 20 / 2 - 10 / 2 and 20 / 2 - 12 / 2
    EXPECT_EQ (std::vector<double> (strings[0].numbers.begin(), strings[0].numbers.begin() + 2), (std::vector<double> { 5, 4 }));
    // Each overlay also dims the view with a half transparent grey, so that fill is counted by its
    // colour, apart from other fills of the same draw.
    int dims = 0;
    for (const auto& c : g.callsNamed ("setFillColor"))
        dims += c.numbers == std::vector<double> { 75, 75, 75, 127 } ? 1 : 0;
    EXPECT_EQ (dims, 2);
}

TEST (KestroUIViewBase, MouseRouting)
{
    test::ViewModel model;
    CountingView view (&model);

    view.onRightMouseDown ({ 1, 1 }, 1);
    EXPECT_FALSE (view.pressed);
    EXPECT_TRUE (view.downs.empty());

    view.onMouseDown ({ 3, 4 }, 2); // no reset on double click: an ordinary press
    EXPECT_EQ (view.downs, (std::vector<int> { 2 }));
    EXPECT_TRUE (view.pressed);
    EXPECT_EQ (view.downPoint, (CPoint { 3, 4 }));
    EXPECT_FALSE (view.onScrollWheel ({ 0, 1 }));

    view.onMouseUp ({ 5, 6 });
    EXPECT_FALSE (view.pressed);
    // The release stores its own point although no drag came before it.
    EXPECT_EQ (view.lastPoint, (CPoint { 5, 6 }));

    // From this refresh on a left press no longer reaches the hook, so downs keeps the single
    // entry made above.
    model.setAttribute ("mouseable", "0");
    view.refreshAttributes();
    view.onMouseDown ({ 3, 4 }, 1);
    EXPECT_EQ (view.downs.size(), 1u);
}

TEST (KestroUIViewBase, MidiLearnSelectClearsTheSelectionWhateverTheArgument)
{
    test::ViewModel model;
    KestroUIViewBase view (&model);
    view.setLearnSelected (true);
    // Passing true still deselects; setLearnSelected() is the call that selects.
    view.midiLearnSelect (true);
    EXPECT_FALSE (view.isLearnSelected());
}

// One row of the table: a range and a number as attribute texts, and the number's place in that
// range, (number - min) / (max - min). For 0 between -1 and 1 that is 1 / 2 = 0.5.
struct ValueCase
{
    const char* min;
    const char* max;
    const char* number;
    float normalised;
};

class ViewValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P (ViewValues, Normalise)
{
    test::ViewModel model;
    model.setAttribute ("min", GetParam().min);
    model.setAttribute ("max", GetParam().max);
    model.setAttribute ("number", GetParam().number);
    KestroUIViewBase view (&model);
    EXPECT_FLOAT_EQ (view.getValueNormalised ("number", nullptr), GetParam().normalised);
    // getValue() does not scale: it returns the raw attribute whatever the range is.
    EXPECT_FLOAT_EQ (view.getValue ("number", nullptr), model.getFloatAttribute ("number"));
}

// Test names are built from number, min and max. Names must be unique within a suite, so a new row
// needs a new combination of the three.
INSTANTIATE_TEST_SUITE_P (Table, ViewValues, ::testing::Values (
    ValueCase { "0", "1", "0.25", 0.25f },
    ValueCase { "-1", "1", "0", 0.5f },
    ValueCase { "2", "2", "2", 0.0f }, // an empty range reads as the start, not NaN
    ValueCase { "0", "10", "", 0.0f }),
    [] (const auto& row) { return test::caseName (row.param.number, "from", row.param.min, "to", row.param.max); });

TEST (KestroUIViewBase, TheValueBringsABoundListenerUpToDate)
{
    auto controller = test::loadPatch ({ "l l_mirror 0.000000 0.000000 1.000000 3" });
    test::ViewModel model;
    model.setController (controller.get());
    model.setAttribute ("listener", "l_mirror");
    model.setAttribute ("number", "0.75");
    KestroUIViewBase view (&model);

    // The call reads 0.75 from the attribute and also hands it to the listener, which is why the
    // listener is read second and without a refresh between.
    EXPECT_FLOAT_EQ (view.getValueNormalised ("number", nullptr), 0.75f);
    EXPECT_FLOAT_EQ (view.listener->getValue(), 0.75f);
}
} // namespace

namespace
{
TEST (KestroUIViewBase, InitTakesTheFontFromThePatchVariables)
{
    auto controller = test::loadPatch ({ "& font BarlowSemiCondensed-Regular.ttf", "& font_size 14.7" });
    test::ViewModel model;
    model.setController (controller.get());
    KestroUIViewBase view (&model);
    // The constructor leaves a starting font; the patch variables are read by init(), so the font
    // is checked on both sides of that call.
    EXPECT_EQ (view.font.name, "Arial");
    EXPECT_EQ (view.font.size, 11);

    view.init();
    EXPECT_EQ (view.font.name, "BarlowSemiCondensed-Regular.ttf");
    // 14.7 is cut to 14, not rounded to 15.
    EXPECT_EQ (view.font.size, 14);

    test::ViewModel withoutVariables;
    KestroUIViewBase bare (&withoutVariables);
    // Without a controller there are no variables, yet init() still replaces Arial 11, here with
    // no name and size 0.
    bare.init();
    EXPECT_EQ (bare.font.name, "");
    EXPECT_EQ (bare.font.size, 0);
}
} // namespace
