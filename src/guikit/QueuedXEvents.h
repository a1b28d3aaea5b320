#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

/** JUCE reads its X connection only when data arrives on the connection's
    socket. An X call that waits for a reply (the sync JUCE makes when a pop-up
    menu closes and brings its window to the front, a focus query) takes the
    events that came in meanwhile off the socket into Xlib's own queue, where
    they wait for the next arrival: the Expose of a closed menu or file chooser
    waits there, and the window goes on showing the menu's picture until the
    pointer moves or a key is pressed.

    Call wakeForQueuedXEvents often (QueuedXEventsWaker calls it on the vertical
    blank of a window, which fires anyway): when events wait in that queue, the
    program sends its own message window a message that JUCE's reader drops, and
    reading it, the reader handles all that waits. Nothing happens off X or when
    the queue is empty; looking costs no round trip. Message thread. */
void wakeForQueuedXEvents();

/** Calls wakeForQueuedXEvents on every vertical blank of the component's window,
    for as long as it lives. The X connection is the whole program's: one
    waker on any shown window serves every window. Message thread. */
class QueuedXEventsWaker final
{
public:
    explicit QueuedXEventsWaker (juce::Component& component);

private:
    juce::VBlankAttachment blank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QueuedXEventsWaker)
};

} // namespace kelvane::gui
