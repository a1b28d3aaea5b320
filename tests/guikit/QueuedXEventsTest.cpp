// Events that a reply's read took into Xlib's queue are handled without further
// input. JUCE reads its X connection only when data arrives on the socket: when
// a pop-up menu closes, its calls that wait for the server (bringing the window
// to the front, asking where the pointer is) read the window's Expose into that
// queue, and the window showed the closed menu's picture until the pointer
// moved. Here the Expose comes from a connection of the test's own, then one
// of JUCE's own round trips reads it ahead (the suite runs under xvfb-run).
#include "guikit/QueuedXEvents.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h> // after the others: Xlib defines None and Bool

#include <cstdlib>

namespace
{
/** Paints itself plain and keeps the areas it was asked to paint. Opaque, as the
    program's windows are: the server keeps nothing of such a window that is
    covered, so uncovering it asks the window to paint again. */
class PaintRecorder final : public juce::Component
{
public:
    PaintRecorder() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        painted.add (g.getClipBounds());
        g.fillAll (juce::Colours::darkgrey);
    }

    juce::RectangleList<int> painted;
};

TEST (QueuedXEvents, AnExposeReadAheadIsPaintedWithoutFurtherInput)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    PaintRecorder window;
    const kelvane::gui::QueuedXEventsWaker waker (window);
    window.setBounds (0, 0, 500, 400);
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (test::pumpUntil ([&] { return window.isShowing() && ! window.painted.isEmpty(); }));
    test::pumpUntil ([] { return false; }, 300); // the first frames settle

    for (const auto area : { juce::Rectangle<int> (40, 60, 120, 90), juce::Rectangle<int> (300, 200, 200, 200) })
    {
        SCOPED_TRACE (area.toString());
        window.painted.clear();

        // What the server sends a window that a closed menu uncovers, here from the
        // test's own connection, delivered before the test goes on.
        XEvent expose {};
        expose.xexpose.type = Expose;
        expose.xexpose.window = (Window) window.getPeer()->getNativeHandle();
        expose.xexpose.x = area.getX();
        expose.xexpose.y = area.getY();
        expose.xexpose.width = area.getWidth();
        expose.xexpose.height = area.getHeight();
        XSendEvent (display, expose.xexpose.window, False, ExposureMask, &expose);
        XSync (display, False);

        // One of JUCE's own round trips now reads the Expose off the socket with its reply.
        juce::Desktop::getInstance().getMousePosition();

        EXPECT_TRUE (test::pumpUntil ([&] { return window.painted.containsRectangle (area); }, 2000))
            << "painted " << window.painted.getBounds().toString();
    }

    window.removeFromDesktop();
    XCloseDisplay (display);
}
} // namespace
