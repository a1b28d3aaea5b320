#pragma once

#include "engine/KV_DurableWriter.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** Reading and writing preset files. Preset files come from anywhere (shared,
    downloaded, damaged), so the reader refuses what JUCE's parser cannot take
    safely: it recurses once per nesting level and can loop for ever on some texts. */
namespace lumetra::PresetFile
{
constexpr juce::int64 maxFileBytes = 1 << 20;
constexpr int maxDepth = 32;

/** True when the text's elements nest no deeper than maxDepth, no processing
    instruction follows the first element, no tag holds a "<" (JUCE's parser can
    loop for ever on such texts) and there is no document type (whose entities
    JUCE would expand). Looks only at the tag structure (comments, CDATA, declarations and
    quoted attribute values are skipped), so a text it passes may still fail to parse. */
bool isStructureAcceptable (const char* text, size_t size);

/** The file's root element, or nullptr when the file is missing, a folder, larger
    than maxFileBytes, refused by isStructureAcceptable or unreadable for
    CheckedXml::parse (not well-formed UTF-8, or not XML). */
std::unique_ptr<juce::XmlElement> readXml (const juce::File& file);

/** Likewise for text already in memory (the same checks). */
std::unique_ptr<juce::XmlElement> parseXml (const void* data, size_t size);

/** What became of a preset file asked to carry changed metadata. */
enum class Rewrite
{
    written,    ///< the target holds the preset with the change
    unreadable, ///< the source is missing, a folder or does not parse: nothing written
    notWritten, ///< the source parsed but the target could not be written: it is as it was
    readOnly    ///< a factory preset, whose file no edit changes: nothing written
};

/** The tree as a preset file holds it: XML in JUCE's default text format. Empty
    for a tree that gives no XML. */
juce::String toText (const juce::ValueTree& tree);

/** Writes the tree as toText gives it through KV_DurableWriter: with replace, an
    existing target is replaced whole or left as it was; with keepExisting,
    nothing already at the target is ever replaced. */
KV_DurableWriter::Result writeTree (const juce::ValueTree& tree, const juce::File& target, KV_DurableWriter::Mode mode);
} // namespace lumetra::PresetFile
