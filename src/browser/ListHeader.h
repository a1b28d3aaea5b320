#pragma once

#include "browser/SearchBar.h"

namespace kelvane::zbr
{

/** The opaque title strip above a browser list. The one header that shows
    its search bar draws its title on the left and the bar in its middle
    half; any other draws its title centred. Message thread. */
class ListHeader : public GUI_Base, public juce::Component
{
public:
    explicit ListHeader (juce::String title);
    ~ListHeader() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Set before the header is first laid out. */
    bool showSearchBar = false;
    SearchBar searchBar;
    juce::String title;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListHeader)
};

} // namespace kelvane::zbr
