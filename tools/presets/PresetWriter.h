#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace lumetra::factory
{
/** Builds the instrument with its preset store and saves every preset of the
    table through the store's own writer, then puts the files into target,
    replacing the .xml files there. The store's folders and files live in
    scratch; HOME must already point somewhere throwaway, since the instrument
    keeps its settings there. Message thread, JUCE initialised. On failure
    returns false and says why in error. */
bool writePresets (const juce::File& target, const juce::File& scratch, std::string& error);
} // namespace lumetra::factory
