#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The processor's side of "browser_props.kelvane". Message thread. */
namespace BrowserProperties
{
/** The browser properties in this file, or the defaults ("BrowserProperties" with
    "isBrowserVisible" false and "zbrFontSize" 1) when it is missing or unreadable.
    A damaged file is kept aside first, as the next save replaces it. A whole file
    that memory did not suffice to read, one the system would not let us read
    (said once), and a damaged one that could not be moved aside give the
    defaults and set unread: it is left in place and must not be written over in
    this run. */
juce::ValueTree read (const juce::File& file, bool& unread);

/** The same for the file's content already decoded (an invalid tree when it could
    not be); whyNot says what was wrong with it, in the log line. */
juce::ValueTree fromDecoded (juce::ValueTree decoded, const juce::File& file, const juce::String& whyNot = "is damaged");
} // namespace BrowserProperties
