/*
 * Draws alerts through the look-and-feel and places their buttons, text field or progress bar in
 * proportion to the alert's size. A button click runs the callback first and then hides the alert,
 * and hiding is the signal for its deletion. Nothing is painted until the look-and-feel pointer
 * has been set.
 */
#include "guikit/AlertComponentBase.h"

#include "guikit/GlobalLookAndFeel.h"

namespace kelvane::gui
{

namespace
{
int nearest (double x)
{
    // Ties go to the even integer.
    return (int) std::nearbyint (x);
}

// The strip a text field or progress bar takes: 20 % to 80 % across, from top
// to 85 % down.
juce::Rectangle<int> middleStrip (int w, int h, double top)
{
    // The height is what lies below 85 % of h, whatever top is: for w = 400, h = 200 and top =
    // 0.55 the strip is x 80, y 110, width 240, height 200 - 170 = 30. The jmin calls keep both
    // sizes from going negative.
    const auto x = juce::jmin (w, nearest (w * 0.19999999));
    return { x, nearest (h * top), juce::jmin (w - x, nearest (w * 0.6)), h - juce::jmin (h, nearest (h * 0.85)) };
}
} // namespace

AlertComponentBase::AlertComponentBase (juce::String alertTitle, juce::String alertMessage)
    : title (std::move (alertTitle)), message (std::move (alertMessage))
{
}

AlertComponentBase::~AlertComponentBase() = default;

void AlertComponentBase::paint (juce::Graphics& g)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->drawAlertComponentBase (g, getLocalBounds(), title, message, {}, {});
}

AlertWithButtons::AlertWithButtons (juce::String alertTitle, juce::String alertMessage, Callback onButton,
                                    juce::StringArray texts)
    : AlertComponentBase (std::move (alertTitle), std::move (alertMessage)),
      buttonTexts (std::move (texts)),
      callback (std::move (onButton))
{
    for (const auto& text : buttonTexts)
    {
        auto* button = buttons.add (new juce::TextButton());
        addAndMakeVisible (button);
        button->setButtonText (text);
        button->setName (text);
        button->onClick = [this, button] {
            // The callback may end the owner's life (and with it the manager's):
            // touch the alert afterwards only when it still exists.
            juce::Component::SafePointer<AlertWithButtons> self (this);
            if (callback)
                callback (this, button);
            if (self != nullptr)
                setVisible (false);
        };
    }
}

void AlertWithButtons::resized()
{
    const double w = getWidth(), h = getHeight();
    const auto n = buttons.size();

    // Centres n slots of 17.5 % each. For w = 400 and n = 2, x starts at 400 * 0.325 = 130; slots
    // are 70 wide with a margin of 10 on both sides, so the buttons start at 140 and 210, each 50
    // wide.
    auto x = juce::jmin (getWidth(), nearest (w * (0.5 - n * 0.175 * 0.5)));
    const auto y = nearest (h * 0.8);
    auto remaining = getWidth() - x;

    for (auto* button : buttons)
    {
        const auto slot = (int) (w * 0.175);
        const auto margin = nearest (w * 0.025);
        const auto buttonHeight = (int) (h * 0.15);
        button->setBounds (x + margin, y, juce::jmax (0, slot - 2 * margin), juce::jmax (0, buttonHeight));

        // x + remaining stays equal to the width, so x never steps past the right edge.
        const auto step = juce::jmin (remaining, nearest (w * 0.175));
        x += step;
        remaining -= step;
    }
}

AlertWithTextbox::AlertWithTextbox (juce::String alertTitle, juce::String alertMessage, Callback onButton,
                                    juce::StringArray texts)
    : AlertWithButtons (std::move (alertTitle), std::move (alertMessage), std::move (onButton), std::move (texts))
{
    addAndMakeVisible (textEditor);
    textEditor.setJustification (juce::Justification (32));
}

void AlertWithTextbox::paint (juce::Graphics& g)
{
    if (lookAndFeel != nullptr)
        lookAndFeel->drawAlertWithTextbox (g, getLocalBounds(), title, message, {}, {});
}

void AlertWithTextbox::resized()
{
    textEditor.setBounds (middleStrip (getWidth(), getHeight(), 0.55));
    // The font takes half the field's new height, so the bounds must be set first.
    textEditor.applyFontToAllText (GlobalLookAndFeel::getKitFont ("Sintony", (float) textEditor.getHeight() * 0.5f));
    AlertWithButtons::resized();
}

// The bar keeps a reference to progressToShow, so a local variable of the caller will not do.
AlertWithProgressBar::AlertWithProgressBar (juce::String alertTitle, double& progressToShow)
    : AlertComponentBase (std::move (alertTitle), {}), progressBar (progressToShow)
{
    addAndMakeVisible (progressBar);
}

void AlertWithProgressBar::resized()
{
    progressBar.setBounds (middleStrip (getWidth(), getHeight(), 0.6));
}

} // namespace kelvane::gui
