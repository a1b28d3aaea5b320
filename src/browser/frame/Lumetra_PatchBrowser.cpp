/*
 * Gives the shared browser base a fixed-pixel frame and an alert manager of its own. The base
 * constructor has already built and wired the panels when the constructor here swaps the manager
 * and takes the audition controls off the bar. Painting and layout share a 10-pixel margin: paint
 * fills it with the rim, and resized places the children inside it.
 */
#include "browser/frame/Lumetra_PatchBrowser.h"

Lumetra_PatchBrowser::Lumetra_PatchBrowser (kelvane::zbr::PatchManager& store) : PatchBrowser (store)
{
    // Every panel holds a copy of the handle, so the swap reaches them all and the
    // first manager goes.
    auto alerts = std::make_shared<Lumetra_AlertManager> (this);
    alerts->scale = 1.0f;
    alerts->transform = {};
    alertManager.set (alerts);

    // This leaves the component tree but stays a member of the bar, so base code that reaches
    // bottomBar.audition still works.
    bottomBar.removeChildComponent (&bottomBar.audition);
}

Lumetra_PatchBrowser::~Lumetra_PatchBrowser() = default;

Lumetra_AlertManager& Lumetra_PatchBrowser::getAlertManager() const
{
    // The cast is unchecked and relies on the handle keeping the manager set by the constructor.
    return *static_cast<Lumetra_AlertManager*> (alertManager.get());
}

void Lumetra_PatchBrowser::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto accent = lookAndFeel != nullptr ? lookAndFeel->getMainAccentColour() : juce::Colours::white;

    g.fillAll (juce::Colour (0x66000000));
    g.setColour (accent);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 3.0f);
    g.setColour (juce::Colours::black);
    g.fillRoundedRectangle (5.0f, 5.0f, (float) juce::jmax (w - 10, 0), (float) juce::jmax (h - 10, 0), 3.0f);
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (10, 10, juce::jmax (w - 20, 0), juce::jmax (h - 20, 0));
}

void Lumetra_PatchBrowser::paintOverChildren (juce::Graphics& g)
{
    g.setColour (lookAndFeel != nullptr ? lookAndFeel->getMainAccentColour() : juce::Colours::white);
    for (const auto* panel : { static_cast<juce::Component*> (&patchLibrary), static_cast<juce::Component*> (&bottomBar) })
    {
        const auto b = panel->getBounds().toFloat();
        g.drawLine (b.getX(), b.getY(), b.getRight(), b.getY(), 2.0f);
    }
}

void Lumetra_PatchBrowser::resized()
{
    // A 10-pixel margin on every side.
    const int W = juce::jmax (getWidth() - 20, 0), H = juce::jmax (getHeight() - 20, 0);

    // The top strip is served first, then the bar, and the library gets the rest: for a height of
    // 720, H is 700, t 250, b 120 and r 330.
    const int t = juce::jmin (H, 250);
    const int b = juce::jmin (H - t, 120);
    const int r = H - t - b;
    patchLibrary.setBounds (10, 10 + t, W, r);
    saveMenu.setBounds (patchLibrary.getBounds());
    directoryMenu.setBounds (patchLibrary.getBounds());
    bottomBar.setBounds (10, 10 + t + r, W, b);

    const int c = juce::jmin (W, 320);
    logo.setBounds (70, 70, juce::jmax (c - 120, 0), juce::jmax (t - 120, 0));

    // With W = 1400, c is 320 and d is 800, so the metadata starts at 1150 and is 240 wide.
    const int d = juce::jmin (W - c, 800);
    macroSection.setBounds (c + 40, 30, juce::jmax (d - 60, 0), juce::jmax (t - 40, 0));
    metadataDisplay.setBounds (c + d + 30, 30, juce::jmax (W - c - d - 40, 0), juce::jmax (t - 40, 0));
    // The border is not used here and keeps zero size.
}
