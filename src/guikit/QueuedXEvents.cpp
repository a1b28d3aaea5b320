// The X headers and JUCE's X window system class are needed here alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "guikit/QueuedXEvents.h"

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// JUCE's hidden window for messages to its own process; its reader drops what
// comes to it (but for the clipboard's requests).
extern ::Window juce_messageWindowHandle;
} // namespace juce
#endif

namespace kelvane::gui
{

void wakeForQueuedXEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr || juce::juce_messageWindowHandle == 0)
        return;

    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what Xlib holds already: this reads nothing from the socket.
    if (x->xEventsQueued (display, QueuedAlready) <= 0)
        return;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.message_type = juce::XWindowSystemUtilities::Atoms::getCreating (display, "LUMETRA_WAKE");
    wake.xclient.format = 32;
    x->xSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    x->xFlush (display);
#endif
}

QueuedXEventsWaker::QueuedXEventsWaker (juce::Component& component) : blank (&component, [] { wakeForQueuedXEvents(); })
{
}

} // namespace kelvane::gui
