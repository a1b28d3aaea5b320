#pragma once

#include "guikit/AlertComponentBase.h"
#include "guikit/AlertWithThread.h"

namespace kelvane::gui
{

class GlobalLookAndFeel;

/** A fading notification alert. The program shows none; the manager still
    listens for one and offers its bounds. */
class NotificationAlert
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void notificationFadeStarted (AlertComponentBase*) {}
        virtual void notificationFadeFinished (AlertComponentBase*) = 0;
    };
};

/** A transparent cover over the owner that swallows clicks while an alert is up. */
class AlertOverlayComponent : public juce::Component
{
public:
    AlertOverlayComponent();
    void paint (juce::Graphics&) override;

    float opacity = 0.0f;
};

/** Shows alerts in the middle of an owner component above a click-catching
    overlay, draws them through its look-and-feel and deletes them.

    Every alert goes by being hidden. The manager deletes hidden alerts on the
    next turn of the message loop, never inside the click or timer callback that
    hid them. Message thread. */
class AlertManager : public juce::ComponentListener,
                     public NotificationAlert::Listener,
                     public AlertWithThread::Listener,
                     private juce::AsyncUpdater
{
public:
    explicit AlertManager (juce::Component* ownerComponent);
    ~AlertManager() override;

    /** Moves the manager and its overlay to another component; live alerts are removed. */
    void setOwner (juce::Component* newOwner);
    juce::Component* getOwner() const noexcept { return owner; }

    void createAndShowAlertWithButtons (juce::String title, juce::String message, AlertWithButtons::Callback callback,
                                        juce::StringArray buttonTexts);
    void createAndShowAlertWithTextbox (juce::String title, juce::String message, AlertWithButtons::Callback callback,
                                        juce::StringArray buttonTexts);
    void createAndShowAlertWithThread (juce::String title, std::function<void (AlertWithThread*)> work,
                                       std::function<void()> onFinished);

    /** Takes one alert away and deletes it. */
    void removeFromOwner (AlertComponentBase* alert);
    /** Shows the newest alert. */
    void initialiseAlert();

    /** Removes every live alert, then uses the look-and-feel (owned when asked). */
    void setLookAndFeel (GlobalLookAndFeel* newLookAndFeel, bool takeOwnership);
    GlobalLookAndFeel* getLookAndFeel() const noexcept { return lookAndFeel; }

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component&) override;
    /** The owner going first: its alerts go with it, and the manager is left
        without an owner until setOwner gives it one. */
    void componentBeingDeleted (juce::Component&) override;
    void notificationFadeFinished (AlertComponentBase*) override;
    void threadFinished (AlertWithThread*) override;
    virtual juce::Rectangle<int> getAlertBounds();
    virtual juce::Rectangle<int> getNotificationBounds();

    const juce::OwnedArray<AlertComponentBase>& getAlerts() const noexcept { return alerts; }
    const AlertOverlayComponent& getOverlay() const noexcept { return overlay; }

protected:
    /** Deletes the hidden alerts at the next turn of the message loop. */
    void removeWhenHidden (juce::Component& alert);

    juce::OwnedArray<AlertComponentBase> alerts;
    juce::Component* owner = nullptr;
    AlertOverlayComponent overlay;
    GlobalLookAndFeel* lookAndFeel = nullptr;
    bool ownsLookAndFeel = false;

private:
    void handleAsyncUpdate() override;
    void removeAll();
    void attachOverlay();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertManager)
};

} // namespace kelvane::gui
