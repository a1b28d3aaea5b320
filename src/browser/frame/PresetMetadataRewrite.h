#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace kelvane::zbr
{

/** What became of a preset file asked to carry a new metadata value. */
enum class PresetRewrite
{
    written,    ///< the target holds the preset with the new value
    unreadable, ///< the source is missing, a folder or does not parse: nothing written
    notWritten  ///< the source parsed but the target could not be written: it is as it was
};

/** Reads the preset file source, sets key on its first "metadata" child (a file
    without one is written unchanged) and writes the result to target in JUCE's
    default XML text form, through a temporary beside it. source and target may
    be the same file. Touches only those files, so any thread may call it. */
PresetRewrite rewritePresetMetadata (const juce::File& source, const juce::File& target, const juce::Identifier& key,
                                     const juce::var& value);

} // namespace kelvane::zbr
