#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <unordered_set>

namespace kelvane::zbr
{

/** Free names for new preset files in one folder: "name.xml" when no file holds it,
    else "name (2).xml", "name (3).xml" and so on up to "name (maxNumber).xml".

    It remembers how far each name got, so that n files of one name cost about n
    looks at the folder in all (asked afresh for each, n²/2). A name handed out
    counts as taken from then on, whether or not its file is then written. Any
    thread, one at a time. */
class FreeFileNames
{
public:
    explicit FreeFileNames (juce::File folder, int maxNumber = defaultMaxNumber);

    /** The next free file for name directly inside the folder, or an invalid File
        when the name cannot be a file name (MDL_Manager::isUsableFileName), would
        not land directly inside the folder, or every number up to maxNumber is taken. */
    juce::File next (const juce::String& name);

    /** True when the last next() found every number of its name taken (rather than
        a name that cannot be a file name). */
    bool ranOutOfNumbers() const noexcept { return allTaken; }

    /** How many names were looked for in the folder so far. */
    int getProbeCount() const noexcept { return probes; }

    static constexpr size_t maxNameBytes = 200;
    static constexpr int defaultMaxNumber = 9999;

private:
    juce::File folder;
    int maxNumber;
    std::unordered_map<juce::String, int> nextNumber; // per name, the number to look at next (1: the plain name)
    std::unordered_set<juce::String> handedOut;       // file names given, which another name's numbers may reach
    int probes = 0;
    bool allTaken = false;
};

} // namespace kelvane::zbr
