#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

/** The "Save" button, which reads "Quick Save" while the command modifier
    (Ctrl on Linux) is held as the mouse moves over it. Message thread. */
class AltButton : public juce::TextButton
{
public:
    AltButton();
    ~AltButton() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** True while the button reads "Quick Save". */
    bool altState = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AltButton)
};

} // namespace kelvane::zbr
