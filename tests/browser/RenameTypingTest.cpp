// The rename boxes take what is typed after one click, with real pointer and key
// input on the test's X display: the patch list's menu is chosen from with the
// pointer (its window holds the keyboard focus while it is open), the box is
// clicked once, and the keys go in.
#include "BrowserTestSupport.h"

#include "presets/Identifiers.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include "support/DesktopInput.h" // after the others: Xlib defines None and Bool

#include <X11/keysym.h>

#include <cstdlib>

using namespace kelvane::zbr;

namespace
{
using test::desktopComponents;
using test::pumpUntil;

class RenameTyping : public ::testing::Test, public test::FrameFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        usePresetsOfTheUser();
        addPreset ("Bass One", "Pads");
        addPreset ("Lead", "Keys");
        open();

        frame->setBounds (0, 0, 1200, 800);
        frame->addToDesktop (0);
        frame->setVisible (true);
        frame->toFront (true);
        ASSERT_TRUE (pumpUntil ([this] { return frame->isShowing(); }));
        ASSERT_TRUE (input.ready());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; });
        if (frame != nullptr)
            frame->removeFromDesktop();
    }

    /** Opens the list's menu, then clicks its entry with the pointer. */
    void choose (TransformablePopup& popup, const juce::String& entry)
    {
        const auto before = desktopComponents();
        popup.showPopupMenu ([] (int) {});
        juce::Component* menu = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (menu = test::newDesktopComponent (before)) != nullptr; })) << "no menu opened";
        const auto menuSeenAt = juce::Time::getMillisecondCounter();

        int index = -1;
        for (juce::PopupMenu::MenuItemIterator it (popup.menu); it.next();)
        {
            ++index;
            if (it.getItem().text == entry)
                break;
        }

        juce::Array<juce::Component*> items;
        ASSERT_TRUE (pumpUntil ([&] {
            items = test::shownMenuItems (*menu);
            return items.size() > index;
        }));
        // A menu takes no release within its first 250 ms.
        ASSERT_TRUE (test::clickAt (input, items[index]->getScreenBounds().getCentre(), menuSeenAt + 250));
    }

    /** The newest alert with a text box, once it shows. */
    kelvane::gui::AlertWithTextbox* textboxAlert()
    {
        kelvane::gui::AlertWithTextbox* found = nullptr;
        pumpUntil ([&] {
            for (auto* alert : frame->getAlertManager().getAlerts())
                if (auto* withText = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert); withText != nullptr && withText->isShowing())
                    found = withText;
            return found != nullptr;
        });
        return found;
    }

    /** One click into the box, then the word typed key by key. */
    juce::String clickOnceAndType (kelvane::gui::AlertWithTextbox& alert, const char* word)
    {
        EXPECT_TRUE (test::clickAt (input, alert.textEditor.getScreenBounds().getCentre()));
        for (const char* c = word; *c != 0; ++c)
            input.key ((KeySym) *c);

        pumpUntil ([&] { input.wake(); return alert.textEditor.getText() == word; }, 15000);
        return alert.textEditor.getText();
    }

    test::FakeInput input;
};

TEST_F (RenameTyping, RenamePatchTakesTheKeysAfterOneClick)
{
    auto& list = frame->patchLibrary.patchList;
    list.selectRow (0, false, true);
    choose (list.popup, "Rename Patch");

    auto* alert = textboxAlert();
    ASSERT_NE (alert, nullptr) << "no rename box";
    EXPECT_EQ (alert->title, "RENAME PATCH");
    EXPECT_EQ (clickOnceAndType (*alert, "twinkle"), juce::String ("twinkle"));
}

TEST_F (RenameTyping, RenameCollectionTakesTheKeysAfterOneClick)
{
    auto& list = frame->patchLibrary.collectionList;
    const auto row = list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::ListDataID, "Pads"));
    ASSERT_GT (row, 0);
    list.selectRow (row, false, true);
    choose (list.popup, "Rename");

    auto* alert = textboxAlert();
    ASSERT_NE (alert, nullptr) << "no rename box";
    EXPECT_EQ (alert->title, "RENAME COLLECTION");
    EXPECT_EQ (clickOnceAndType (*alert, "strings"), juce::String ("strings"));
}
} // namespace
