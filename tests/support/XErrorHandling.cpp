#include "support/XErrorHandling.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>

namespace test
{

namespace
{
// Xlib's default handler exits the process; a test window that triggers an
// error (JUCE sometimes asks for atoms Xvfb lacks) should not take every
// other test down with it.
int reportXError (Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error in test (ignored): %s, request %d.%d\n",
                  text, event->request_code, event->minor_code);
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler (reportXError);
}

void reportRefusedDisplay()
{
    const char* name = std::getenv ("DISPLAY");

    if (name == nullptr || *name == 0)
        return;

    if (auto* display = XOpenDisplay (nullptr))
        XCloseDisplay (display);
    else
        std::fprintf (stderr, "test: the X display \"%s\" refused the connection; the tests that open windows fail\n", name);
}

} // namespace test
