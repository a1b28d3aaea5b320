// Feeds arbitrary bytes to the bounded value-tree reader, twice: as a compressed
// file (inflate, checksum, read) and as an already inflated tree stream, so that
// mutations reach the reader itself and not only the checksum. Any crash, hang or
// sanitizer report is a bug, and so is a valid tree that does not read back as
// itself.

#include "NamePool.h"
#include "presets/KV_GzipHandler.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Written out and read again, a valid tree must give the very same stream. */
void checkRoundTrip (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return;

    const auto first = streamOf (tree);
    const auto again = KV_GzipHandler::readValueTree (first.getData(), first.getSize());

    if (! again.isValid() || streamOf (again) != first)
    {
        std::fprintf (stderr, "tree reader: a valid tree did not read back as itself\n");
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    checkRoundTrip (KV_GzipHandler::getValueTreeFromCompressedData (data, size));
    checkRoundTrip (KV_GzipHandler::readValueTree (data, size));
    fuzzsupport::sweepNamePool();
    return 0;
}
