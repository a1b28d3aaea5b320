/*
 * Waits, over an X connection of its own, until another program has taken in the input made for
 * it. The constructor opens the display and gets the atoms that the messages and the window search
 * use. inputUntil makes the input, lets caughtUp confirm that it was handled, and then polls for
 * the effect; both rest on pollUntil. Without a display, caughtUp and mappedWindowOf report
 * failure and wake does nothing.
 */
#include "InputSync.h"

#include "Sanitizers.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace test
{
bool pollUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound * waitScale;

    for (;;)
    {
        // Asked before the clock is read, so a bound of zero still gets one try, and the condition
        // is tried once more after the last sleep.
        if (condition())
            return true;

        if (std::chrono::steady_clock::now() >= end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

//==============================================================================
InputSync::InputSync() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
    {
        const char* name = std::getenv ("DISPLAY");
        std::fprintf (stderr, "test: the X display \"%s\" refused the connection\n", name != nullptr ? name : "");
        return;
    }

    protocols = XInternAtom (display, "WM_PROTOCOLS", False);
    takeFocus = XInternAtom (display, "WM_TAKE_FOCUS", False);
    ignored = XInternAtom (display, "LUMETRA_TEST_WAKE", False);
    processId = XInternAtom (display, "_NET_WM_PID", False);
    XSync (display, False);
}

InputSync::~InputSync()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

bool InputSync::caughtUp (long window, std::chrono::milliseconds bound)
{
    if (display == nullptr)
        return false;

    // The focus has to leave the window first: if the window still held it, the poll below would
    // succeed at once, whether or not the program had handled anything.
    const auto target = (Window) window;

    // Input made through another connection is in the server already once that
    // connection's request has returned (xdotool ends each run with a round trip).
    XSetInputFocus (display, PointerRoot, RevertToPointerRoot, CurrentTime);

    XEvent request {};
    request.xclient.type = ClientMessage;
    request.xclient.window = target;
    request.xclient.message_type = protocols;
    request.xclient.format = 32;
    request.xclient.data.l[0] = (long) takeFocus;
    request.xclient.data.l[1] = CurrentTime;

    int polls = 0;

    // With polls 50 ms apart, numbers 0, 4, 8 and so on send the request, which makes one every
    // 200 ms.
    return pollUntil ([&]
                      {
                          // Sent again now and then: see the class's note.
                          if (polls++ % 4 == 0)
                          {
                              XSendEvent (display, target, False, NoEventMask, &request);
                              XSync (display, False);
                          }

                          Window focus = 0;
                          int revertTo = 0;
                          XGetInputFocus (display, &focus, &revertTo);
                          return focus == target;
                      },
                      bound);
}

void InputSync::wake (long window)
{
    if (display == nullptr)
        return;

    XEvent message {};
    message.xclient.type = ClientMessage;
    message.xclient.window = (Window) window;
    message.xclient.message_type = ignored;
    message.xclient.format = 32;
    XSendEvent (display, (Window) window, False, NoEventMask, &message);
    // No call that waits for a reply follows here, so without this the event could stay in Xlib's
    // output buffer.
    XSync (display, False);
}

bool InputSync::inputUntil (long window, const std::function<void()>& input, const std::function<bool()>& effect,
                            std::chrono::milliseconds bound)
{
    // Read only at the end of a round: the input is made at least once, and a round begun just
    // before the end still runs its own catch-up and effect waits in full.
    const auto end = std::chrono::steady_clock::now() + bound * waitScale;

    do
    {
        input();

        // Input that may still be queued must not be made a second time, so the effect as it
        // stands now decides the result.
        if (! caughtUp (window, catchUpBound))
            return effect();

        // Handled: what it does shows at once, or after a message of its own, which
        // a loaded machine may deliver seconds later. Made again too soon, a toggle
        // (the settings button) would undo the effect still on its way.
        if (pollUntil (effect, std::chrono::seconds (10)))
            return true;
    }
    while (std::chrono::steady_clock::now() < end);

    return false;
}

std::optional<long> InputSync::mappedWindowOf (pid_t owner)
{
    if (display == nullptr)
        return std::nullopt;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    // Lists the root's direct children only; a window nested inside another one is not found.
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<long> found;

    for (unsigned int i = 0; i < count && ! found.has_value(); ++i)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (display, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        Atom type = 0;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;

        // Asks for a single 32-bit item. A window without the property still gives Success, but
        // with no items, hence the checks on the data and the count.
        if (XGetWindowProperty (display, children[i], processId, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                &remaining, &data)
                == Success
            && data != nullptr)
        {
            // Xlib hands format 32 items over as longs, even where a long has 64 bits, so the data
            // is read as unsigned long.
            if (format == 32 && items == 1 && (pid_t) *reinterpret_cast<unsigned long*> (data) == owner)
                found = (long) children[i];

            XFree (data);
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}
} // namespace test
