#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

// What a window manager reads from a window, and where the X server stacks it.
// Each does nothing (or answers as told) for a component without a window, and
// off Linux. Message thread.

/** Writes the window's name into its X window as "_NET_WM_NAME" (UTF-8), the
    title that window lists and task bars read, and as the older "WM_NAME". */
void publishWindowTitle (juce::Component& window);

/** Marks the window as belonging to the top-level window that shows owner
    ("WM_TRANSIENT_FOR"): a window manager keeps it above that window and
    raises it with it. In a plug-in host the owner's top-level window is the
    host's. False when either has no window. */
bool makeTransientFor (juce::Component& window, juce::Component& owner);

/** The X window that "WM_TRANSIENT_FOR" names for the window; 0 when none. */
juce::uint64 transientForOf (juce::Component& window);

/** Whether the user can see the window where the owner's top-level window is:
    it is mapped (not minimised) and stacked above that window. True when the X
    server cannot tell. */
bool isShownAbove (juce::Component& window, juce::Component& owner);

/** Asks for the window on top: through the window manager (JUCE's toFront) and,
    with no window manager to ask, straight from the X server. */
void bringToFront (juce::Component& window);

} // namespace kelvane::gui
