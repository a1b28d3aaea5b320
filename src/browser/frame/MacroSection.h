#pragma once

#include "browser/GUI_Base.h"
#include "guikit/TooltipClient.h"
#include "presets/MDL_Manager.h"

#include <deque>
#include <memory>

namespace kelvane::zbr
{

/** Four rotary knobs with captions that name the selected preset's macros
    ("macro_label1" … "macro_label4", or "Macro n" where a label is empty).
    The knobs are bound to nothing and their values are not kept. The product's
    browser builds this section but never shows it. Message thread. */
class MacroSection : public GUI_Base, public juce::Component, public MDL_Manager::Listener
{
public:
    struct MacroKnob
    {
        /** A plain rotary knob; its tooltip client has no parameter, so no tip. */
        class Slider : public juce::Slider, public kelvane::gui::TooltipClient
        {
        };

        Slider slider;
        juce::Label label;
        /** Room for an attachment; nothing is ever attached. */
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    /** Listens to the library until destroyed; captions start as "MACRO n". */
    explicit MacroSection (MDL_Manager* library);
    ~MacroSection() override;

    using GUI_Base::lookAndFeel;

    void lookAndFeelApplied() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** setLabels when the node's "selected" is true. */
    void nodeSelected (juce::ValueTree& node) override;
    /** Caption i shows "macro_label" + (i + 1) of the node, or "Macro " + (i + 1). */
    void setLabels (juce::ValueTree node);

    std::deque<MacroKnob> knobs;
    MDL_Manager* mdlManager;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroSection)
};

} // namespace kelvane::zbr
