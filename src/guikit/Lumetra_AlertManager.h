#pragma once

#include "guikit/AlertManager.h"
#include "guikit/GlobalLookAndFeel.h"

/** The product's alert manager: alerts are laid out in unscaled units (60 % by
    40 % of the owner divided by scale) and drawn through transform, which the
    editor sets with scale on every resize. Message thread. */
class Lumetra_AlertManager : public kelvane::gui::AlertManager
{
public:
    /** The product's alert look: the logo at half the kit's size. */
    class LookAndFeel : public kelvane::gui::GlobalLookAndFeel
    {
    public:
        void drawAlertComponentBase (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                                     const juce::String& message, juce::Rectangle<int> titleArea,
                                     juce::Rectangle<int> messageArea) override;
    };

    explicit Lumetra_AlertManager (juce::Component* ownerComponent);

    void componentVisibilityChanged (juce::Component&) override;
    juce::Rectangle<int> getAlertBounds() override;

    /** Applies transform to every live alert (after the editor changed it). */
    void applyTransformToAlerts();

    float scale = 1.0f;
    juce::AffineTransform transform;
};
