#include "browser/frame/PresetMetadataRewrite.h"

#include "presets/Identifiers.h"
#include "presets/PresetFile.h"

namespace kelvane::zbr
{

PresetRewrite rewritePresetMetadata (const juce::File& source, const juce::File& target, const juce::Identifier& key,
                                     const juce::var& value)
{
    const auto xml = lumetra::PresetFile::readXml (source);
    if (xml == nullptr)
        return PresetRewrite::unreadable;

    auto preset = juce::ValueTree::fromXml (*xml);
    if (! preset.isValid())
        return PresetRewrite::unreadable;

    if (auto metadata = preset.getChildWithName (Identifiers::metaDataID); metadata.isValid())
        metadata.setProperty (key, value, nullptr);

    // Nothing to trash: the target is either this same preset or a free name, which
    // another file that appeared since must not lose.
    const auto mode = target == source ? KV_DurableWriter::Mode::replace : KV_DurableWriter::Mode::keepExisting;
    return lumetra::PresetFile::writeTree (preset, target, mode) ? PresetRewrite::written : PresetRewrite::notWritten;
}

} // namespace kelvane::zbr
