/*
 * Holds the preset browser over a painted canvas and keeps its look in step with the user settings
 * and the "oscbalance" parameter. The constructor creates the browser only if the processor has a
 * patch manager, so later code checks for null. It then registers for each source of change and
 * applies the current value straight away, through the same handlers that serve later changes. The
 * canvas image is loaded on first paint and kept.
 */
#include "editor/mainComponent.h"

#include "processor/KestroTestAudioProcessor.h"
#include "views/EmbeddedImageStore.h"

using StateNodes = Lumetra_PatchBrowser::StateNodes;

mainComponent::mainComponent (KestroTestAudioProcessor& p) : processor (p)
{
    if (auto* store = processor.getPatchManager())
    {
        browser = std::make_unique<Lumetra_PatchBrowser> (*store);
        browserLink = std::make_unique<BrowserOverlayLink> (*browser, processor.getBrowserProperties());
    }

    canvasImageName.clear();
    tooltipWindow = std::make_unique<juce::TooltipWindow> (this);
    backgroundColour = juce::Colours::azure;

    if (browser != nullptr)
    {
        browser->GUI_Base::component = browser.get();
        browser->GUI_Base::lookAndFeel = &browserLookAndFeel;
        browser->setLookAndFeel (&browserLookAndFeel);
        browser->applyLookAndFeelRecursively (browser.get());

        addAndMakeVisible (*browser);
        // A missing property counts as false, so the browser starts hidden.
        browser->setVisible ((bool) processor.getBrowserProperties().getProperty (StateNodes::BrowserVisible, false));
        browserLink->installActions();
    }

    if (auto* balance = processor.getValueTreeState().getParameter ("oscbalance"))
    {
        balanceListener.attachTo (balance, [this] (float v) { oscBalanceChanged (v); });
        oscBalanceChanged (balanceListener.getValue());
    }

    auto& settings = processor.getUserSettings().getTree();
    settings.addListener (this);
    // Must follow addListener: the message brings the stored font size to userSettingChanged,
    // which would otherwise wait for the next change.
    settings.sendPropertyChangeMessage (StateNodes::ZBRFontSize);
}

mainComponent::~mainComponent()
{
    processor.getUserSettings().getTree().removeListener (this);
}

void mainComponent::setBrowserVisible (bool shouldBeVisible)
{
    if (browserLink != nullptr)
        browserLink->setBrowserVisible (shouldBeVisible);
}

void mainComponent::userSettingChanged (const juce::Identifier& setting, const juce::var& value)
{
    if (setting != StateNodes::ZBRFontSize || browser == nullptr)
        return;

    browser->setFontSize ((float) (double) value * 0.1f + 1.0f);
}

void mainComponent::oscBalanceChanged (float balance)
{
    // Maps -1..+1 to a proportion of 0..1, so a balance of 0 gives the even mix at 0.5. Both end
    // colours have alpha 0x4c, which keeps the accent translucent throughout.
    browserLookAndFeel.accentColour
        = juce::Colour (0x4c19f1b5).interpolatedWith (juce::Colour (0x4cff56da), (balance + 1.0f) * 0.5f);
    if (browser != nullptr)
        browser->repaint();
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
    // JUCE calls a child's resized only when its own size changes; this loop also reaches children
    // whose bounds stayed the same.
    for (auto* child : getChildren())
        child->resized();

    const int w = getWidth(), h = getHeight();
    const int mx = (int) (0.02 * w), my = (int) (0.11 * h);
    if (browser != nullptr)
    {
        browser->setTransform ({});
        // At 1000 x 800, mx is 20 and my is 88, so the browser gets x 20, y 23, width 960 and
        // height 624. The jmax calls keep the size from going negative.
        browser->setBounds (mx, my - 65, juce::jmax (0, w - 2 * mx), juce::jmax (0, h - 2 * my));
    }
}
