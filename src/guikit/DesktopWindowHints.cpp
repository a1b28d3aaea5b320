// The X headers and JUCE's X window system class are needed here alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "guikit/DesktopWindowHints.h"

#include <vector>

namespace kelvane::gui
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
::Display* xDisplay()
{
    // Takes the window system only if it already exists, so a question about a window does not
    // itself open a connection to the X server. Callers treat null as "no answer".
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}

::Window windowOf (juce::Component& component)
{
    // The peer belongs to the top-level component, so a nested child resolves to the window it is
    // shown in. 0 stands for "no window".
    auto* peer = component.getTopLevelComponent()->getPeer();
    return peer != nullptr ? (::Window) peer->getNativeHandle() : 0;
}

/** The window's parents, itself first, up to the child of the root. */
std::vector<::Window> ancestorsOf (::Display* display, ::Window window)
{
    std::vector<::Window> chain;
    auto* x = juce::X11Symbols::getInstance();

    // Each query yields one level of the tree. A plug-in window P inside a host window H inside a
    // frame F gives P, H, F; the root ends the climb and is left out.
    for (auto w = window; w != 0;)
    {
        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        // A failed query keeps what was gathered so far, so an empty chain means that even the
        // first window could not be queried.
        if (x->xQueryTree (display, w, &root, &parent, &children, &count) == 0)
            break;
        // Xlib allocates the child list on each query, though only the parent is wanted here.
        if (children != nullptr)
            x->xFree (children);

        chain.push_back (w);
        if (parent == root || parent == 0)
            break;
        w = parent;
    }

    return chain;
}

bool hasProperty (::Display* display, ::Window window, ::Atom property)
{
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 asks for the type alone, not the contents. The call succeeds for a property
    // that is not there too and then reports type 0, hence both tests below.
    const auto ok = juce::X11Symbols::getInstance()->xGetWindowProperty (display, window, property, 0, 0, False,
                                                                         AnyPropertyType, &type, &format, &items,
                                                                         &after, &data)
                    == Success;
    // Xlib can hand back a buffer even when no contents were asked for.
    if (data != nullptr)
        juce::X11Symbols::getInstance()->xFree (data);
    return ok && type != 0;
}

/** The client window a window manager manages for the window (the one with
    "WM_STATE"), or with none running the child of the root. A plug-in's
    window lies inside the host's, whose client window this finds. */
::Window clientWindowOf (::Display* display, ::Window window)
{
    const auto chain = ancestorsOf (display, window);
    if (chain.empty())
        return 0;

    // Looked up without creating it: if the server does not know the atom, no window can carry the
    // property and the search is skipped.
    const auto wmState = juce::XWindowSystemUtilities::Atoms::getIfExists (display, "WM_STATE");
    // The chain runs from the inside out, so the innermost managed window wins.
    if (wmState != 0)
        for (auto w : chain)
            if (hasProperty (display, w, wmState))
                return w;

    return chain.back();
}
} // namespace
#endif

void publishWindowTitle (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = xDisplay();
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;

    const auto handle = (::Window) peer->getNativeHandle();
    const auto title = window.getName().toUTF8();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    const auto utf8 = juce::XWindowSystemUtilities::Atoms::getCreating (display, "UTF8_STRING");
    const auto* bytes = reinterpret_cast<const unsigned char*> (title.getAddress());
    // sizeInBytes counts the terminating zero, which does not belong in the property: "abc" gives
    // 4 - 1 = 3.
    const auto size = (int) title.sizeInBytes() - 1;
    x->xChangeProperty (display, handle, juce::XWindowSystemUtilities::Atoms::getCreating (display, "_NET_WM_NAME"),
                        utf8, 8, PropModeReplace, bytes, size);

    // The older name, as JUCE writes it: Latin-1 text where it is, else UTF-8.
    char* strings[] = { const_cast<char*> (title.getAddress()) };
    XTextProperty name {};
    // Negative results are errors; 0 or more means that a property was produced, whose value Xlib
    // allocated and which is freed below once it has been sent.
    if (x->xutf8TextListToTextProperty (display, strings, 1, XUTF8StringStyle, &name) >= 0)
    {
        x->xSetWMName (display, handle, &name);
        x->xFree (name.value);
    }
    // Xlib buffers requests; without the flush the new title could wait until something else sends
    // the buffer.
    x->xFlush (display);
#else
    juce::ignoreUnused (window);
#endif
}

bool makeTransientFor (juce::Component& window, juce::Component& owner)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = xDisplay();
    auto* peer = window.getPeer();
    const auto ownerWindow = windowOf (owner);
    if (display == nullptr || peer == nullptr || ownerWindow == 0)
        return false;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // The hint must name a window the window manager knows. A plug-in's embedded window is not
    // one, so the managed window around it is used.
    const auto client = clientWindowOf (display, ownerWindow);
    if (client == 0)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    // Format 32 data is passed to Xlib as an array of longs, which is how a Window is stored, so
    // the address of client serves as an array of one element.
    x->xChangeProperty (display, (::Window) peer->getNativeHandle(), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*> (&client), 1);
    x->xFlush (display);
    return true;
#else
    juce::ignoreUnused (window, owner);
    return false;
#endif
}

juce::uint64 transientForOf (juce::Component& window)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = xDisplay();
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return 0;

    const juce::XWindowSystemUtilities::ScopedXLock lock;
    ::Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    juce::uint64 result = 0;
    auto* x = juce::X11Symbols::getInstance();

    // Reads one 32-bit unit, a single window id. A missing property or one of another type can
    // still return Success, so type, format and count are checked before the data is read.
    if (x->xGetWindowProperty (display, (::Window) peer->getNativeHandle(), XA_WM_TRANSIENT_FOR, 0, 1, False,
                               XA_WINDOW, &type, &format, &items, &after, &data)
            == Success
        && data != nullptr && type == XA_WINDOW && format == 32 && items == 1)
        result = (juce::uint64) *reinterpret_cast<const ::Window*> (data);

    if (data != nullptr)
        x->xFree (data);
    return result;
#else
    juce::ignoreUnused (window);
    return 0;
#endif
}

bool isShownAbove (juce::Component& window, juce::Component& owner)
{
#if JUCE_LINUX || JUCE_BSD
    auto* display = xDisplay();
    // Both are resolved to their top-level windows, so child components are compared by the
    // windows that contain them.
    const auto upper = windowOf (window), lower = windowOf (owner);
    if (display == nullptr || upper == 0 || lower == 0)
        return true;

    // Keeps other threads of this program off the connection. Other programs can still restack or
    // close windows between the queries below.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();

    // A minimised window is unmapped, by the window manager or by JUCE.
    XWindowAttributes attributes {};
    if (x->xGetWindowAttributes (display, upper, &attributes) == 0)
        return true;
    // IsViewable also requires every ancestor to be mapped, so a window inside an unmapped frame
    // counts as hidden.
    if (attributes.map_state != IsViewable)
        return false;

    // The stacking order is that of the root's children: the frames a window
    // manager puts around its clients, or the windows themselves.
    const auto upperChain = ancestorsOf (display, upper), lowerChain = ancestorsOf (display, lower);
    if (upperChain.empty() || lowerChain.empty())
        return true;
    const auto upperTop = upperChain.back(), lowerTop = lowerChain.back();
    // One window lies inside the other, or both share a frame: there is no order among the root's
    // children to compare.
    if (upperTop == lowerTop)
        return true;

    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, x->xDefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return true;

    int upperIndex = -1, lowerIndex = -1;
    // With children F1, F2, F3, an owner in F1 (0) and a window in F3 (2) give 2 > 0, so it is
    // above. An index left at -1 means the window was not found, which answers true.
    for (unsigned int i = 0; i < count; ++i)
    {
        if (children[i] == upperTop)
            upperIndex = (int) i;
        if (children[i] == lowerTop)
            lowerIndex = (int) i;
    }
    if (children != nullptr)
        x->xFree (children);

    // Bottom first.
    return upperIndex < 0 || lowerIndex < 0 || upperIndex > lowerIndex;
#else
    juce::ignoreUnused (window, owner);
    return true;
#endif
}

void bringToFront (juce::Component& window)
{
    // The argument asks for keyboard focus as well.
    window.toFront (true);

#if JUCE_LINUX || JUCE_BSD
    auto* display = xDisplay();
    auto* peer = window.getPeer();
    if (display == nullptr || peer == nullptr)
        return;

    // Without a window manager nobody hears JUCE's request; a window manager
    // that runs gets this one as a request of its own and decides.
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    // Maps as well as raises, so a window that was unmapped appears again.
    x->xMapRaised (display, (::Window) peer->getNativeHandle());
    x->xFlush (display);
#endif
}

} // namespace kelvane::gui
