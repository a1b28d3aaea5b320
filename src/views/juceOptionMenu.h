#pragma once

#include "views/KestroDrawingTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

class SimpleObject;

/** The pop-up menu of an object's options. Message thread. */
struct juceOptionMenu
{
    /** Shows the items (comma-separated; an empty item between two commas
        counts, a trailing one does not) as a menu at the mouse, drawn by
        lookAndFeel (null: JUCE's default), with the given standard item height.
        Item i gets the id i + 1; choosing it sends i to the object's floatvalue
        on inlet 0. A dismissed menu sends nothing (sending -1 would select
        item 0). The result is dropped when guard, by default the host of the
        object's view, is deleted while the menu is open (a reloaded patch
        deletes its objects and their hosts), or when there is no guard at all.
        The position is not used. */
    static void popup (juce::LookAndFeel* lookAndFeel, SimpleObject* object, const std::string& items,
                       CPoint position, int standardItemHeight, juce::Component* guard = nullptr);

    /** The menu popup shows: ids 1..n with the items' texts, enabled, not ticked. */
    static juce::PopupMenu makeMenu (const std::string& items);

    /** What popup does with the menu's result. */
    static void deliver (SimpleObject* object, int result);
};
