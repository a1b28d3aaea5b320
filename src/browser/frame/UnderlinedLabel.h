#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

/** A heading of the information panel: the label, underlined over 80 % of its
    width in its text colour. Message thread. */
class UnderlinedLabel : public juce::Label
{
public:
    UnderlinedLabel();
    ~UnderlinedLabel() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnderlinedLabel)
};

} // namespace kelvane::zbr
