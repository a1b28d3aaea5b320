/*
 * Drives the alert managers through real components and a pumped message loop. Table tests pin the
 * geometry of buttons and alerts; the others follow an alert from its creation above the overlay,
 * through a click or the end of its worker thread, to its removal. Clicks arrive as messages, so a
 * test acts, pumps, and then looks at the manager's list and overlay. Values written by a worker
 * are atomic, while the finish callback uses plain variables because it runs on the message
 * thread.
 */
#include "guikit/AlertManager.h"
#include "guikit/GlobalLookAndFeel.h"
#include "guikit/Lumetra_AlertManager.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>

using kelvane::gui::AlertComponentBase;
using kelvane::gui::AlertManager;
using kelvane::gui::AlertWithButtons;
using kelvane::gui::AlertWithThread;

namespace
{
// Pumps the message loop until the condition holds; the bound only keeps a
// broken build from hanging.
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // Generous: the wait ends on the condition, and a busy machine can take seconds.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (60000 * test::waitScale);
    while (! condition() && juce::Time::getMillisecondCounter() < end)
    {
        test::pumpMessages();
        juce::Thread::sleep (2);
    }
    // Asked once more, so the result is the state at the end even after a timeout; the condition
    // must bear being asked repeatedly.
    return condition();
}

// firstX is where the first button's slot starts; the button itself is inset by a margin on both
// sides.
struct LayoutCase
{
    int buttons;
    int width, height;
    int firstX;
};

class ButtonLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (ButtonLayout, RowStartsWhereTheShareSays)
{
    const auto c = GetParam();
    juce::StringArray texts;
    for (int i = 0; i < c.buttons; ++i)
        texts.add ("B" + juce::String (i));

    AlertWithButtons alert ("t", "m", {}, texts);
    alert.setSize (c.width, c.height);

    // For width 400 the margin is 10 and a slot is 0.175 of the width, 70, so a single button sits
    // at 165 + 10 and is 70 - 20 = 50 wide.
    const auto margin = juce::roundToInt (c.width * 0.025);
    ASSERT_EQ (alert.buttons.size(), c.buttons);
    EXPECT_EQ (alert.buttons[0]->getX(), c.firstX + margin);
    EXPECT_EQ (alert.buttons[0]->getY(), juce::roundToInt (c.height * 0.8));
    EXPECT_EQ (alert.buttons[0]->getHeight(), (int) (c.height * 0.15));
    EXPECT_EQ (alert.buttons[0]->getWidth(), (int) (c.width * 0.175) - 2 * margin);
    for (int i = 0; i < c.buttons; ++i)
        EXPECT_EQ (alert.buttons[i]->getName(), texts[i]);
}

INSTANTIATE_TEST_SUITE_P (Table, ButtonLayout, ::testing::Values (
    // One button: centred, nearest(0.4125 w).
    LayoutCase { 1, 400, 200, 165 },
    LayoutCase { 1, 240, 120, 99 },
    LayoutCase { 2, 400, 200, 130 },
    // Six buttons: the row is wider than the alert and starts left of it.
    LayoutCase { 6, 400, 200, -10 }),
    [] (const auto& row) { return test::caseName (row.param.buttons, "buttons", row.param.width, "by", row.param.height); });

struct BoundsCase
{
    float scale;
    int ownerW, ownerH;
    juce::Rectangle<int> expected;
};

class AlertBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P (AlertBounds, ProductBoundsAreUnscaledAndCentred)
{
    const auto c = GetParam();
    juce::Component owner;
    owner.setSize (c.ownerW, c.ownerH);
    Lumetra_AlertManager manager (&owner);
    manager.scale = c.scale;
    EXPECT_EQ (manager.getAlertBounds(), c.expected);
}

// The owner's size divided by the scale gives the room, and the alert takes 0.6 of its width and
// 0.4 of its height. At scale 2, 800 by 600 becomes 400 by 300, the alert 240 by 120, and its
// corner (400 - 240) / 2 = 80 and (300 - 120) / 2 = 90. The last row shows that fractions are cut
// off: 100 / 1.5 * 0.4 = 26.67 gives 26.
INSTANTIATE_TEST_SUITE_P (Table, AlertBounds, ::testing::Values (
    BoundsCase { 2.0f, 800, 600, { 80, 90, 240, 120 } },
    BoundsCase { 1.0f, 800, 600, { 160, 180, 480, 240 } },
    BoundsCase { 1.5f, 100, 100, { 13, 20, 40, 26 } }),
    [] (const auto& row) { return test::caseName ("scale", row.param.scale, "owner", row.param.ownerW, "by", row.param.ownerH); });

TEST (AlertBounds, KitBoundsAreHalfByAThirdCentred)
{
    juce::Component owner;
    owner.setSize (800, 600);
    AlertManager manager (&owner);
    // The height is 0.35 of 600, which is 210, and (600 - 210) / 2 puts the top at 195.
    EXPECT_EQ (manager.getAlertBounds(), juce::Rectangle<int> (200, 195, 400, 210));
    EXPECT_EQ (manager.getNotificationBounds(), juce::Rectangle<int> (584, 12, 200, 90));
}

class AlertLife : public ::testing::Test
{
protected:
    // The manager is already attached when the owner gets its size, because members are built
    // before this body runs.
    AlertLife() { owner.setSize (800, 600); }

    AlertWithButtons* newest() const
    {
        return dynamic_cast<AlertWithButtons*> (manager.getAlerts().getLast());
    }

    // Declared before the manager, so the manager is destroyed first, while its owner still
    // exists.
    juce::Component owner;
    AlertManager manager { &owner };
};

TEST_F (AlertLife, ClickCallsBackOnceThenTheAlertGoes)
{
    int calls = 0;
    juce::String clicked;
    manager.createAndShowAlertWithButtons ("Delete?", "Really", [&] (AlertWithButtons*, juce::TextButton* b) {
        ++calls;
        clicked = b->getName();
    }, { "Yes", "No" });

    auto* alert = newest();
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->isVisible());
    EXPECT_TRUE (manager.getOverlay().isVisible());
    EXPECT_EQ (alert->getParentComponent(), &owner);
    EXPECT_EQ (alert->getBounds(), manager.getAlertBounds());

    // triggerClick only posts a message; the button acts, and the alert goes, once the loop is
    // pumped.
    alert->buttons[1]->triggerClick();
    test::pumpMessages();

    EXPECT_EQ (calls, 1);
    EXPECT_EQ (clicked, "No");
    EXPECT_TRUE (manager.getAlerts().isEmpty());
    EXPECT_FALSE (manager.getOverlay().isVisible());
    EXPECT_EQ (owner.getNumChildComponents(), 1); // the overlay only
}

TEST_F (AlertLife, TwoAlertsKeepTheOverlayUntilTheLastGoes)
{
    // The callbacks are empty functions: a click must still close the alert.
    manager.createAndShowAlertWithButtons ("First", "", {}, { "OK" });
    manager.createAndShowAlertWithButtons ("Second", "", {}, { "OK" });
    auto* first = manager.getAlerts()[0];
    auto* second = manager.getAlerts()[1];

    // A higher child index is painted in front, so the overlay lies behind both alerts and the
    // newer alert is on top.
    const auto overlayIndex = owner.getIndexOfChildComponent (&manager.getOverlay());
    EXPECT_LT (overlayIndex, owner.getIndexOfChildComponent (first));
    EXPECT_LT (owner.getIndexOfChildComponent (first), owner.getIndexOfChildComponent (second));

    // The newer alert is closed first, to show that the overlay does not go with it while an older
    // one is left.
    dynamic_cast<AlertWithButtons*> (second)->buttons[0]->triggerClick();
    test::pumpMessages();
    ASSERT_EQ (manager.getAlerts().size(), 1);
    EXPECT_EQ (manager.getAlerts()[0], first);
    EXPECT_TRUE (manager.getOverlay().isVisible());

    dynamic_cast<AlertWithButtons*> (first)->buttons[0]->triggerClick();
    test::pumpMessages();
    EXPECT_TRUE (manager.getAlerts().isEmpty());
    EXPECT_FALSE (manager.getOverlay().isVisible());
}

TEST_F (AlertLife, CallbackHidingItsOwnAlertIsHarmless)
{
    int calls = 0;
    manager.createAndShowAlertWithButtons ("t", "m", [&] (AlertWithButtons* alert, juce::TextButton*) {
        alert->setVisible (false);
        // The alert is still alive after hiding: the manager deletes it later.
        ++calls;
        // Writes into the alert itself, which would touch freed memory if hiding had deleted it on
        // the spot.
        alert->title = "still here";
    }, { "OK" });

    newest()->buttons[0]->triggerClick();
    test::pumpMessages();
    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (manager.getAlerts().isEmpty());
}

TEST_F (AlertLife, TextboxAlertHasAnEditorAboveItsButtons)
{
    manager.createAndShowAlertWithTextbox ("Name", "Give a name", {}, { "Save", "Cancel" });
    auto* alert = dynamic_cast<kelvane::gui::AlertWithTextbox*> (newest());
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->textEditor.isVisible());
    EXPECT_EQ (alert->textEditor.getY(), juce::roundToInt (alert->getHeight() * 0.55));
    EXPECT_LT (alert->textEditor.getBottom(), alert->buttons[0]->getY());
}

TEST_F (AlertLife, WorkThatReturnsAtOnceFinishesOnALaterTick)
{
    bool finished = false;
    // Atomic because the work runs on the alert's own thread; finished is written and read on the
    // message thread alone.
    std::atomic<bool> worked { false };
    manager.createAndShowAlertWithThread ("Scanning", [&] (AlertWithThread* a) {
        a->setProgress (1.0);
        worked = true;
    }, [&] {
        // Runs on the message thread while the alert still exists.
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_EQ (manager.getAlerts().size(), 1);
        finished = true;
    });

    auto* alert = dynamic_cast<AlertWithThread*> (manager.getAlerts().getLast());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getThreadName(), "KV_AlertWithThread");
    EXPECT_EQ (alert->stopTimeoutMs, 3000);
    EXPECT_FALSE (finished); // never inside the creator

    ASSERT_TRUE (pumpUntil ([&] { return finished; }));
    EXPECT_TRUE (worked);
    // finished is set while the alert is still listed, so its removal needs a wait of its own.
    ASSERT_TRUE (pumpUntil ([&] { return manager.getAlerts().isEmpty(); }));
    EXPECT_FALSE (manager.getOverlay().isVisible());
}

TEST_F (AlertLife, ProgressReachesTheBarThroughTheTimer)
{
    std::atomic<bool> release { false };
    manager.createAndShowAlertWithThread ("Work", [&] (AlertWithThread* a) {
        // 0.25 is exact in binary, so the comparison with == below can hold.
        a->setProgress (0.25);
        // The work has to stay alive while the bar is looked at. Asking threadShouldExit as well
        // lets the work end on a stop request if release is never set.
        while (! release && ! a->threadShouldExit())
            juce::Thread::sleep (1);
    }, {});

    auto* alert = dynamic_cast<AlertWithThread*> (manager.getAlerts().getLast());
    ASSERT_NE (alert, nullptr);
    // The work's atomic reaches the bar's own value only through the timer.
    EXPECT_TRUE (pumpUntil ([&] { return alert->getShownProgress() == 0.25; }));
    release = true;
    ASSERT_TRUE (pumpUntil ([&] { return manager.getAlerts().isEmpty(); }));
}

TEST_F (AlertLife, StopRequestEndsLongWork)
{
    std::atomic<bool> stopped { false };
    manager.createAndShowAlertWithThread ("Long", [&] (AlertWithThread* a) {
        while (! a->threadShouldExit())
            juce::Thread::sleep (1);
        stopped = true;
    }, {});

    auto* alert = dynamic_cast<AlertWithThread*> (manager.getAlerts().getLast());
    ASSERT_NE (alert, nullptr);
    // This only raises a flag; the work ends because its loop asks for it, and the alert then goes
    // as it does after finished work.
    alert->signalThreadShouldExit();
    ASSERT_TRUE (pumpUntil ([&] { return manager.getAlerts().isEmpty(); }));
    EXPECT_TRUE (stopped);
}

TEST_F (AlertLife, ManagerDestructionEndsRunningWork)
{
    // Outlives the inner scope, since the work writes to it while the local manager is being
    // destroyed.
    std::atomic<bool> stopped { false };
    {
        AlertManager local (&owner);
        local.createAndShowAlertWithThread ("Long", [&] (AlertWithThread* a) {
            while (! a->threadShouldExit())
                juce::Thread::sleep (1);
            stopped = true;
        }, {});
    }
    // Read without pumping or waiting: the destructor must already have let the work run to its
    // end.
    EXPECT_TRUE (stopped);
}

TEST_F (AlertLife, SetOwnerMovesTheOverlayAndRemovesAlerts)
{
    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" });
    manager.setOwner (&owner);
    EXPECT_EQ (manager.getAlerts().size(), 1); // the same owner changes nothing

    // Destroyed before the fixture's manager, which then loses its owner first, the case that the
    // AlertOwner test covers.
    juce::Component other;
    other.setSize (300, 200);
    manager.setOwner (&other);
    EXPECT_TRUE (manager.getAlerts().isEmpty());
    EXPECT_EQ (manager.getOwner(), &other);
    EXPECT_EQ (manager.getOverlay().getParentComponent(), &other);
    EXPECT_FALSE (manager.getOverlay().isVisible());
    EXPECT_EQ (manager.getOverlay().getBounds(), other.getLocalBounds());
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    other.setSize (500, 400);
    EXPECT_EQ (manager.getOverlay().getBounds(), other.getLocalBounds());

    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" });
    EXPECT_EQ (manager.getAlerts()[0]->getParentComponent(), &other);
}

TEST (AlertOwner, OwnerDeletedFirstTakesItsAlertsAlong)
{
    // Held by pointer so that the owner can be deleted while the manager lives on.
    auto owner = std::make_unique<juce::Component>();
    owner->setSize (400, 300);
    AlertManager manager (owner.get());
    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" });

    owner.reset();
    EXPECT_EQ (manager.getOwner(), nullptr);
    EXPECT_TRUE (manager.getAlerts().isEmpty());
    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" }); // nowhere to show: dropped
    EXPECT_TRUE (manager.getAlerts().isEmpty());

    juce::Component next;
    next.setSize (200, 100);
    manager.setOwner (&next);
    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" });
    EXPECT_EQ (manager.getAlerts().size(), 1);
}

TEST (ProductAlerts, VisibleAlertsTakeTheTransform)
{
    juce::Component owner;
    owner.setSize (800, 600);
    Lumetra_AlertManager manager (&owner);
    EXPECT_NE (dynamic_cast<Lumetra_AlertManager::LookAndFeel*> (manager.getLookAndFeel()), nullptr);

    manager.scale = 2.0f;
    manager.transform = juce::AffineTransform::scale (2.0f);
    manager.createAndShowAlertWithButtons ("t", "m", {}, { "OK" });
    auto* alert = manager.getAlerts()[0];
    // Bounds stay unscaled; the doubling transform brings 240 by 120 to the 480 by 240 that the
    // table expects at scale 1.
    EXPECT_EQ (alert->getBounds(), juce::Rectangle<int> (80, 90, 240, 120));
    EXPECT_TRUE (alert->getTransform() == manager.transform);

    manager.transform = juce::AffineTransform::scale (1.5f);
    // Assigning the member changes no alert already shown; this call hands the new transform to
    // them.
    manager.applyTransformToAlerts();
    EXPECT_TRUE (alert->getTransform() == manager.transform);
}

TEST (AlertOverlay, OpacityMapsToAlpha)
{
    kelvane::gui::AlertOverlayComponent overlay;
    overlay.setSize (4, 4);
    // Opacity is limited to the range 0 to 1 and then scaled to 255: 0.5 gives 127.5, rounded to
    // 128.
    for (auto [opacity, alpha] : { std::pair { -1.0f, 0 }, { 0.5f, 128 }, { 2.0f, 255 } })
    {
        overlay.opacity = opacity;
        // Cleared to transparent, so the alpha read back is the overlay's alone.
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, true);
        EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), alpha) << opacity;
    }
}
} // namespace
