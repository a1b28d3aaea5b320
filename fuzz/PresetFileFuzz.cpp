// Feeds arbitrary bytes to the preset file reader the way a load meets a file:
// the size and nesting check, the XML parser, the tree, then the parameter block's
// text and records. The bytes also go to the block decoder directly, as text and
// as a block, so that mutations reach it without having to survive the XML parser.
// Any crash, hang or sanitizer report is a bug, and so is a decoded block that
// breaks the codec's promises.

#include "NamePool.h"
#include "presets/CheckedXml.h"
#include "presets/ParameterBlock.h"
#include "presets/PresetFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
namespace Block = lumetra::ParameterBlock;

void failWith (const char* message)
{
    std::fprintf (stderr, "preset file fuzz: %s\n", message);
    std::abort();
}

/** Every visited record lies inside the block, has a finite value and a name of
    at most 64 bytes; and no more are visited than the counts promise. */
void walk (const juce::MemoryBlock& block)
{
    if (block.getSize() > Block::maxBlockBytes)
        failWith ("a block over the size limit was accepted");

    if (const auto name = Block::readPatchName (block); name && name->size() > Block::nameBytes)
        failWith ("a patch name longer than its field");

    uint64_t declared = 0, locals = 0;

    const auto check = [] (const Block::Record& r)
    {
        if (! std::isfinite (r.value) || r.name.size() > Block::nameBytes)
            failWith ("a record broke the decoder's promises");
    };

    Block::visitDeclared (block, [&] (const Block::Record& r) { check (r); ++declared; });
    Block::visitLocals (block, [&] (const Block::Record& r) { check (r); ++locals; });

    if (declared * Block::recordBytes > block.getSize() || locals * Block::recordBytes > block.getSize())
        failWith ("more records than the block holds");
}

void decodeText (const juce::String& text)
{
    juce::MemoryBlock block;

    if (Block::fromText (text, block))
        walk (block);
    else if (block.getSize() != 0)
        failWith ("a refused text left a block behind");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto xml = lumetra::PresetFile::parseXml (data, size))
    {
        const auto tree = juce::ValueTree::fromXml (*xml);
        decodeText (tree.getChildWithName ("parameter_data").getProperty ("data").toString());
    }

    // Text reaches the decoder only from a checked document, so as well-formed
    // UTF-8. (JUCE's createStringFromData reads past the end of a lone byte-order
    // mark; nothing of ours calls it on outside bytes.)
    if (const auto textSize = juce::jmin (size, (size_t) (2 << 20)); CheckedXml::isWellFormedUtf8 (data, textSize))
        decodeText (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) textSize));

    walk (juce::MemoryBlock (data, juce::jmin (size, (size_t) Block::maxBlockBytes)));
    fuzzsupport::sweepNamePool();
    return 0;
}
