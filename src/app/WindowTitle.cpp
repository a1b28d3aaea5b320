// The X headers and JUCE's X window system class are needed here alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/WindowTitle.h"

namespace kelvane
{

// Writes the component's name as UTF-8 into a property of its X window; without a peer or an open
// display, or on other platforms, it does nothing.
void publishWindowTitle (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    auto* display = system->getDisplay();
    const auto handle = (::Window) peer->getNativeHandle();
    const auto title = window.getName().toUTF8();

    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto name = juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_NAME");
    const auto utf8 = juce::XWindowSystemUtilities::Atoms::getCreating (display, "UTF8_STRING");
    // The length counts bytes without the terminating zero, which sizeInBytes includes: "Abc"
    // gives 4 - 1 = 3.
    x->xChangeProperty (display, handle, name, utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*> (title.getAddress()), (int) title.sizeInBytes() - 1);
    // Xlib buffers requests, so without the flush the new title could wait for some later call.
    x->xFlush (display);
#else
    juce::ignoreUnused (window);
#endif
}

} // namespace kelvane
