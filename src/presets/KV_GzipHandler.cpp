#include "presets/KV_GzipHandler.h"

#include "engine/KV_DurableWriter.h"
#include "presets/CheckedXml.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
/** The Adler-32 sum of the bytes that gave adler (1 for none) followed by these. */
uint32_t adler32 (uint32_t adler, const uint8_t* data, size_t size) noexcept
{
    constexpr uint32_t mod = 65521;
    uint32_t a = adler & 0xffff, b = adler >> 16;

    while (size > 0)
    {
        // 5552 bytes is the most that cannot overflow the sums before the modulo.
        const size_t chunk = std::min<size_t> (size, 5552);

        size_t i = 0;

        // Eight bytes a turn, written out: one loop test per eight bytes, not per byte.
        for (; i + 8 <= chunk; i += 8)
        {
            const auto* d = data + i;
            a += d[0]; b += a;
            a += d[1]; b += a;
            a += d[2]; b += a;
            a += d[3]; b += a;
            a += d[4]; b += a;
            a += d[5]; b += a;
            a += d[6]; b += a;
            a += d[7]; b += a;
        }

        for (; i < chunk; ++i)
        {
            a += data[i];
            b += a;
        }

        a %= mod;
        b %= mod;
        data += chunk;
        size -= chunk;
    }

    return (b << 16) | a;
}

/** Well-formed UTF-8 (RFC 3629): JUCE's own check lets overlong forms through,
    and its stream writer then counts such a text shorter than the bytes it holds. */
bool isWellFormedUtf8 (const uint8_t* s, size_t n) noexcept
{
    return CheckedXml::isWellFormedUtf8 (s, n);
}

/** A cursor over the inflated bytes. Each read checks what is left first, so a
    count or length in the stream can never send it past the end. */
class TreeStreamReader
{
public:
    using ReadFailure = KV_GzipHandler::ReadFailure;

    /** What one stream may still make, shared by the readers of its arrays. */
    struct Budget
    {
        explicit Budget (const KV_GzipHandler::Limits& limits)
            : itemsLeft (limits.itemsPerEntry > 0 ? 1 + KV_GzipHandler::maxPropertiesPerTree : limits.items),
              itemsPerEntry (limits.itemsPerEntry), entries (limits.entries)
        {
        }

        // Counted per entry: the root and its properties first, then so many per
        // entry the root says it holds.
        juce::int64 itemsLeft;
        int itemsPerEntry, entries;
        std::unordered_set<std::string_view> names; // views into the stream, which outlives the read
        ReadFailure failure = ReadFailure::damaged;
    };

    TreeStreamReader (const uint8_t* start, size_t size, Budget& b) noexcept : p (start), left (size), budget (b) {}

    size_t remaining() const noexcept { return left; }

    /** The tree at the cursor; invalid when the stream breaks a rule. */
    juce::ValueTree readTree (int depth)
    {
        if (depth > KV_GzipHandler::maxTreeDepth || ! take (1))
            return {};

        juce::Identifier type;

        if (! readName (type))
            return {};

        juce::ValueTree tree { type };
        int count = 0;

        // A property takes at least three bytes: a one-letter name, its NUL and a value size.
        if (! readCount (count, 3))
            return {};

        // Each property is looked for among those before it.
        if (count > KV_GzipHandler::maxPropertiesPerTree || ! take (count))
            return tooMany();

        for (int i = 0; i < count; ++i)
        {
            juce::Identifier name;
            juce::var value;

            if (! readName (name) || ! readValue (value, depth))
                return {};

            tree.setProperty (name, value, nullptr);
        }

        // A child takes at least four bytes: a one-letter type, its NUL and two counts.
        if (! readCount (count, 4))
            return {};

        if (depth == 1 && budget.itemsPerEntry > 0)
        {
            if (count > budget.entries)
                return tooMany();

            budget.itemsLeft += (juce::int64) count * budget.itemsPerEntry;
        }

        for (int i = 0; i < count; ++i)
        {
            auto child = readTree (depth + 1);

            if (! child.isValid())
                return {};

            tree.appendChild (child, nullptr);
        }

        return tree;
    }

private:
    /** Takes n items from the budget; false when it has not that many left. */
    bool take (int n) noexcept
    {
        if ((juce::int64) n > budget.itemsLeft)
        {
            budget.failure = ReadFailure::tooMany;
            return false;
        }

        budget.itemsLeft -= n;
        return true;
    }

    juce::ValueTree tooMany() noexcept
    {
        budget.failure = ReadFailure::tooMany;
        return {};
    }

    bool readByte (uint8_t& out) noexcept
    {
        if (left < 1)
            return false;

        out = *p++;
        --left;
        return true;
    }

    bool readBytes (void* out, size_t n) noexcept
    {
        if (left < n)
            return false;

        std::memcpy (out, p, n);
        p += n;
        left -= n;
        return true;
    }

    /** JUCE's compressed int: a size byte (bit 7 the sign) and up to four little-endian bytes. */
    bool readCompressedInt (int& out) noexcept
    {
        uint8_t head = 0;

        if (! readByte (head))
            return false;

        const int n = head & 0x7f;
        uint8_t bytes[4] = {};

        if (n > 4 || ! readBytes (bytes, (size_t) n))
            return false;

        const uint32_t magnitude = uint32_t (bytes[0]) | (uint32_t (bytes[1]) << 8) | (uint32_t (bytes[2]) << 16) | (uint32_t (bytes[3]) << 24);

        // Counts and sizes are never negative and fit an int.
        if ((head & 0x80) != 0 || magnitude > (uint32_t) std::numeric_limits<int>::max())
            return false;

        out = (int) magnitude;
        return true;
    }

    /** A count of items that each need at least minBytes: more than the bytes left can hold is a lie. */
    bool readCount (int& out, size_t minBytes) noexcept
    {
        return readCompressedInt (out) && (size_t) out <= left / minBytes;
    }

    /** A non-empty NUL-terminated UTF-8 name. Taken from JUCE's name pool straight
        from the bytes: a name read before (most are) then costs no new text. */
    bool readName (juce::Identifier& out)
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (p, 0, left));

        if (end == nullptr || end == p)
            return false;

        const auto length = (size_t) (end - p);

        if (! isWellFormedUtf8 (p, length))
            return false;

        const auto* start = reinterpret_cast<const char*> (p);
        auto& recent = recentNames[recentSlot (start, length)];

        // Trees repeat their property names child after child: a name met a moment
        // ago is taken again without a search of the pool. A new one enters JUCE's
        // pool, a sorted list that grows by one insertion a name.
        if (! isName (recent, start, length))
        {
            if (budget.names.emplace (start, length).second && budget.names.size() > (size_t) KV_GzipHandler::maxDistinctNames)
            {
                budget.failure = ReadFailure::tooMany;
                return false;
            }

            recent = juce::Identifier (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + length));
        }

        out = recent;
        p += length + 1;
        left -= length + 1;
        return true;
    }

    /** A var as var::writeToStream writes it: its size, a type marker, the payload. */
    bool readValue (juce::var& out, int depth)
    {
        int size = 0;

        if (! readCompressedInt (size) || (size_t) size > left)
            return false;

        if (size == 0)
        {
            out = juce::var();
            return true;
        }

        uint8_t marker = 0;
        readByte (marker);
        const auto payload = (size_t) size - 1;

        // Fixed-size values must say their size; a mismatch would shift every later read.
        const auto fixed = [&] (size_t expected, auto&& read)
        {
            if (payload != expected)
                return false;

            read();
            return true;
        };

        switch (marker)
        {
            case 1: return fixed (4, [&] { int32_t v = 0; readBytes (&v, 4); out = (int) juce::ByteOrder::swapIfBigEndian ((uint32_t) v); });
            case 2: return fixed (0, [&] { out = true; });
            case 3: return fixed (0, [&] { out = false; });
            case 4: return fixed (8, [&] { uint64_t v = 0; readBytes (&v, 8); v = juce::ByteOrder::swapIfBigEndian (v); double d; std::memcpy (&d, &v, 8); out = d; });
            case 6: return fixed (8, [&] { uint64_t v = 0; readBytes (&v, 8); out = (juce::int64) juce::ByteOrder::swapIfBigEndian (v); });

            case 5: // text: the bytes up to the first NUL of the payload
            {
                const auto* start = reinterpret_cast<const char*> (p);
                const auto* nul = static_cast<const char*> (std::memchr (start, 0, payload));
                const auto length = nul != nullptr ? (size_t) (nul - start) : payload;

                if (! isWellFormedUtf8 (p, length))
                    return false;

                if (length == 0)
                {
                    out = juce::String();
                }
                else
                {
                    // Texts repeat too ("Empty" in every free slot): a text met a
                    // moment ago shares that one's storage instead of a new copy.
                    auto& recent = recentTexts[recentSlot (start, length)];

                    if (! isText (recent, start, length))
                        recent = juce::String::fromUTF8 (start, (int) length);

                    out = recent;
                }

                p += payload;
                left -= payload;
                return true;
            }

            case 7: // array: a count and that many values, filling the payload exactly
            {
                if (depth + 1 > KV_GzipHandler::maxTreeDepth)
                    return false;

                TreeStreamReader inner (p, payload, budget);
                int count = 0;

                // Each value takes at least its size byte.
                if (! inner.readCount (count, 1) || ! take (count))
                    return false;

                juce::Array<juce::var> items;

                for (int i = 0; i < count; ++i)
                {
                    juce::var item;

                    if (! inner.readValue (item, depth + 1))
                        return false;

                    items.add (item);
                }

                if (inner.remaining() != 0)
                    return false;

                out = items;
                p += payload;
                left -= payload;
                return true;
            }

            case 8:
                out = juce::MemoryBlock (p, payload);
                p += payload;
                left -= payload;
                return true;

            default: // an unknown marker (or "undefined") reads as void, as JUCE reads it
                out = juce::var();
                p += payload;
                left -= payload;
                return true;
        }
    }

    static size_t recentSlot (const char* bytes, size_t length) noexcept
    {
        const auto first = (size_t) (uint8_t) bytes[0];
        const auto last = (size_t) (uint8_t) bytes[length - 1];
        return (first * 31u + last + length) % numRecent;
    }

    static bool isName (const juce::Identifier& id, const char* name, size_t length) noexcept
    {
        return isText (id.toString(), name, length);
    }

    /** True when text holds exactly these bytes (which hold no NUL). Its own text
        ends with a NUL, where strncmp stops. */
    static bool isText (const juce::String& text, const char* bytes, size_t length) noexcept
    {
        const auto* raw = text.toRawUTF8();
        return text.isNotEmpty() && std::strncmp (raw, bytes, length) == 0 && raw[length] == 0;
    }

    static constexpr size_t numRecent = 16;

    const uint8_t* p;
    size_t left;
    Budget& budget;
    std::array<juce::Identifier, numRecent> recentNames;
    std::array<juce::String, numRecent> recentTexts;
};
} // namespace

namespace
{
bool isWellFormedText (const juce::String& text) noexcept
{
    const auto* raw = text.toRawUTF8();
    return isWellFormedUtf8 (reinterpret_cast<const uint8_t*> (raw), std::strlen (raw));
}

/** JUCE writes names NUL-terminated and counts texts by their UTF-8 form: a name
    or text that is not well-formed UTF-8 would be written so that the stream no
    longer reads back. Such a tree is not written at all. */
bool hasWellFormedTexts (const juce::ValueTree& tree)
{
    if (! isWellFormedText (tree.getType().toString()))
        return false;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);

        if (! isWellFormedText (name.toString()) || (value.isString() && ! isWellFormedText (value.toString())))
            return false;
    }

    for (const auto& child : tree)
        if (! hasWellFormedTexts (child))
            return false;

    return true;
}
} // namespace

namespace
{
/** Compresses what writeStream writes and puts it in place of the file through
    the durable writer: a failed write leaves the old file whole. */
/** Counts the bytes on their way to the compressor: the stream's inflated size. */
class CountingStream final : public juce::OutputStream
{
public:
    explicit CountingStream (juce::OutputStream& d) : destination (d) {}

    void flush() override { destination.flush(); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return count; }

    bool write (const void* data, size_t size) override
    {
        count += (juce::int64) size;
        return destination.write (data, size);
    }

    juce::int64 count = 0;

private:
    juce::OutputStream& destination;
};

template <typename WriteStream, typename Fits>
bool writeCompressed (const juce::File& file, WriteStream&& writeStream, Fits&& fits, FileIdentity* written = nullptr)
{
    if (KV_DurableWriter::makeFolder (file.getParentDirectory()) != 0)
        return false;

    juce::MemoryOutputStream compressed;
    juce::int64 inflated = 0;

    {
        juce::GZIPCompressorOutputStream zipper (compressed, -1, 0); // 0: zlib format, 15-bit window
        CountingStream counted (zipper);
        writeStream (counted);
        counted.flush();
        inflated = counted.count;
    }

    // What the reader would refuse is not written: the old file stays.
    if (! fits (inflated, (juce::int64) compressed.getDataSize()))
    {
        juce::Logger::writeToLog ("Lumetra FM: " + file.getFullPathName() + " was not written: it would hold more than is read back");
        return false;
    }

    const auto result = KV_DurableWriter::write (file, compressed.getData(), compressed.getDataSize());

    if (result.ok() && written != nullptr)
        *written = result.written;

    return result.ok();
}
} // namespace

bool KV_GzipHandler::writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file)
{
    FileIdentity written;
    return writeValueTreeToFile (tree, file, written);
}

bool KV_GzipHandler::writeValueTreeToFile (const juce::ValueTree& tree, const juce::File& file, FileIdentity& written,
                                           const Limits& limits)
{
    // A folder in the file's place is refused by the rename.
    if (file == juce::File())
        return false;

    if (tree.isValid() && ! hasWellFormedTexts (tree))
        return false;

    return writeCompressed (
        file, [&] (juce::OutputStream& out) { tree.writeToStream (out); },
        [&] (juce::int64 inflated, juce::int64 compressedSize)
        { return compressedSize <= limits.compressedBytes && fitsLimits (tree, inflated, limits); },
        &written);
}

bool KV_GzipHandler::writeValueTreeToFile (const juce::ValueTree& tree, const juce::ValueTree& lastChild, const juce::File& file)
{
    if (! lastChild.isValid())
        return writeValueTreeToFile (tree, file);

    if (file == juce::File() || ! tree.isValid())
        return false;

    if (! hasWellFormedTexts (tree) || ! hasWellFormedTexts (lastChild))
        return false;

    // The layout ValueTree::writeToStream gives the tree with lastChild appended.
    return writeCompressed (file, [&] (juce::OutputStream& out)
    {
        out.writeString (tree.getType().toString());
        out.writeCompressedInt (tree.getNumProperties());

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            out.writeString (name.toString());
            tree.getProperty (name).writeToStream (out);
        }

        out.writeCompressedInt (tree.getNumChildren() + 1);

        for (const auto& child : tree)
            child.writeToStream (out);

        lastChild.writeToStream (out);
    },
    [&] (juce::int64 inflated, juce::int64 compressedSize)
    {
        auto whole = tree.createCopy();
        whole.appendChild (lastChild.createCopy(), nullptr);
        return compressedSize <= maxCompressedSize && fitsLimits (whole, inflated, defaultLimits());
    });
}

juce::ValueTree KV_GzipHandler::getValueTreeFromFile (const juce::File& file)
{
    ReadFailure failure;
    return getValueTreeFromFile (file, failure);
}

juce::ValueTree KV_GzipHandler::getValueTreeFromCompressedData (const void* data, size_t size)
{
    ReadFailure failure;
    return getValueTreeFromCompressedData (data, size, failure);
}

juce::ValueTree KV_GzipHandler::readValueTree (const void* data, size_t size)
{
    ReadFailure failure;
    return readValueTree (data, size, failure);
}

juce::ValueTree KV_GzipHandler::getValueTreeFromFile (const juce::File& file, ReadFailure& failure)
{
    FileIdentity read;
    return getValueTreeFromFile (file, failure, read);
}

juce::ValueTree KV_GzipHandler::getValueTreeFromFile (const juce::File& file, ReadFailure& failure, FileIdentity& read)
{
    int error = 0;
    return getValueTreeFromFile (file, failure, read, error);
}

juce::ValueTree KV_GzipHandler::getValueTreeFromFile (const juce::File& file, ReadFailure& failure, FileIdentity& read, int& error,
                                                      const Limits& limits)
{
    error = 0;
    failure = ReadFailure::missing;

    if (! file.existsAsFile())
        return {};

    failure = ReadFailure::damaged;

    if (file.getSize() > limits.compressedBytes)
    {
        failure = ReadFailure::tooLarge;
        return {};
    }

    try
    {
        juce::MemoryBlock raw;

        if (! CheckedXml::readWholeFile (file, limits.compressedBytes, raw, &read, &error))
        {
            // Not read is not damaged: the caller leaves the file alone.
            if (error == ENOENT)
                failure = ReadFailure::missing;
            else if (error != 0)
                failure = ReadFailure::unreadable;

            return {};
        }

        if (raw.getSize() < 6)
            return {};

        return getValueTreeFromCompressedData (raw.getData(), raw.getSize(), failure, limits);
    }
    catch (const std::bad_alloc&)
    {
        failure = ReadFailure::noMemory;
        return {};
    }
}

juce::ValueTree KV_GzipHandler::getValueTreeFromCompressedData (const void* data, size_t size, ReadFailure& failure,
                                                                const Limits& limits)
{
    failure = ReadFailure::damaged;

    // A zlib stream has at least a 2-byte header and a 4-byte check value.
    if (data == nullptr || size < 6)
        return {};

    if ((juce::int64) size > limits.compressedBytes)
    {
        failure = ReadFailure::tooLarge;
        return {};
    }

    // Two passes. The first inflates a chunk at a time into the stack, summing each
    // as it comes, and keeps only the first: a damaged stream, or one that inflates
    // past the cap, costs no memory and is refused whole. Only a stream that proves
    // whole is inflated again, into one block of its exact size. Each read asks for
    // a whole chunk, as ever: a stream that breaks drops what its last read made.
    constexpr size_t chunk = 16384;
    char first[chunk];
    char scratch[chunk];
    size_t used = 0;
    uint32_t sum = 1;

    {
        juce::MemoryInputStream source (data, size, false);
        juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);

        for (;;)
        {
            char* const into = used == 0 ? first : scratch;
            const int got = inflater.read (into, (int) chunk);

            if (got <= 0)
                break;

            if ((juce::int64) used + got > limits.inflatedBytes)
            {
                failure = ReadFailure::tooLarge;
                return {};
            }

            sum = adler32 (sum, reinterpret_cast<const uint8_t*> (into), (size_t) got);
            used += (size_t) got;

            // A short read is the stream's end: the next would give nothing.
            if ((size_t) got < chunk)
                break;
        }
    }

    // The stream's own check value closes the file: a damaged or truncated stream
    // inflates to something whose checksum differs.
    const auto* bytes = static_cast<const uint8_t*> (data);
    const auto stored = (uint32_t (bytes[size - 4]) << 24) | (uint32_t (bytes[size - 3]) << 16)
                      | (uint32_t (bytes[size - 2]) << 8) | uint32_t (bytes[size - 1]);

    if (used == 0 || sum != stored)
        return {};

    if (used <= chunk)
        return readValueTree (first, used, failure, limits);

    const std::unique_ptr<char[]> inflated (new (std::nothrow) char[used]);

    if (inflated == nullptr)
    {
        failure = ReadFailure::noMemory;
        return {};
    }

    juce::MemoryInputStream source (data, size, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat);
    size_t done = 0;

    while (done < used)
    {
        const int got = inflater.read (inflated.get() + done, (int) std::min (used - done, chunk));

        if (got <= 0)
            break;

        done += (size_t) got;
    }

    if (done != used)
        return {};

    return readValueTree (inflated.get(), used, failure, limits);
}

juce::ValueTree KV_GzipHandler::readValueTree (const void* data, size_t size, ReadFailure& failure, const Limits& limits)
{
    failure = ReadFailure::damaged;

    if (data == nullptr || size == 0)
        return {};

    try
    {
        TreeStreamReader::Budget budget (limits);
        TreeStreamReader reader (static_cast<const uint8_t*> (data), size, budget);
        auto tree = reader.readTree (1);

        failure = tree.isValid() ? ReadFailure::none : budget.failure;
        return tree;
    }
    catch (const std::bad_alloc&)
    {
        failure = ReadFailure::noMemory;
        return {};
    }
}

bool KV_GzipHandler::isFileAtFault (ReadFailure failure) noexcept
{
    return failure == ReadFailure::damaged || failure == ReadFailure::tooLarge || failure == ReadFailure::tooMany;
}

juce::String KV_GzipHandler::describe (ReadFailure failure)
{
    return describe (failure, defaultLimits());
}

juce::String KV_GzipHandler::describe (ReadFailure failure, const Limits& limits)
{
    switch (failure)
    {
        case ReadFailure::none: return "was read";
        case ReadFailure::missing: return "is missing";
        case ReadFailure::unreadable: return "could not be read";
        case ReadFailure::damaged: return "is damaged";
        case ReadFailure::tooLarge: return "is too large (more than " + juce::String (limits.inflatedBytes) + " bytes, compressed or inflated)";
        case ReadFailure::tooMany:
            if (limits.itemsPerEntry > 0)
                return "holds more than is read (" + juce::String (limits.entries) + " entries, "
                       + juce::String (limits.itemsPerEntry) + " trees and values an entry, " + juce::String (maxPropertiesPerTree)
                       + " properties in a tree, " + juce::String (maxDistinctNames) + " names)";

            return "holds more than is read (" + juce::String (limits.items) + " trees and values, "
                                          + juce::String (maxPropertiesPerTree) + " properties in a tree, "
                                          + juce::String (maxDistinctNames) + " names)";
        case ReadFailure::noMemory: return "could not be read: not enough memory";
    }

    return "is damaged";
}
