#pragma once

#include "presets/PresetFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace kelvane::zbr
{

/** What became of a preset file asked to carry a new metadata value. */
using PresetRewrite = lumetra::PresetFile::Rewrite;

/** Reads the preset file source, sets key on its first "metadata" child (a file
    without one is written unchanged) and writes the result to target in JUCE's
    default XML text form, through the durable writer: the same file is replaced
    whole, another target only when nothing is there yet. Touches only those
    files, so any thread may call it. */
PresetRewrite rewritePresetMetadata (const juce::File& source, const juce::File& target, const juce::Identifier& key,
                                     const juce::var& value);

} // namespace kelvane::zbr
