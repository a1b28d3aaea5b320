/*
 * Checks the option menu at three levels: the items built from a comma-separated text, the
 * delivery of an item ID to the object, and a real pop-up driven by key presses. The window tests
 * open the pop-up, poll the desktop for its window while pumping messages, press keys, and wait
 * for it to close before they read the object's value. Item IDs count from one and values from
 * zero, so ID 0 is free to mean a dismissed menu.
 */
#include "MessagePump.h"
#include "PatchHarness.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleTextControls.h"
#include "support/Sanitizers.h"
#include "views/juceOptionMenu.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
struct ItemsCase
{
    // Becomes the test's suffix, so GoogleTest accepts letters, digits and underscores but no
    // spaces.
    const char* name;
    const char* items;
    std::vector<std::string> texts;
};

void PrintTo (const ItemsCase& c, std::ostream* os) { *os << c.name; }

class OptionMenuItems : public ::testing::TestWithParam<ItemsCase> {};

TEST_P (OptionMenuItems, NumbersTheItemsFromOne)
{
    const auto menu = juceOptionMenu::makeMenu (GetParam().items);
    std::vector<std::string> texts;
    int expectedId = 1;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.itemID, expectedId++);
        EXPECT_TRUE (item.isEnabled);
        EXPECT_FALSE (item.isTicked);
        texts.push_back (item.text.toStdString());
    }

    EXPECT_EQ (texts, GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P (Table, OptionMenuItems, ::testing::Values (
    ItemsCase { "FiveLevels", "V.LOW,LOW,MEDIUM,HIGH,V.HIGH", { "V.LOW", "LOW", "MEDIUM", "HIGH", "V.HIGH" } },
    ItemsCase { "TwoCommasGiveAnEmptyItem", "a,,b", { "a", "", "b" } },
    ItemsCase { "TrailingCommaAddsNothing", "a,b,", { "a", "b" } },
    ItemsCase { "EmptyTextIsAnEmptyMenu", "", {} }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct OptionMenuObject : ::testing::Test
{
    // Declared before object, which is looked up through it: members are initialised in this
    // order. The patch starts at 3, the value the tests expect when nothing was sent.
    std::unique_ptr<SimpleObjectController> controller =
        test::loadPatch ({ "+ name=\"optionmenu\", options=\"V.LOW,LOW,MEDIUM,HIGH,V.HIGH\", number=\"3\"," });
    SimpleOptionMenu* object = dynamic_cast<SimpleOptionMenu*> (controller->getObjects().at (0));
};

TEST_F (OptionMenuObject, ChoosingAnItemSendsItsIndex)
{
    juceOptionMenu::deliver (object, 2); // "LOW"
    EXPECT_FLOAT_EQ (object->getValue(), 1.0f);
}

TEST_F (OptionMenuObject, ADismissedMenuSendsNothing)
{
    juceOptionMenu::deliver (object, 0);
    EXPECT_FLOAT_EQ (object->getValue(), 3.0f);
}

//==============================================================================
/** The pop-up's window on the desktop, or null. */
juce::Component* menuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    // JUCE names its pop-up menu windows "menu", and the match rests on that name alone.
    for (int c = desktop.getNumComponents(); --c >= 0;)
        if (auto* window = desktop.getComponent (c); window != nullptr && window->getName() == "menu")
            return window;

    return nullptr;
}

/** The open pop-up's window, once it shows, or null. */
juce::Component* openMenu()
{
    // A generous bound: the wait ends once the window shows, and a busy machine can take seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60) * test::waitScale;

    while (std::chrono::steady_clock::now() < end)
    {
        if (auto* window = menuWindow(); window != nullptr && window->isShowing())
            return window;

        // Queued messages run here while the test waits; the sleep keeps the loop from spinning.
        test::pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return nullptr;
}

void press (juce::Component& window, int key)
{
    // Called directly on the window, so the test does not depend on keyboard focus.
    window.keyPressed (juce::KeyPress (key));
    test::pumpMessages();
}

void settle()
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60) * test::waitScale;

    while (menuWindow() != nullptr && std::chrono::steady_clock::now() < end)
    {
        test::pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // Runs what was still queued when the window vanished, so a late result arrives before the
    // value is read. A timeout also ends here without failing the test.
    test::pumpMessages();
}

struct OptionMenuWindow : OptionMenuObject
{
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
    }

    void TearDown() override
    {
        // Runs after a failed assertion too, so a menu left open cannot be found by the next
        // test's openMenu().
        juce::PopupMenu::dismissAllActiveMenus();
        settle();
    }

    // Stands for the host of the object's view, which comes with the view.
    juce::Component guard;
};

TEST_F (OptionMenuWindow, ChoosingTheThirdItemSendsTwo)
{
    juceOptionMenu::popup (nullptr, object, object->getAttribute ("options"), {}, 28, &guard);
    auto* window = openMenu();
    ASSERT_NE (window, nullptr);

    // The first press highlights item 1, so three presses reach MEDIUM: ID 3, index 2.
    for (int i = 0; i < 3; ++i)
        press (*window, juce::KeyPress::downKey);

    press (*window, juce::KeyPress::returnKey);
    settle();
    EXPECT_FLOAT_EQ (object->getValue(), 2.0f);
}

TEST_F (OptionMenuWindow, EscapeClosesItAndTheValueStays)
{
    juceOptionMenu::popup (nullptr, object, object->getAttribute ("options"), {}, 28, &guard);
    auto* window = openMenu();
    ASSERT_NE (window, nullptr);

    press (*window, juce::KeyPress::escapeKey);
    settle();
    EXPECT_EQ (menuWindow(), nullptr);
    EXPECT_FLOAT_EQ (object->getValue(), 3.0f);
}

TEST_F (OptionMenuWindow, AChoiceAfterTheHostIsGoneIsDropped)
{
    auto doomed = std::make_unique<juce::Component>();
    // This menu is tied to its own component instead of the fixture's guard, so that can be
    // destroyed while the object lives on to be read.
    juceOptionMenu::popup (nullptr, object, object->getAttribute ("options"), {}, 28, doomed.get());
    auto* window = openMenu();
    ASSERT_NE (window, nullptr);

    doomed.reset(); // the patch was reloaded while the menu was open
    press (*window, juce::KeyPress::downKey);
    press (*window, juce::KeyPress::returnKey);
    settle();
    EXPECT_FLOAT_EQ (object->getValue(), 3.0f);
}
} // namespace
