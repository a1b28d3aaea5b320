/*
 * Paints a framed panel with a message and a close button in its corner, and keeps the scale, font
 * size and accent it is given for callers to read back.
 */
#include "editor/BrowserPlaceholder.h"

#include <cmath>

BrowserPlaceholder::BrowserPlaceholder()
{
    setName ("PatchBrowser");
    addAndMakeVisible (closeButton);
    alertManager = std::make_unique<Lumetra_AlertManager> (this);
}

BrowserPlaceholder::~BrowserPlaceholder()
{
    // Released while the component it was given is still whole.
    alertManager.reset();
}

void BrowserPlaceholder::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff202020));
    // The frame is drawn opaque whatever the accent's alpha; the stored colour keeps its own.
    g.setColour (accent.withAlpha (1.0f));
    g.drawRect (getLocalBounds(), 4);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (48.0f * fontSize));
    g.drawText ("The preset browser is not built yet.", getLocalBounds(), juce::Justification::centred);
}

void BrowserPlaceholder::resized()
{
    const int w = 200, h = 80;
    closeButton.setBounds (getWidth() - w - 20, getHeight() - h - 20, w, h);
}

// A uniform scale of 0.5 has determinant 0.25, whose root gives 0.5 back.
void BrowserPlaceholder::transformChanged (juce::AffineTransform transform)
{
    // The frame lays its panels out at this scale; the placeholder, drawn in
    // canvas units under the overlay's transform, only keeps it.
    browserScale = std::sqrt (std::abs (transform.getDeterminant()));
}

void BrowserPlaceholder::setFontSize (float size)
{
    fontSize = size;
    repaint();
}

void BrowserPlaceholder::setAccentColour (juce::Colour colour)
{
    accent = colour;
}
