#include "editor/mainComponent.h"

#include "processor/KestroTestAudioProcessor.h"
#include "views/EmbeddedImageStore.h"

namespace
{
const juce::Identifier browserVisibleKey ("isBrowserVisible");
} // namespace

mainComponent::mainComponent (KestroTestAudioProcessor& p) : processor (p)
{
    canvasImageName.clear();
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
    backgroundColour = juce::Colours::azure;

    addAndMakeVisible (browser);
    browser.setVisible ((bool) processor.getBrowserProperties().getProperty (browserVisibleKey, false));
    browser.closeButton.onClick = [this] { setBrowserVisible (false); };

    if (auto* balance = processor.getValueTreeState().getParameter ("oscbalance"))
    {
        balanceListener.attachTo (balance, [this] (float v) { oscBalanceChanged (v); });
        oscBalanceChanged (balanceListener.getValue());
    }

    auto& settings = processor.getUserSettings().getTree();
    settings.addListener (this);
    settings.sendPropertyChangeMessage (UserSettings::ZBRFontSize);
}

mainComponent::~mainComponent()
{
    processor.getUserSettings().getTree().removeListener (this);
}

void mainComponent::setBrowserVisible (bool shouldBeVisible)
{
    browser.setVisible (shouldBeVisible);
    processor.getBrowserProperties().setProperty (browserVisibleKey, shouldBeVisible, nullptr);
}

void mainComponent::userSettingChanged (const juce::Identifier& setting, const juce::var& value)
{
    if (setting != UserSettings::ZBRFontSize)
        return;

    browser.setFontSize ((float) (double) value * 0.1f + 1.0f);
}

void mainComponent::oscBalanceChanged (float balance)
{
    browserAccent = juce::Colour (0x4c19f1b5).interpolatedWith (juce::Colour (0x4cff56da), (balance + 1.0f) * 0.5f);
    browser.setAccentColour (browserAccent);
    browser.repaint();
}

void mainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // A name that is not embedded draws nothing and is looked up again next time.
    if (canvasImage.isNull() && canvasImageName.isNotEmpty())
        canvasImage = EmbeddedImageStore::get (canvasImageName.toStdString());

    if (canvasImage.isValid() && ! g.getClipBounds().isEmpty())
        scaledCanvasImage.drawImage (g, canvasImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void mainComponent::resized()
{
    for (auto* child : getChildren())
        child->resized();

    const int w = getWidth(), h = getHeight();
    const int mx = (int) (0.02 * w), my = (int) (0.11 * h);
    browser.setTransform ({});
    browser.setBounds (mx, my - 65, juce::jmax (0, w - 2 * mx), juce::jmax (0, h - 2 * my));
}
