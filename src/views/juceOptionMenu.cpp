/*
 * Turns a comma-separated list into an asynchronous JUCE menu: popup builds it with makeMenu, and
 * the menu's callback hands the result to deliver, which converts it to an item index for the
 * object.
 */
#include "views/juceOptionMenu.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleUtility.h"

juce::PopupMenu juceOptionMenu::makeMenu (const std::string& items)
{
    juce::PopupMenu menu;
    // JUCE reports 0 for a dismissed menu, so no item may have that id.
    int id = 1;

    for (const auto& item : split (items, ","))
        menu.addItem (id++, juce::String::fromUTF8 (item.c_str()), true, false);

    return menu;
}

void juceOptionMenu::deliver (SimpleObject* object, int result)
{
    if (object == nullptr || result <= 0)
        return;

    // With the items "a,b,c", choosing c returns 3 and sends 2.0.
    const float index = (float) (result - 1);
    object->floatvalue (0, &index);
}

void juceOptionMenu::popup (juce::LookAndFeel* lookAndFeel, SimpleObject* object, const std::string& items,
                            CPoint, int standardItemHeight, juce::Component* guard)
{
    if (guard == nullptr && object != nullptr && object->getView() != nullptr)
        guard = object->getView()->getHost();

    auto menu = makeMenu (items);
    menu.setLookAndFeel (lookAndFeel);

    // The callback runs after popup has returned and holds object as a raw pointer, so only this
    // pointer, nulled when the guard is deleted, tells whether object may still be used.
    juce::Component::SafePointer<juce::Component> alive (guard);

    menu.showMenuAsync (juce::PopupMenu::Options().withStandardItemHeight (standardItemHeight),
                        [alive, object] (int result)
                        {
                            // The guard dies with the object: its result must not reach it.
                            if (alive != nullptr)
                                deliver (object, result);
                        });
}
