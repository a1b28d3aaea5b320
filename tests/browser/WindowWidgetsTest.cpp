// Browser widgets in a real window on the desktop (the suite runs under
// xvfb-run): pop-up menus, keyboard focus and mouse events.
#include "browser/AltButton.h"
#include "browser/DraggableButton.h"
#include "browser/ListHeader.h"
#include "browser/LookAndFeel.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Bounded by time, not by a number of tries: a loaded machine is slow to move the focus.
using test::pumpUntil;

// Counts modal components, not menus as such: a pop-up menu is modal while it is open, so the
// count rises above 0. Any other modal component would count too, which is why tests compare with
// 0 and close one menu before opening the next.
int openMenus()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

using test::mouseEventOn;

// Fixture with one real desktop window per test. Widgets are test locals put in through show(), so
// they are destroyed before the window and lf.
class InWindow : public ::testing::Test
{
protected:
    InWindow()
    {
        window.setLookAndFeel (&lf);
        window.setBounds (0, 0, 600, 400);
        // Without a desktop peer isShowing() stays false and no child can take the keyboard focus.
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.toFront (true);
        pumpUntil ([this] { return window.isShowing(); });
    }

    ~InWindow() override
    {
        // Menus close through the message loop, so the destructor pumps until none is left;
        // otherwise one could still be open when its window leaves the desktop.
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return openMenus() == 0; });
        window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    /** Shows a component in the window with the browser look-and-feel applied. */
    void show (juce::Component& component, juce::Rectangle<int> bounds)
    {
        // The window does not own the component. A JUCE component removes itself from its parent
        // when destroyed, so a test may pass a local.
        window.addAndMakeVisible (component);
        component.setBounds (bounds);
        // Plain JUCE widgets such as juce::TextEditor are no GUI_Base and skip this branch. The
        // pointer has to be set before lookAndFeelApplied(), which is called for widgets that
        // react to it.
        if (auto* base = dynamic_cast<GUI_Base*> (&component))
        {
            base->lookAndFeel = &lf;
            base->lookAndFeelApplied();
        }
        // A throwaway GUI_Base carries lf into the recursive call, so components that are not
        // GUI_Base themselves go through it as well.
        GUI_Base applier;
        applier.lookAndFeel = &lf;
        applier.applyLookAndFeelRecursively (&component);
    }

    // Declared before window and therefore destroyed after it: the look-and-feel has to outlive
    // the components using it.
    LookAndFeel lf;
    juce::Component window;
};

TEST_F (InWindow, TheSearchOptionsTickTheLastChoiceAndKeepTheirTicksWhenDismissed)
{
    ListHeader header ("Patch");
    header.showSearchBar = true;
    show (header, { 0, 0, 400, 50 });
    auto& bar = header.searchBar;

    juce::Array<int> chosen;
    bar.onSearchOptionChanged = [&] (int id) { chosen.add (id); };

    // Reads the ticks from the stored menu rather than from the window on screen, so it works
    // whether the menu is open or not.
    const auto ticked = [&]
    {
        juce::StringArray names;
        for (juce::PopupMenu::MenuItemIterator it (bar.optionsMenu.menu); it.next();)
            if (it.getItem().isTicked)
                names.add (it.getItem().text);
        return names;
    };
    const auto open = [&]
    {
        // triggerClick() only posts the click, so the menu appears after some messages have run;
        // the caller must check the returned bool.
        bar.optionsButton.triggerClick();
        return pumpUntil ([] { return openMenus() > 0; });
    };

    // Choose the second item with the keys, as a user may.
    ASSERT_TRUE (open());
    EXPECT_TRUE (ticked().isEmpty());
    auto* menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &lf);
    // Nothing is highlighted at first: one Down reaches the first item, the second Down reaches
    // item 2, and Return chooses it, hence id 2 below.
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([&] { return chosen.size() == 1; }));
    EXPECT_EQ (chosen[0], 2);
    EXPECT_EQ (bar.optionsMenu.tickedItemId, 2);

    ASSERT_TRUE (open());
    EXPECT_EQ (ticked(), juce::StringArray ("Author"));

    // Dismissed: 0 reaches the owner, and the ticks stay for the next showing.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (pumpUntil ([&] { return chosen.size() == 2; }));
    EXPECT_EQ (chosen[1], 0);
    // The id and the tick marks part ways here: tickedItemId takes the 0 of the dismissal, while
    // "Author" stays ticked in the menu.
    EXPECT_EQ (bar.optionsMenu.tickedItemId, 0);

    ASSERT_TRUE (open());
    EXPECT_EQ (ticked(), juce::StringArray ("Author"));
}

// The popup is a member, so deleting this component destroys the popup while its menu is still
// open.
struct PopupOwner final : public juce::Component
{
    TransformablePopup popup;
};

TEST_F (InWindow, AMenuWhoseOwnerOrPopupGoesAwayClosesWithoutCallingBack)
{
    enum class Ending
    {
        ownerHoldingThePopupDeleted,
        popupDeleted,
        ownerDeleted,
        dismissed
    };

    for (const auto ending : { Ending::ownerHoldingThePopupDeleted, Ending::popupDeleted, Ending::ownerDeleted,
                               Ending::dismissed })
    {
        SCOPED_TRACE ((int) ending);
        auto holder = std::make_unique<PopupOwner>();
        auto separateOwner = std::make_unique<juce::Component>();
        auto separatePopup = std::make_unique<TransformablePopup>();
        show (*holder, { 0, 0, 100, 40 });
        show (*separateOwner, { 0, 50, 100, 40 });

        // This reference dangles once the popup is deleted in the first two endings, so only the
        // ownerDeleted branch reads popup again.
        auto& popup = ending == Ending::ownerHoldingThePopupDeleted ? holder->popup : *separatePopup;
        popup.owner = ending == Ending::ownerHoldingThePopupDeleted ? static_cast<juce::Component*> (holder.get())
                                                                    : separateOwner.get();
        popup.menu.addItem (1, "One");

        // The -1 tells "never called" apart from 0, the result of a dismissed menu.
        int calls = 0, result = -1;
        popup.showPopupMenu ([&] (int r) { ++calls; result = r; });
        ASSERT_TRUE (pumpUntil ([] { return openMenus() > 0; }));
        EXPECT_TRUE (popup.isShowingMenu());

        switch (ending)
        {
            case Ending::ownerHoldingThePopupDeleted: holder = nullptr; break;
            case Ending::popupDeleted: separatePopup = nullptr; break;
            case Ending::ownerDeleted:
                separateOwner = nullptr;
                // The popup does not keep its owner alive, and its pointer reads null once the
                // owner is deleted.
                EXPECT_EQ (popup.owner, nullptr);
                break;
            case Ending::dismissed: juce::PopupMenu::dismissAllActiveMenus(); break;
        }

        EXPECT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
        // One more round of messages after the menu has closed lets a late callback arrive;
        // without it, zero calls could just mean the test looked too early.
        test::pumpMessages();

        if (ending == Ending::dismissed)
        {
            EXPECT_EQ (calls, 1);
            EXPECT_EQ (result, 0);
        }
        else
        {
            EXPECT_EQ (calls, 0);
        }
    }
}

TEST_F (InWindow, ARightClickInATextBarOffersNoMenu)
{
    TextBar bar;
    juce::TextEditor plain;
    show (bar, { 0, 0, 300, 60 });
    show (plain, { 0, 100, 300, 60 });

    struct Case
    {
        juce::TextEditor* editor;
        bool menu;
    };
    // The plain editor is the control: it shows that the same event does open a menu, so the
    // missing menu on the TextBar means something.
    for (const auto c : { Case { &bar, false }, Case { &plain, true } })
    {
        SCOPED_TRACE (c.menu);
        c.editor->mouseDown (mouseEventOn (*c.editor, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        test::pumpMessages();
        EXPECT_EQ (openMenus() > 0, c.menu);
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
    }
}

TEST_F (InWindow, ReturnAndEscapeEndEditingWithoutANewLine)
{
    // Counts the focus the bar gives away itself. The suite's programs share one X
    // display, so another test's window can take the input focus at any moment and
    // JUCE hands it back to the bar when it returns: whether the bar holds the focus
    // a moment later proves nothing, the bar's own letting go does.
    struct Bar : TextBar
    {
        void focusLost (FocusChangeType cause) override
        {
            // The bar's own handling runs first. Any cause other than focusChangedDirectly is put
            // down to the display.
            TextBar::focusLost (cause);
            (cause == focusChangedDirectly ? givenAway : takenByTheDisplay) += 1;
        }
        int givenAway = 0, takenByTheDisplay = 0;
    };
    Bar bar;
    show (bar, { 0, 0, 300, 60 });

    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::escapeKey })
    {
        SCOPED_TRACE (key);
        bar.setText ("Pad", false);

        // Tried again only when the display took the focus before the key was handled.
        bool ended = false;
        // An attempt counts when givenAway rises. If only takenByTheDisplay rose, the key proved
        // nothing and is sent again, five times at most.
        for (int attempt = 0; attempt < 5 && ! ended; ++attempt)
        {
            // Asked again while waiting: a window opened later may hold the display's focus.
            ASSERT_TRUE (pumpUntil ([&] {
                if (! bar.hasKeyboardFocus (true))
                    bar.grabKeyboardFocus();
                return bar.hasKeyboardFocus (true);
            }));

            // The counters run on through both keys and all attempts, so each attempt compares
            // with a snapshot taken just before its key.
            const auto givenAway = bar.givenAway, taken = bar.takenByTheDisplay;
            bar.keyPressed (juce::KeyPress (key));
            ASSERT_TRUE (pumpUntil ([&] { return bar.givenAway > givenAway || bar.takenByTheDisplay > taken; }));
            ended = bar.givenAway > givenAway;
        }
        EXPECT_TRUE (ended);
        EXPECT_EQ (bar.getText(), "Pad");
    }
}

TEST_F (InWindow, SaveTurnsIntoQuickSaveWhileCtrlIsHeldAsTheMouseMoves)
{
    AltButton button;
    show (button, { 10, 10, 120, 40 });
    EXPECT_EQ (button.getButtonText(), "Save");

    struct Move
    {
        int mods;
        const char* text;
    };
    // The button is kept between moves, so each row also tests the change from the one before:
    // Ctrl, then nothing, must bring "Save" back. Ctrl counts together with Shift, while Shift or
    // Alt alone does not.
    for (const auto m : { Move { juce::ModifierKeys::ctrlModifier, "Quick Save" }, Move { 0, "Save" },
                          Move { juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, "Quick Save" },
                          Move { juce::ModifierKeys::shiftModifier, "Save" },
                          Move { juce::ModifierKeys::altModifier, "Save" } })
    {
        SCOPED_TRACE (m.mods);
        button.mouseMove (mouseEventOn (button, juce::ModifierKeys (m.mods)));
        EXPECT_EQ (button.getButtonText(), m.text);
        EXPECT_EQ (button.altState, juce::String (m.text) == "Quick Save");
    }

    // Leaving resets it, Ctrl or not.
    button.mouseMove (mouseEventOn (button, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)));
    // Ctrl is still held in the exit event, so the reset must come from leaving and not from the
    // modifiers.
    button.mouseExit (mouseEventOn (button, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier)));
    EXPECT_EQ (button.getButtonText(), "Save");
    EXPECT_FALSE (button.altState);
}

TEST_F (InWindow, ADraggableButtonOffersItsMenuOnARightOrCtrlClick)
{
    DraggableButton button;
    show (button, { 10, 10, 80, 40 });
    button.setRange (0.0, 127.0, 1.0);
    // JUCE opens no window for a menu without items, so the popup needs at least one.
    button.popup.menu.addItem (61, "C4");

    struct Click
    {
        int mods;
        bool menu;
    };
    for (const auto c : { Click { juce::ModifierKeys::leftButtonModifier, false },
                          Click { juce::ModifierKeys::rightButtonModifier, true },
                          Click { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier, true } })
    {
        SCOPED_TRACE (c.mods);
        int result = -1;
        // The handler captures this pass's result by reference and is replaced in each pass,
        // before the next click.
        button.onPopupResult = [&] (int r) { result = r; };
        button.mouseUp (mouseEventOn (button, juce::ModifierKeys (c.mods)));
        test::pumpMessages();
        EXPECT_EQ (openMenus() > 0, c.menu);

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([] { return openMenus() == 0; }));
        test::pumpMessages();
        // A plain click leaves the -1 untouched because no menu ran; the two menu clicks end in a
        // dismissal, which reports 0.
        EXPECT_EQ (result, c.menu ? 0 : -1);
    }
}
} // namespace
