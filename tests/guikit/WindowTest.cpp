// Alerts and menus in a real window on the desktop (the suite runs under xvfb-run).
#include "guikit/AlertManager.h"
#include "guikit/GlobalLookAndFeel.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

namespace
{
// Runs the message loop until the condition holds or time is up, and returns the condition's final
// state. The condition is called many times, and once more at the end, so any side effect in it
// must bear repeating.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // Generous: the wait ends on the condition, and a busy machine can take seconds.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (60000 * test::waitScale);
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        test::pumpMessages();
        // Gives the processor away between rounds, so that the display server and other programs
        // can get on with their work.
        juce::Thread::sleep (2);
    }
    return condition();
}

class InWindow : public ::testing::Test
{
protected:
    InWindow()
    {
        window.setSize (800, 600);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.toFront (true);
        pumpUntil ([this] { return window.isShowing(); });
    }

    // Runs after the test body's locals are gone, so a manager or menu that refers to the window
    // has already been destroyed.
    ~InWindow() override { window.removeFromDesktop(); }

    juce::Component window;
};

TEST_F (InWindow, TextFieldTakesFocusAndTheCallbackReadsTypedText)
{
    kelvane::gui::AlertManager manager (&window);
    juce::String read;
    manager.createAndShowAlertWithTextbox ("Name", "", [&] (kelvane::gui::AlertWithButtons* alert, juce::TextButton*) {
        // The text is read inside the callback, while the alert still exists; after the click the
        // manager holds no alert.
        read = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert)->textEditor.getText();
    }, { "Save" });

    auto* alert = dynamic_cast<kelvane::gui::AlertWithTextbox*> (manager.getAlerts()[0]);
    ASSERT_NE (alert, nullptr);
    ASSERT_TRUE (alert->isShowing());
    // Asked again while waiting: the suite's programs share one display, and a window
    // another test opens may hold its focus.
    pumpUntil ([&] {
        if (! alert->textEditor.hasKeyboardFocus (false))
            alert->textEditor.grabKeyboardFocus();
        return alert->textEditor.hasKeyboardFocus (false);
    });
    EXPECT_TRUE (alert->textEditor.hasKeyboardFocus (false));

    // Keys go straight to the editor, so the typed text does not depend on the display delivering
    // key events.
    for (auto ch : juce::String ("Pad 1"))
        alert->textEditor.keyPressed (juce::KeyPress (ch, 0, ch));

    // JUCE posts the click as a message, so the callback runs in the pump that follows, not in
    // this call.
    alert->buttons[0]->triggerClick();
    test::pumpMessages();
    EXPECT_EQ (read, "Pad 1");
    EXPECT_TRUE (manager.getAlerts().isEmpty());
}

TEST_F (InWindow, PopupMenuOpensAndCloses)
{
    kelvane::gui::GlobalLookAndFeel lf;
    juce::PopupMenu menu;
    menu.setLookAndFeel (&lf);
    menu.addItem (1, "One", true, true);
    menu.addSeparator();
    menu.addItem (2, "Two");

    // Starts at -1 because JUCE reports a menu closed without a choice as 0, which must differ
    // from a callback that has not come yet.
    int result = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&window), [&] (int r) { result = r; });
    pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; });
    auto* shown = juce::ModalComponentManager::getInstance()->getModalComponent (0);
    ASSERT_NE (shown, nullptr);
    // The menu's window has to carry the look set on the menu itself, not the default one.
    EXPECT_EQ (&shown->getLookAndFeel(), &lf);

    // Returns true only if a menu was open. The result arrives later through the message loop,
    // hence the wait for 0.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (pumpUntil ([&] { return result == 0; }));
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
} // namespace
