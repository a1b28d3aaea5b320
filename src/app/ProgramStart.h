#pragma once

#include <optional>
#include <ostream>

namespace lumetra
{

/** What the program settles from its arguments and its environment before JUCE
    starts (and before anything reads or writes a file): "--help" prints the
    usage to out and gives 0; with no X display to open (DISPLAY unset or
    empty, or naming one that does not answer) one line on err says so and
    gives 1. Nothing (JUCE starts) otherwise. Called by main, once. */
std::optional<int> exitCodeBeforeStart (int argc, const char* const* argv, std::ostream& out, std::ostream& err);

/** Closes the connection the display check left open, once JUCE's own is open
    (it keeps the window-manager atoms it made alive until then). Message thread,
    after JUCE has started; nothing when there is none. */
void releaseStartDisplay();

} // namespace lumetra
