/*
 * Keeps the live alerts in one owning array and carries each from creation to deletion. A create
 * call appends the alert, and initialiseAlert shows the last one above the overlay. When an alert
 * is hidden, the component callback schedules an async update, which sweeps the array and deletes
 * whatever is no longer visible. The manager listens to both the owner and the alerts, so the
 * shared callbacks first check which of them is calling.
 */
#include "guikit/AlertManager.h"

#include "guikit/GlobalLookAndFeel.h"

namespace kelvane::gui
{

AlertOverlayComponent::AlertOverlayComponent()
{
    setInterceptsMouseClicks (true, true);
}

void AlertOverlayComponent::paint (juce::Graphics& g)
{
    // Clamped before the cast, since a value outside 0 to 255 would wrap in a uint8. An opacity of
    // 0.5 gives 128; at 0 the overlay is invisible but still takes clicks.
    const auto alpha = opacity <= 0.0f ? 0 : (opacity >= 1.0f ? 255 : juce::roundToInt (opacity * 255.0f));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) alpha));
}

AlertManager::AlertManager (juce::Component* ownerComponent) : owner (ownerComponent)
{
    overlay.setBounds ({});
    lookAndFeel = new GlobalLookAndFeel();
    ownsLookAndFeel = true;
    owner->addComponentListener (this);
    attachOverlay();
}

AlertManager::~AlertManager()
{
    // No sweep may run once teardown begins. The alerts go before the look-and-feel because each
    // holds a plain pointer to it.
    cancelPendingUpdate();
    if (owner != nullptr)
        owner->removeComponentListener (this);
    removeAll();
    if (ownsLookAndFeel)
        delete lookAndFeel;
    if (owner != nullptr)
        owner->removeChildComponent (&overlay);
}

void AlertManager::attachOverlay()
{
    overlay.setVisible (false);
    owner->addChildComponent (overlay);
    // The listener reports only later changes of size, so the present one is copied here.
    overlay.setBounds (owner->getLocalBounds());
}

void AlertManager::setOwner (juce::Component* newOwner)
{
    if (newOwner == owner || newOwner == nullptr)
        return;

    if (owner != nullptr)
    {
        owner->removeComponentListener (this);
        removeAll();
        owner->removeChildComponent (&overlay);
    }
    owner = newOwner;
    owner->addComponentListener (this);
    attachOverlay();
}

void AlertManager::removeAll()
{
    // Ends because removeFromOwner takes out every alert the array holds.
    while (! alerts.isEmpty())
        removeFromOwner (alerts.getLast());
}

void AlertManager::setLookAndFeel (GlobalLookAndFeel* newLookAndFeel, bool takeOwnership)
{
    removeAll();
    if (ownsLookAndFeel)
        delete lookAndFeel;
    lookAndFeel = newLookAndFeel;
    ownsLookAndFeel = takeOwnership;
}

void AlertManager::createAndShowAlertWithButtons (juce::String title, juce::String message,
                                                  AlertWithButtons::Callback callback, juce::StringArray buttonTexts)
{
    alerts.add (new AlertWithButtons (std::move (title), std::move (message), std::move (callback),
                                      std::move (buttonTexts)));
    initialiseAlert();
}

void AlertManager::createAndShowAlertWithTextbox (juce::String title, juce::String message,
                                                  AlertWithButtons::Callback callback, juce::StringArray buttonTexts)
{
    alerts.add (new AlertWithTextbox (std::move (title), std::move (message), std::move (callback),
                                      std::move (buttonTexts)));
    initialiseAlert();
}

void AlertManager::createAndShowAlertWithThread (juce::String title, std::function<void (AlertWithThread*)> work,
                                                 std::function<void()> onFinished)
{
    auto* alert = new AlertWithThread (std::move (title), std::move (work), std::move (onFinished));
    alerts.add (alert);
    initialiseAlert();
    // The alert may already be deleted here, so the pointer is only compared until this check has
    // passed.
    if (! alerts.contains (alert))
        return; // no owner to show it in: the work does not start

    alert->listeners.add (this);
    alert->listeners.call ([alert] (AlertWithThread::Listener& l) { l.threadStarted (alert); });
    alert->start();
}

void AlertManager::removeFromOwner (AlertComponentBase* alert)
{
    if (alert == nullptr || ! alerts.contains (alert))
        return;

    // Unregistered before the alert is taken apart, so that its removal does not call back into
    // the manager.
    alert->removeComponentListener (this);
    if (auto* threadAlert = dynamic_cast<AlertWithThread*> (alert))
        threadAlert->listeners.remove (this);
    if (auto* parent = alert->getParentComponent())
        parent->removeChildComponent (alert);
    // Deletes the alert; for a thread alert the destructor also stops the worker, which can hold
    // up this thread.
    alerts.removeObject (alert);

    if (alerts.isEmpty())
        overlay.setVisible (false);
}

void AlertManager::initialiseAlert()
{
    auto* alert = alerts.getLast();
    if (alert == nullptr)
        return;

    if (owner == nullptr)
    {
        // Nowhere to show it: the owner has gone.
        alerts.removeLast();
        return;
    }

    alert->addComponentListener (this);
    alert->setBounds (getAlertBounds());
    // The alert's own paint uses this pointer; the call below also passes the look-and-feel on to
    // its child components.
    alert->lookAndFeel = lookAndFeel;
    alert->setLookAndFeel (lookAndFeel);
    overlay.setVisible (true);
    owner->addAndMakeVisible (alert);
    // Placed behind the oldest alert, the overlay lies under all of them and above the owner's
    // other ordinary children.
    overlay.toBehind (alerts.getFirst());
}

void AlertManager::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == owner)
        overlay.setBounds (owner->getLocalBounds());
}

void AlertManager::componentVisibilityChanged (juce::Component& component)
{
    if (! component.isVisible())
        removeWhenHidden (component);
}

void AlertManager::componentBeingDeleted (juce::Component& component)
{
    if (&component != owner)
        return;

    owner->removeComponentListener (this);
    removeAll();
    owner->removeChildComponent (&overlay);
    owner = nullptr;
}

void AlertManager::removeWhenHidden (juce::Component& component)
{
    // A hidden owner ends here too: it is not in the array, so nothing is scheduled.
    if (alerts.contains (dynamic_cast<AlertComponentBase*> (&component)))
        triggerAsyncUpdate();
}

void AlertManager::handleAsyncUpdate()
{
    // Runs backwards because removal shifts later entries down: deleting index 1 of 3 moves index
    // 2 to 1, which has already been checked. One pass serves several alerts hidden in the same
    // turn.
    for (int i = alerts.size(); --i >= 0;)
        if (auto* alert = alerts[i]; ! alert->isVisible())
            removeFromOwner (alert);
}

void AlertManager::notificationFadeFinished (AlertComponentBase* alert)
{
    // With the listener gone, hiding no longer reaches componentVisibilityChanged, so the sweep is
    // triggered directly below.
    alert->removeComponentListener (this);
    alert->setVisible (false);
    triggerAsyncUpdate();
}

void AlertManager::threadFinished (AlertWithThread* alert)
{
    // Called from the alert's own timer: it goes on the next turn.
    alert->removeComponentListener (this);
    alert->setVisible (false);
    triggerAsyncUpdate();
}

juce::Rectangle<int> AlertManager::getAlertBounds()
{
    if (owner == nullptr)
        return {};
    const auto w = owner->getWidth(), h = owner->getHeight();
    const auto width = (int) (w * 0.5), height = (int) (h * 0.35);
    // An owner of 800 by 400 gives an alert of 400 by 140 at (200, 130).
    return { (w - width) / 2, (h - height) / 2, width, height };
}

juce::Rectangle<int> AlertManager::getNotificationBounds()
{
    if (owner == nullptr)
        return {};
    const auto w = owner->getWidth(), h = owner->getHeight();
    // Leaves 2 % free at the top and right: 1000 by 500 gives 250 by 75 at (730, 10).
    return { (int) (w * 0.73), (int) (h * 0.02), (int) (w * 0.25), (int) (h * 0.15) };
}

} // namespace kelvane::gui
