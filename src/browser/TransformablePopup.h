#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kelvane::zbr
{

/** A pop-up menu shown asynchronously with the look-and-feel of its owner,
    at the item height the browser's scaling asks for, ticking the last chosen
    item.

    A menu still open when this popup or its owner is destroyed is dismissed
    and calls nobody back. Message thread. */
class TransformablePopup final : private juce::ComponentListener
{
public:
    TransformablePopup();
    ~TransformablePopup() override;

    /** Shows the menu and hands the chosen item id to handler, 0 when the menu
        was dismissed. With a tickedItemId above 0 (and an item that is not a
        separator) exactly the items of that id are ticked first, submenus
        included; otherwise the ticks stay as they were. */
    void showPopupMenu (std::function<void (int)> handler);

    /** Whether a menu of this popup is showing. */
    bool isShowingMenu() const { return shownWindow != nullptr; }

    juce::PopupMenu menu;
    /** Lends the menu its look-and-feel; the menu closes when it is deleted. */
    juce::Component* owner = nullptr;
    /** The standard item height, to the nearest integer; 0 lets JUCE choose. */
    float itemHeight = 0.0f;
    int tickedItemId = 0;
    std::function<void (int)> menuCallback;
    std::function<void (int)> resultCallback;

private:
    void componentBeingDeleted (juce::Component&) override;
    void watchOwner();
    void dismissShownMenu();

    juce::Component::SafePointer<juce::Component> shownWindow;
    juce::Component::SafePointer<juce::Component> watchedOwner;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransformablePopup)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformablePopup)
};

} // namespace kelvane::zbr
