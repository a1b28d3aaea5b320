#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

class LookAndFeel;

/** Mix-in, first among the bases, of every browser component. Widgets draw
    with the browser look-and-feel this pointer designates, so they must not
    paint before it is set. Message thread. */
class GUI_Base
{
public:
    GUI_Base() = default;
    virtual ~GUI_Base();

    /** Runs after the look-and-feel pointer was set; widgets re-read colours
        and fonts here. */
    virtual void lookAndFeelApplied() {}

    /** Copies this component's look-and-feel pointer into every child of
        parent that is a GUI_Base, in child order, calls its lookAndFeelApplied
        and recurses into it. A child that is not a GUI_Base is skipped together
        with everything below it. */
    void applyLookAndFeelRecursively (juce::Component* parent);

    LookAndFeel* lookAndFeel = nullptr;
    juce::Component* component = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE (GUI_Base)
};

} // namespace kelvane::zbr
