// What the X server shows of the browser once a pop-up menu over it has closed:
// the browser's own pixels, not the menu's. The menu is chosen from with real
// pointer input on the test's display (no compositor: the server keeps no copy
// of a covered window, so what the closed menu leaves is for the window to
// paint again).
#include "BrowserTestSupport.h"

#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include "support/DesktopInput.h" // after the others: Xlib defines None and Bool

#include <X11/Xutil.h>

#include <cstdlib>

using namespace kelvane::zbr;

namespace
{
using test::desktopComponents;
using test::pumpUntil;

/** The pixels the server holds for an area of the window, read on a connection of
    the test's own; an invalid image when they cannot be read. */
juce::Image serverPixels (juce::Component& window, juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return {};
    }

    juce::Image image;
    if (auto* pixels = XGetImage (display, (Window) peer->getNativeHandle(), area.getX(), area.getY(),
                                  (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
    {
        image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto p = XGetPixel (pixels, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                      (juce::uint8) (p & 0xff)));
            }
        XDestroyImage (pixels);
    }
    XCloseDisplay (display);
    return image;
}

/** How many pixels of the two pictures differ by more than a step of rounding. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
                || std::abs (p.getBlue() - q.getBlue()) > 2)
                ++differing;
        }
    return differing;
}

class ExposedArea : public ::testing::Test, public test::FrameFixture
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        for (const auto* name : { "Aria", "Bolt", "Calm", "Deep", "Echo", "Flux" })
            addPreset (name, "Pads");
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

    test::FakeInput input;
};

TEST_F (ExposedArea, TheBrowserIsDrawnAgainWhereAClosedMenuLay)
{
    struct Case
    {
        const char* what;
        TransformablePopup& popup;
        int entry;
    };
    auto& library = frame->patchLibrary;
    const Case cases[] { { "the sort menu, a new order", library.sortPopup, 1 },
                         { "the sort menu, the same order again", library.sortPopup, 1 },
                         { "the search options", library.patchHeader.searchBar.optionsMenu, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = desktopComponents();
        c.popup.showPopupMenu ([] (int) {});
        // JUCE deletes the menu's window once it has closed: the pointer knows when.
        juce::Component::SafePointer<juce::Component> menu;
        ASSERT_TRUE (pumpUntil ([&] { return (menu = test::newDesktopComponent (before)) != nullptr; })) << "no menu opened";
        const auto menuSeenAt = juce::Time::getMillisecondCounter();

        juce::Array<juce::Component*> items;
        ASSERT_TRUE (pumpUntil ([&] {
            items = menu != nullptr ? test::shownMenuItems (*menu) : juce::Array<juce::Component*>();
            return items.size() > c.entry;
        }));

        // The area the menu covers, in the browser window's pixels.
        const auto area = (menu->getScreenBounds() - frame->getScreenPosition()).getIntersection (frame->getLocalBounds());
        ASSERT_FALSE (area.isEmpty());
        ASSERT_TRUE (pumpUntil ([&] {
            const auto shown = serverPixels (*frame, area);
            return shown.isValid()
                   && differingPixels (shown, frame->createComponentSnapshot (area, true)) > area.getWidth() * area.getHeight() / 10;
        }, 10000)) << "the menu never showed over the browser";

        ASSERT_TRUE (test::clickAt (input, items[c.entry]->getScreenBounds().getCentre(), menuSeenAt + 250));
        ASSERT_TRUE (pumpUntil ([&] { return menu == nullptr || ! menu->isShowing(); }));
        // Off the menu's area, so that no hover changes what is compared.
        input.move (frame->getScreenX() + 5, frame->getScreenBounds().getBottom() - 5);

        int differing = -1;
        EXPECT_TRUE (pumpUntil ([&] {
            input.wake();
            const auto shown = serverPixels (*frame, area);
            differing = shown.isValid() ? differingPixels (shown, frame->createComponentSnapshot (area, true)) : -1;
            return differing == 0;
        }, 10000)) << differing << " of " << area.getWidth() * area.getHeight()
                   << " pixels under the closed menu are not the browser's";
    }
}
} // namespace
