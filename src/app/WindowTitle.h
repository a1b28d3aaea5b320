#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane
{

/** Writes the window's name into its X window as "_NET_WM_NAME" (UTF-8), the
    title that window lists and task bars read. JUCE sets only the older
    WM_NAME, which such tools show as "N/A". Does nothing for a component
    without a window, and off Linux. Message thread. */
void publishWindowTitle (juce::Component& window);

} // namespace kelvane
