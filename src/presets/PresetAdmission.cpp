/*
 * Decides whether one preset file enters the library. admit reads the file through readPresetTree,
 * then looks up the key of its metadata in the caller's set, which keysOf can build from an
 * existing library. admit does not add to that set, so a later file with the same key counts as a
 * duplicate only if the caller has inserted the first one's key.
 */
#include "presets/PresetAdmission.h"

#include "presets/Identifiers.h"
#include "presets/MDL_Manager.h"
#include "presets/PresetFile.h"

namespace kelvane::zbr::mdl
{

namespace
{
using ID = Identifiers;
} // namespace

PresetKey keyOf (const juce::ValueTree& metadata)
{
    // A missing property reads as an empty string, so presets lacking both share one key.
    return { metadata.getProperty (ID::nameID).toString(), metadata.getProperty (ID::collectionID).toString() };
}

juce::ValueTree readPresetTree (const juce::File& file, bool& isXml)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    isXml = xml != nullptr;

    if (xml == nullptr || ! xml->hasTagName ("patch"))
        return {};

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.getChildWithName (ID::metaDataID).isValid() ? tree : juce::ValueTree();
}

juce::ValueTree readPresetTree (const juce::File& file)
{
    bool isXml = false;
    return readPresetTree (file, isXml);
}

Admission admit (const juce::File& file, const std::function<bool (juce::File)>& legacyTest, const std::set<PresetKey>& taken,
                 juce::ValueTree& patch)
{
    if (legacyTest && legacyTest (file))
        return Admission::legacy;

    bool isXml = false;
    patch = readPresetTree (file, isXml);

    // A file that is not XML at all is named with the invalid ones, not passed over in silence.
    if (! isXml)
        return Admission::invalid;

    if (! patch.isValid())
        return Admission::ignored;

    if (MDL_Manager::testForInvalidPatch (patch, file))
        return Admission::invalid;

    const auto metadata = patch.getChildWithName (ID::metaDataID);

    // Tested before the instrument, so another instrument's preset whose key is taken gives
    // duplicate, not ignored.
    if (taken.count (keyOf (metadata)) > 0)
        return Admission::duplicate;

    // Exact: a preset of another instrument, or a misspelt name, is not ours.
    if (metadata.getProperty (ID::instrumentID).toString() != instrumentName)
        return Admission::ignored;

    return Admission::admitted;
}

std::set<PresetKey> keysOf (const juce::ValueTree& library)
{
    std::set<PresetKey> keys;

    for (const auto& node : library)
        keys.insert (keyOf (node));

    return keys;
}

} // namespace kelvane::zbr::mdl
