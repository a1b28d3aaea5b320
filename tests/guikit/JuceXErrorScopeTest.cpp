// An X error on JUCE's own connection never reaches the handler that was there
// before (in a host, GDK's, which ends the process); one on any other connection
// still does. The errors here are what JUCE's focus handling met in a host: a
// XQueryTree on a window that no longer exists, answered with BadWindow.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "guikit/JuceXErrorScope.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdlib>
#include <vector>

namespace
{
using kelvane::gui::JuceXErrorScope;
using Handler = int (*) (Display*, XErrorEvent*);

struct Seen
{
    Display* display;
    int error, request;
};

std::vector<Seen> seenBefore;

// Stands for the host's handler, there before any scope.
int handlerBefore (Display* display, XErrorEvent* event)
{
    seenBefore.push_back ({ display, event->error_code, event->request_code });
    return 0;
}

std::vector<Seen> seenOnTop;
Handler belowOnTop = nullptr;

// A handler a host or a library installs later, which hands errors on.
int handlerOnTop (Display* display, XErrorEvent* event)
{
    seenOnTop.push_back ({ display, event->error_code, event->request_code });
    return belowOnTop != nullptr ? belowOnTop (display, event) : 0;
}

Handler currentHandler()
{
    const auto current = XSetErrorHandler (nullptr);
    XSetErrorHandler (current);
    return current;
}

/** Asks the server for the parents of a window that was just destroyed, on the
    connection, and waits for the answer. */
void queryDestroyedWindow (Display* display)
{
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow (display, window);

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree (children);

    XSync (display, False);
}

class JuceXErrors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (juceDisplay, nullptr);
        other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);

        seenBefore.clear();
        seenOnTop.clear();
        suiteHandler = XSetErrorHandler (handlerBefore);
    }

    void TearDown() override
    {
        if (other == nullptr)
            return;

        XCloseDisplay (other);
        test::pumpMessages();
        XSetErrorHandler (suiteHandler);
    }

    bool reachedBefore (Display* display) const
    {
        for (const auto& seen : seenBefore)
            if (seen.display == display && seen.error == BadWindow && seen.request == X_QueryTree)
                return true;

        return false;
    }

    Display* juceDisplay = nullptr;
    Display* other = nullptr;
    Handler suiteHandler = nullptr;
};
} // namespace

TEST_F (JuceXErrors, AnErrorOnJucesConnectionStopsThereAndOneOnAnotherReachesTheHandlerBefore)
{
    {
        const JuceXErrorScope scope;
        EXPECT_TRUE (JuceXErrorScope::isActive());

        queryDestroyedWindow (juceDisplay);
        EXPECT_TRUE (seenBefore.empty());

        queryDestroyedWindow (other);
        EXPECT_TRUE (reachedBefore (other));
    }

    // Without a scope (once the loop has turned) the handler before sees JUCE's too.
    test::pumpMessages();
    EXPECT_FALSE (JuceXErrorScope::isActive());
    EXPECT_EQ (currentHandler(), &handlerBefore);

    seenBefore.clear();
    queryDestroyedWindow (juceDisplay);
    EXPECT_TRUE (reachedBefore (juceDisplay));
}

TEST_F (JuceXErrors, TheHandlerBeforeComesBackWhenTheLastOfTwoScopesGoesAndTheLoopTurns)
{
    auto first = std::make_unique<JuceXErrorScope>();
    const auto ours = currentHandler();
    EXPECT_NE (ours, &handlerBefore);

    auto second = std::make_unique<JuceXErrorScope>();
    EXPECT_EQ (currentHandler(), ours);

    first.reset();
    test::pumpMessages();
    EXPECT_EQ (currentHandler(), ours);
    queryDestroyedWindow (juceDisplay);
    EXPECT_TRUE (seenBefore.empty());

    // The window of the last editor goes after it: its errors are still taken.
    second.reset();
    EXPECT_TRUE (JuceXErrorScope::isActive());
    queryDestroyedWindow (juceDisplay);
    EXPECT_TRUE (seenBefore.empty());

    test::pumpMessages();
    EXPECT_FALSE (JuceXErrorScope::isActive());
    EXPECT_EQ (currentHandler(), &handlerBefore);
}

TEST_F (JuceXErrors, AHandlerInstalledOverOursStaysAndOursHandsEveryErrorOnOnceTheScopesAreGone)
{
    {
        const JuceXErrorScope scope;
        belowOnTop = XSetErrorHandler (handlerOnTop);

        queryDestroyedWindow (juceDisplay);
        EXPECT_EQ (seenOnTop.size(), 1u);
        EXPECT_TRUE (seenBefore.empty());
    }

    test::pumpMessages();
    EXPECT_EQ (currentHandler(), &handlerOnTop);

    // Ours, still below the later one, now takes nothing for itself.
    queryDestroyedWindow (juceDisplay);
    EXPECT_TRUE (reachedBefore (juceDisplay));

    // A scope made now is not installed over the later handler (that would loop).
    {
        const JuceXErrorScope scope;
        EXPECT_EQ (currentHandler(), &handlerOnTop);
        seenBefore.clear();
        queryDestroyedWindow (juceDisplay);
        EXPECT_TRUE (seenBefore.empty());
        queryDestroyedWindow (other);
        EXPECT_TRUE (reachedBefore (other));
    }

    // The later handler takes itself out as it came; ours is then in force again
    // and goes at the next restore.
    XSetErrorHandler (belowOnTop);
    belowOnTop = nullptr;
    {
        const JuceXErrorScope scope;
    }
    test::pumpMessages();
    EXPECT_EQ (currentHandler(), &handlerBefore);
}
