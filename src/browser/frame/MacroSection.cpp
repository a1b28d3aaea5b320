/*
 * Builds four captioned rotary knobs and keeps the captions in step with the metadata library. A
 * node the library reports goes through nodeSelected, which drops unselected ones, to setLabels,
 * which rewrites the captions. Knob values are not read here.
 */
#include "browser/frame/MacroSection.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
int near (float x) { return juce::roundToInt (x); }
} // namespace

MacroSection::MacroSection (MDL_Manager* library) : mdlManager (library)
{
    // The library is not owned and may be null; otherwise it must outlive this section, whose
    // destructor deregisters from it.
    if (mdlManager != nullptr)
        mdlManager->addListener (this);

    for (int n = 1; n <= 4; ++n)
    {
        // A deque builds the knob in place and does not move it when it grows, so the child
        // pointers held by the parent stay valid.
        auto& knob = knobs.emplace_back();
        addAndMakeVisible (knob.slider);
        knob.slider.setName ("Macro" + juce::String (n));
        knob.slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        knob.slider.setRange (0.0, 1.0, 0.0);
        knob.slider.setComponentID (juce::String (n));

        addAndMakeVisible (knob.label);
        knob.label.setText ("MACRO " + juce::String (n), juce::dontSendNotification);
        knob.label.setJustificationType (juce::Justification::centred);
        knob.label.setComponentID (juce::String (n));
    }
}

MacroSection::~MacroSection()
{
    if (mdlManager != nullptr)
        mdlManager->removeListener (this);
}

void MacroSection::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        for (auto& knob : knobs)
            knob.label.setFont (lookAndFeel->getOswaldFont());
}

void MacroSection::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void MacroSection::nodeSelected (juce::ValueTree& node)
{
    if ((bool) node.getProperty (Identifiers::selectedID))
        setLabels (node);
}

void MacroSection::setLabels (juce::ValueTree node)
{
    for (size_t i = 0; i < knobs.size() && i < 4; ++i)
    {
        const auto text = node.getProperty (Identifiers::macroLabelID[i]).toString();
        knobs[i].label.setText (text.isNotEmpty() ? text : "Macro " + juce::String ((int) i + 1),
                                juce::dontSendNotification);
    }
}

void MacroSection::resized()
{
    const int W = getWidth(), H = getHeight(), n = (int) knobs.size();
    // For 800 by 200 pixels, K is 160, yk 80, yl 175, hl 40 and c 100.
    const int K = near (0.8f * (float) H), yk = near (0.4f * (float) H);
    const int yl = near (0.875f * (float) H), hl = near (0.2f * (float) H);
    const int c = near (0.125f * (float) W);

    for (int i = 0; i < n; ++i)
    {
        // Columns are 2c apart and counted from the right: with c = 100 and four knobs the centres
        // are 101, 301, 501 and 701, while three knobs would start at 301.
        const int x = (i - n + 4) * 2 * c + c + 1;
        auto& knob = knobs[(size_t) i];
        knob.slider.setSize (K, K);
        knob.slider.setCentrePosition (x, yk);
        knob.label.setSize (K, hl);
        knob.label.setCentrePosition (x, yl);
    }
}

} // namespace kelvane::zbr
