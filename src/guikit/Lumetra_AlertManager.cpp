/*
 * Keeps alerts centred on the owner: getAlertBounds works in unscaled units, and transform brings
 * the result to screen size, so scale and transform have to change together.
 */
#include "guikit/Lumetra_AlertManager.h"

void Lumetra_AlertManager::LookAndFeel::drawAlertComponentBase (juce::Graphics& g, juce::Rectangle<int> bounds,
                                                                const juce::String& title, const juce::String& message,
                                                                juce::Rectangle<int> titleArea,
                                                                juce::Rectangle<int> messageArea)
{
    drawAlertPanel (g, bounds, title, message, titleArea, messageArea, 0.1f);
}

Lumetra_AlertManager::Lumetra_AlertManager (juce::Component* ownerComponent) : AlertManager (ownerComponent)
{
    setLookAndFeel (new LookAndFeel(), true);
}

void Lumetra_AlertManager::componentVisibilityChanged (juce::Component& component)
{
    if (component.isVisible())
    {
        // An alert shown after the last applyTransformToAlerts call picks up the current transform
        // here; components outside the list are left as they are.
        if (alerts.contains (dynamic_cast<kelvane::gui::AlertComponentBase*> (&component)))
            component.setTransform (transform);
        return;
    }
    removeWhenHidden (component);
}

juce::Rectangle<int> Lumetra_AlertManager::getAlertBounds()
{
    if (owner == nullptr)
        return {};
    // An owner of 1500 by 900 at scale 1.5 gives an area of 1000 by 600, so the alert is 600 by
    // 240 at (200, 180).
    const auto area = owner->getLocalBounds().toFloat() / scale;
    const auto unscaled = area.getSmallestIntegerContainer();
    const auto w = unscaled.getWidth(), h = unscaled.getHeight();
    const auto width = (int) (w * 0.6), height = (int) (h * 0.4);
    return { unscaled.getX() + (w - width) / 2, unscaled.getY() + (h - height) / 2, width, height };
}

void Lumetra_AlertManager::applyTransformToAlerts()
{
    for (auto* alert : alerts)
        alert->setTransform (transform);
}
