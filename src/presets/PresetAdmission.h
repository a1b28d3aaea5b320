#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>
#include <utility>

// The metadata library's rules for which files of the preset folders it lists,
// shared by its scan, its merge with other instances and its collection import.

namespace kelvane::zbr::mdl
{

/** The only instrument whose presets are listed and whose collections are imported. */
inline const juce::String instrumentName { "Lumetra FM" };

/** A preset's "name" and "collection", which together tell presets apart. */
using PresetKey = std::pair<juce::String, juce::String>;

PresetKey keyOf (const juce::ValueTree& metadata);

/** The "name" and "collection" of every node. */
std::set<PresetKey> keysOf (const juce::ValueTree& library);

/** The preset tree in a file: its root must be "patch" with a "metadata" child.
    isXml says whether the file read as XML at all. */
juce::ValueTree readPresetTree (const juce::File& file, bool& isXml);
juce::ValueTree readPresetTree (const juce::File& file);

/** What a scan makes of one preset file. */
enum class Admission
{
    legacy,    ///< the legacy test took it
    invalid,   ///< not XML at all, or a preset tree that fails the validity tests
    ignored,   ///< XML that is no preset tree, or a preset of another instrument
    duplicate, ///< a preset of a "name" and "collection" already taken
    admitted   ///< a preset for the library; patch holds its tree
};

/** The checks every file of the preset folders passes before it is listed, in
    this order, whoever lists it (a rescan, or the files the cache does not know). */
Admission admit (const juce::File& file, const std::function<bool (juce::File)>& legacyTest, const std::set<PresetKey>& taken,
                 juce::ValueTree& patch);

} // namespace kelvane::zbr::mdl
