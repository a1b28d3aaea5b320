#include "browser/TransformablePopup.h"

namespace kelvane::zbr
{

namespace
{
bool hasItemOtherThanSeparator (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}
} // namespace

TransformablePopup::TransformablePopup() = default;

TransformablePopup::~TransformablePopup()
{
    menu.setLookAndFeel (nullptr);
    dismissShownMenu();

    if (auto* watched = watchedOwner.getComponent())
        watched->removeComponentListener (this);
}

void TransformablePopup::showPopupMenu (std::function<void (int)> handler)
{
    resultCallback = std::move (handler);

    if (tickedItemId > 0 && hasItemOtherThanSeparator (menu))
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            auto& item = it.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == tickedItemId;
        }
    }

    menu.setLookAndFeel (owner != nullptr ? &owner->getLookAndFeel() : nullptr);

    menuCallback = [this] (int result)
    {
        // On X the menu's own window holds the keyboard focus, and when it goes
        // the focus goes to no window of ours. The owner's window asks for it
        // back now: asked for only by the next click, the focus would arrive
        // after that click and hand it back to whatever had it before the
        // menu, so a text field clicked into (the rename boxes) loses what is
        // typed next.
        if (owner != nullptr && owner->isShowing())
            if (auto* peer = owner->getPeer())
                peer->grabFocus();

        // A copy: the handler may destroy this popup.
        auto handlerCopy = resultCallback;
        menu.setLookAndFeel (nullptr);
        if (handlerCopy)
            handlerCopy (result);
    };

    auto options = juce::PopupMenu::Options().withStandardItemHeight (juce::roundToInt (itemHeight));
    if (owner != nullptr)
        options = options.withDeletionCheck (*owner);
    watchOwner();

    // JUCE calls back after the menu closed, by which time this popup or its
    // owner may be gone: then nobody is called.
    const juce::WeakReference<TransformablePopup> self (this);
    const juce::Component::SafePointer<juce::Component> ownerCheck (owner);
    const auto hadOwner = owner != nullptr;

    auto* modal = juce::ModalComponentManager::getInstance();
    const auto modalBefore = modal->getNumModalComponents();

    menu.showMenuAsync (options, [self, ownerCheck, hadOwner] (int result)
    {
        if (self == nullptr || (hadOwner && ownerCheck == nullptr))
            return;

        self->shownWindow = nullptr;
        auto callback = self->menuCallback;
        callback (result);
    });

    // The menu window is the newest modal component (none for an empty menu).
    shownWindow = modal->getNumModalComponents() > modalBefore ? modal->getModalComponent (0) : nullptr;
}

void TransformablePopup::watchOwner()
{
    if (watchedOwner.getComponent() == owner)
        return;

    if (auto* watched = watchedOwner.getComponent())
        watched->removeComponentListener (this);

    watchedOwner = owner;

    if (owner != nullptr)
        owner->addComponentListener (this);
}

void TransformablePopup::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    watchedOwner = nullptr;

    if (owner == &component)
        owner = nullptr;

    dismissShownMenu();
}

void TransformablePopup::dismissShownMenu()
{
    if (auto* window = shownWindow.getComponent())
    {
        shownWindow = nullptr;
        window->setVisible (false);
        window->exitModalState (0);
    }
}

} // namespace kelvane::zbr
