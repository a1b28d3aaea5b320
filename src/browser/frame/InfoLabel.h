#pragma once

#include "browser/GUI_Base.h"

#include <functional>

namespace kelvane::zbr
{

/** A value label of the information panel, drawn by the browser look-and-feel
    as a rounded background sized to its text. Draws nothing without one.
    Message thread. */
class InfoLabel : public GUI_Base, public juce::Label
{
public:
    InfoLabel();
    ~InfoLabel() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** The width of the text in the label's font, times the look-and-feel's font
        scale (unscaled without a look-and-feel). */
    float getTextWidth() const;

    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;
    bool hoverCallbacksEnabled = false;
    /** Draw the text over several lines. */
    bool multiLine = false;
    /** Draw the background only. */
    bool textHidden = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoLabel)
};

} // namespace kelvane::zbr
