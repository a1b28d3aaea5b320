// Pixels of the switch and label views painted by their JUCE host, and the
// option menu's pop-up on the desktop.

#include "MessagePump.h"
#include "PatchHarness.h"
#include "ViewSnapshot.h"
#include "engine/SimpleObjectController.h"
#include "support/Sanitizers.h"
#include "views/LabelUI.h"
#include "views/NumberBoxUI.h"
#include "views/OptionMenuUI.h"
#include "views/SwitchUI.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace
{
::testing::AssertionResult isColour (juce::Colour actual, juce::Colour expected)
{
    // Allows 3 steps per channel, enough for small blending and rounding differences. Alpha is not
    // compared.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

// Returns the object's view, initialised, or null if it is of another class, so callers check it
// before use. The pointer is not theirs to delete, and they keep the controller alive while they
// use it.
template <typename View>
View* viewOf (SimpleObject* object)
{
    // Called for its effect, before getView() is read; the result is not needed.
    object->getUI();
    auto* view = dynamic_cast<View*> (object->getView());

    if (view != nullptr)
        view->init();

    return view;
}

TEST (SwitchSnapshot, AtOneFillsItsUpperHalfInTheForeColour)
{
    auto controller = test::loadPatch ({ "+ name=\"switchui\", size_width=\"20\", size_height=\"40\", value=\"1\", "
                                         "colour_fore=\"ff0000\", draw_background=\"0\", draw_frame=\"0\"," });
    auto* view = viewOf<SwitchUI> (controller->getObjects().at (0));
    ASSERT_NE (view, nullptr);
    test::ViewSnapshot snapshot (*view->juceHost(), 20, 40);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "switch-at-one");

    // Image rows count down from the top, so the block of value 1 covers rows 0 to 19. The samples
    // keep clear of the border at row 20, where blending could change the colour.
    for (int y : { 1, 10, 18 })
        EXPECT_TRUE (isColour (test::ViewSnapshot::pixel (image, 10, y), juce::Colours::red)) << "row " << y;

    for (int y : { 22, 30, 38 })
        EXPECT_FALSE (isColour (test::ViewSnapshot::pixel (image, 10, y), juce::Colours::red)) << "row " << y;
}

TEST (LabelSnapshot, TextPixelsLieInsideItsBox)
{
    auto controller = test::loadPatch ({ "+ name=\"label\", size_width=\"80\", size_height=\"24\", text=\"Label\", "
                                         "font_name=\"BarlowSemiCondensed-Regular.ttf\", font_size=\"14\", "
                                         "colour_fore=\"000000\", colour_back=\"ffffff\", draw_background=\"1\"," });
    auto* view = viewOf<LabelUI> (controller->getObjects().at (0));
    ASSERT_NE (view, nullptr);
    test::ViewSnapshot snapshot (*view->juceHost(), 80, 24);
    const auto image = snapshot.take();
    test::ViewSnapshot::save (image, "label");

    // Measured with the host's own surface, so the box follows the font that was really used for
    // the paint.
    const CPoint s = view->juceHost()->surface.getStringSize ("Label");
    // The text starts 4 from the left and 2 above the bottom edge. Each side gets one more pixel
    // for smoothed glyph edges, so the columns begin at 3 and the rows end at 23.
    const int left = 4 - 1, right = (int) std::ceil (4 + s.x) + 1;
    const int bottom = 24 - 2 + 1, top = (int) std::floor (24 - 2 - s.y) - 1;
    int lit = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! isColour (test::ViewSnapshot::pixel (image, x, y), juce::Colours::white))
            {
                ++lit;
                EXPECT_TRUE (x >= left && x <= right && y >= top && y <= bottom) << x << ", " << y;
            }

    // A blank image would pass the loop above without a single check, so some ink is required as
    // well.
    EXPECT_GT (lit, 10);
}

//==============================================================================
/** Pumps the message loop until the condition holds. The bound is generous: the
    wait ends on the condition, and a busy machine can take seconds to show a window. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60) * test::waitScale;

    // The condition is tested before the clock, so one that already holds returns at once without
    // pumping, and one that came true in the last round still counts.
    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= end)
            return false;

        test::pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

// Finds the pop-up by the component name that JUCE gives its menu windows. A window that exists
// but is not showing does not count, which lets the same function tell when the menu has gone.
juce::Component* shownMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int c = desktop.getNumComponents(); --c >= 0;)
        if (auto* w = desktop.getComponent (c); w != nullptr && w->getName() == "menu" && w->isShowing())
            return w;

    return nullptr;
}

// The result of the wait is not needed: after a timeout the pointer still holds the null of the
// last look, and the caller tests that.
juce::Component* openMenuWindow()
{
    juce::Component* window = nullptr;
    pumpUntil ([&window] { return (window = shownMenuWindow()) != nullptr; });
    return window;
}

TEST (OptionMenuUIWindow, ScrollableRightButtonOpensThePopUpInTheHostsLook)
{
    // Menus and editors need a real desktop, so a machine without a display skips the test and
    // does not fail it.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    auto controller = test::loadPatch ({ "+ name=\"optionmenu\", size_width=\"60\", size_height=\"20\", scrollable=\"1\"," });
    auto* view = viewOf<OptionMenuUI> (controller->getObjects().at (0));
    ASSERT_NE (view, nullptr);
    // Components keep only a pointer to their look, so it must outlive its use by the host and the
    // menu. Being a local, it is destroyed before the controller.
    juce::LookAndFeel_V4 look;
    view->juceHost()->setLookAndFeel (&look);

    view->onRightMouseDown ({ 5, 5 }, 2);
    auto* window = openMenuWindow();
    ASSERT_NE (window, nullptr);
    // Compares addresses, because another look of the same class would not prove that the menu
    // took the host's.
    EXPECT_EQ (&window->getLookAndFeel(), &look);

    // Dismissal is not relied on to take effect at once; the menu has to be gone before the look
    // it uses is taken away.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([] { return shownMenuWindow() == nullptr; }));

    view->juceHost()->setLookAndFeel (nullptr);
}

// Puts a number box holding 1.5 into a real desktop window, because its text editor can only take
// the keyboard focus in a window that is showing. gtest builds a new fixture for each test, so an
// edit in one does not reach the next.
struct NumberBoxEditor : ::testing::Test
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";

        view = viewOf<NumberBoxUI> (controller->getObjects().at (0));
        ASSERT_NE (view, nullptr);
        window.setSize (61, 20);
        window.addAndMakeVisible (view->juceHost());
        view->juceHost()->setTopLeftPosition (0, 0);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return window.isShowing(); }));
    }

    // gtest runs this even when SetUp() skipped or failed, and view is then still null. The host
    // is taken out while both it and the window exist, since a JUCE parent does not own its
    // children.
    void TearDown() override
    {
        if (view != nullptr)
            window.removeChildComponent (view->juceHost());
    }

    /** Pumps until the text entry has ended, one way or the other. */
    void pumpUntilEntryEnds()
    {
        // Waits for both signs, as the editor may hide before the pending mark is cleared. The
        // editor must already exist, so openAndType() has to come first.
        EXPECT_TRUE (pumpUntil ([this] { return ! view->editor->isVisible() && ! view->textEntryPending; }));
    }

    // Opens the editor by a double click and replaces its text without ending the entry. It
    // returns void because gtest's ASSERT macros require that.
    void openAndType (const char* text)
    {
        view->onMouseDown ({ 20, 10 }, 2);
        // The editor may appear and take the focus only after some messages have been handled, so
        // it is tested for null on each round.
        ASSERT_TRUE (pumpUntil ([this] { return view->editor != nullptr && view->editor->hasKeyboardFocus (true); }));
        ASSERT_NE (view->editor, nullptr);
        EXPECT_TRUE (view->editor->hasKeyboardFocus (true));
        EXPECT_EQ (view->editor->getText(), "1.500000");
        // false suppresses the change notification, so the text counts as typed but nothing is
        // committed until a key ends the entry.
        view->editor->setText (text, false);
    }

    // Declared before the window, so it is destroyed after it, and the view stays valid until the
    // window has gone.
    std::unique_ptr<SimpleObjectController> controller =
        test::loadPatch ({ "+ name=\"numberbox\", size_width=\"61\", size_height=\"20\", number=\"1.5\"," });
    NumberBoxUI* view = nullptr;
    juce::Component window;
};

TEST_F (NumberBoxEditor, DoubleClickEditsAndReturnCommits)
{
    openAndType ("7.25");
    view->editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpUntilEntryEnds();
    EXPECT_FALSE (view->editor->isVisible());
    EXPECT_FALSE (view->textEntryPending);
    EXPECT_FLOAT_EQ (std::stof (controller->getObjects().at (0)->getAttribute ("number")), 7.25f);
}

// The typed 9 must be dropped: the number is still the 1.5 that the patch loaded.
TEST_F (NumberBoxEditor, EscapeCancels)
{
    openAndType ("9");
    view->editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpUntilEntryEnds();
    EXPECT_FALSE (view->editor->isVisible());
    EXPECT_FALSE (view->textEntryPending);
    EXPECT_FLOAT_EQ (std::stof (controller->getObjects().at (0)->getAttribute ("number")), 1.5f);
}
} // namespace
