/*
 * Stores a value tree as one zlib stream and reads it back only when its checksum matches. Writing
 * compresses in memory first, then fills a temporary file that takes the target's place as the
 * last step. Reading bounds the size before and during inflation, then compares an Adler-32 sum of
 * the inflated bytes with the one stored in the file. A failure gives false or an invalid tree,
 * without a reason.
 */
#include "processor/KV_GzipHandler.h"

namespace
{
uint32_t adler32 (const uint8_t* data, size_t size) noexcept
{
    constexpr uint32_t mod = 65521;
    uint32_t a = 1, b = 0;

    while (size > 0)
    {
        // 5552 bytes is the most that cannot overflow the sums before the modulo.
        const size_t chunk = std::min<size_t> (size, 5552);

        for (size_t i = 0; i < chunk; ++i)
        {
            a += data[i];
            b += a;
        }

        a %= mod;
        b %= mod;
        data += chunk;
        size -= chunk;
    }

    // The single byte 97 gives a = 98 and b = 98, so 0x00620062; no bytes at all give 1.
    return (b << 16) | a;
}
} // namespace

bool KV_GzipHandler::writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::MemoryOutputStream compressed;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, -1, 0); // 0: zlib format, 15-bit window
        tree.writeToStream (zipper);
        zipper.flush();
    }

    juce::TemporaryFile temporary (file);

    {
        // The scope closes the file before the replacement below, since Windows may refuse to move
        // a file that is still open.
        juce::FileOutputStream out (temporary.getFile(), 32768);

        if (! out.openedOk() || ! out.write (compressed.getData(), compressed.getDataSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

juce::ValueTree KV_GzipHandler::getValueTreeFromFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto size = file.getSize();

    // A zlib stream has at least a 2-byte header and a 4-byte check value.
    if (size < 6 || size > maxCompressedSize)
        return {};

    juce::MemoryBlock raw;

    // The sizes must agree because the check value is later indexed from size, not from the
    // block's own length.
    if (! file.loadFileAsData (raw) || (juce::int64) raw.getSize() != size)
        return {};

    juce::MemoryInputStream source (raw, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream inflated;
    char chunk[16384];

    for (;;)
    {
        const int got = inflater.read (chunk, (int) sizeof (chunk));

        if (got <= 0)
            break;

        if ((juce::int64) inflated.getDataSize() + got > maxDecompressedSize)
            return {};

        inflated.write (chunk, (size_t) got);
    }

    // The stream's own check value closes the file: a damaged or truncated stream
    // inflates to something whose checksum differs, and is refused whole.
    const auto* bytes = static_cast<const uint8_t*> (raw.getData());
    // Stored high byte first in the file's last four bytes, so data appended after the stream
    // makes the comparison fail as well.
    const auto stored = (uint32_t (bytes[size - 4]) << 24) | (uint32_t (bytes[size - 3]) << 16)
                      | (uint32_t (bytes[size - 2]) << 8) | uint32_t (bytes[size - 1]);

    if (inflated.getDataSize() == 0 || adler32 (static_cast<const uint8_t*> (inflated.getData()), inflated.getDataSize()) != stored)
        return {};

    auto tree = juce::ValueTree::readFromData (inflated.getData(), inflated.getDataSize());
    return tree.isValid() ? tree.createCopy() : juce::ValueTree();
}
