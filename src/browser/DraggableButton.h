#pragma once

#include "browser/GUI_Base.h"
#include "browser/TransformablePopup.h"

namespace kelvane::zbr
{

/** A value that looks like a browser button: dragging changes it, and a
    right click or command click offers a menu of values. Draws nothing until
    the browser look-and-feel arrives. Message thread. */
class DraggableButton : public GUI_Base, public juce::Slider
{
public:
    DraggableButton();
    ~DraggableButton() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** valueToText of the value when set, else the slider's own text. */
    juce::String getTextFromValue (double value) override;

    /** The menu's owner is this button unless the caller chooses another. */
    TransformablePopup popup;
    std::function<void (int)> onPopupResult;
    std::function<juce::String (double)> valueToText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableButton)
};

} // namespace kelvane::zbr
