#pragma once

#include "browser/ListHeader.h"
#include "browser/LookAndFeel.h"
#include "browser/TextBar.h"

namespace lumetra
{

/** The sheet of browser widgets that `browserrun --sheet` shows: a list
    header with its search bar, a text bar and four list rows, all drawn with
    the base browser look-and-feel and taking mouse and keys. Message thread. */
class BrowserSheet final : public kelvane::zbr::GUI_Base, public juce::Component
{
public:
    BrowserSheet();
    ~BrowserSheet() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    kelvane::zbr::LookAndFeel lookAndFeelInstance;
    kelvane::zbr::ListHeader header { "Patch" };
    kelvane::zbr::TextBar textBar;

    /** Four rows drawn as a list box draws them. */
    class Rows final : public kelvane::zbr::GUI_Base, public juce::Component
    {
    public:
        Rows();
        void paint (juce::Graphics&) override;

        using kelvane::zbr::GUI_Base::lookAndFeel;
        juce::StringArray texts { "ALL", "Bass", "Keys", "Pads" };
        int selectedRow = 1;
        int markedRow = 2;
        int rowHeight = 36;
    };

    Rows rows;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserSheet)
};

} // namespace lumetra
