#pragma once

#include "browser/AltButton.h"
#include "browser/DraggableButton.h"
#include "browser/GUI_Base.h"
#include "guikit/ValueTreeListener.h"
#include "presets/AuditionProcessor.h"

#include <memory>

namespace kelvane::zbr
{

/** The strip under the library panel: the browser's command buttons and the
    audition block, in one of three button sets (load, save, add collection).
    The buttons do nothing of their own; the frame and its owner set their
    onClick. Message thread. */
class BottomBar : public GUI_Base, public juce::Component
{
public:
    /** Switches audition mode and picks its note. Its toggle writes
        "auditionModeActive"; the bar follows that property into the audition
        processor. Message thread. */
    class AuditionComponent : public GUI_Base, public juce::Component
    {
    public:
        explicit AuditionComponent (AuditionProcessor* processor);
        ~AuditionComponent() override;

        using GUI_Base::lookAndFeel;

        void lookAndFeelApplied() override { repaint(); }
        void paint (juce::Graphics&) override;
        void resized() override;

        /** The sharp name and octave of a MIDI note (C-1 for 0, C4 for 60, G9
            for 127); empty outside 0 to 127. */
        static juce::String noteName (int note);

        /** A note menu result: item id i is note i - 1 (0, a dismissed menu,
            does nothing). Ticks the item, moves the slider and sets the note. */
        void noteChosen (int itemId);

        AuditionProcessor* auditionProcessor;
        juce::ToggleButton toggle;
        DraggableButton noteButton;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionComponent)
    };

    explicit BottomBar (AuditionProcessor* processor);
    ~BottomBar() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Prev, Next, Init Patch, Random, Prog Change and the audition block. */
    virtual void showLoadMenuBar();
    /** Prev, Next, Init Patch, Save and Clear Boxes. */
    virtual void showSaveMenuBar();
    /** Close alone. */
    virtual void showAddColMenuBar();

    /** Shares the GUI-state tree and follows its "auditionModeActive", starting
        from the stored value. */
    void setGuiProperties (std::shared_ptr<juce::ValueTree>& tree);

    AuditionComponent audition;
    kelvane::ValueTreeListener guiListener;
    std::shared_ptr<juce::ValueTree> guiProps;
    juce::TextButton prevButton { "Prev" };
    juce::TextButton nextButton { "Next" };
    juce::TextButton initPatchButton { "Init Patch" };
    juce::TextButton closeButton { "Close" };
    juce::TextButton randomButton { "Random" };
    juce::TextButton progChangeButton { "Prog Change" };
    AltButton saveButton;
    juce::TextButton clearBoxesButton { "Clear Boxes" };

private:
    void setModeVisibility (bool navigation, bool load, bool save);
    void followAudition (juce::ValueTree& tree, const juce::Identifier& property);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};

} // namespace kelvane::zbr
