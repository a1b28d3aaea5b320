#pragma once

#include "browser/IconButton.h"
#include "browser/TextBar.h"
#include "browser/TransformablePopup.h"

namespace kelvane::zbr
{

/** A text bar of at most 15 characters with a clear button and a menu of
    the fields to search: 1 "Name", 2 "Author", 3 "Notes". The two buttons lie
    over the right 30 % of the bar. Message thread. */
class SearchBar : public TextBar
{
public:
    SearchBar();
    ~SearchBar() override;

    /** As the text bar's, without a character count. */
    void paint (juce::Graphics&) override;
    void resized() override;
    /** A search field never counts its characters, though it has a limit. */
    bool showsCount() const override { return false; }

    /** Receives the id chosen in the options menu, 0 when it was dismissed. */
    std::function<void (int)> onSearchOptionChanged;
    IconButton clearButton;
    IconButton optionsButton;
    TransformablePopup optionsMenu;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchBar)
};

} // namespace kelvane::zbr
