/*
 * Packs a patch name and two lists of named float values into one binary block, and carries that
 * block as text. The layout is a fixed-width, zero-padded name, then for the declared list and the
 * local list a big-endian count followed by its records. The second list has no stored offset, so
 * its readers first work out where the first one ends. Readers check bounds against the block's
 * real size, because a stored count may promise more than is there.
 */
#include "presets/ParameterBlock.h"

#include <cmath>
#include <cstring>

namespace lumetra::ParameterBlock
{
namespace
{
void appendBigEndian32 (juce::MemoryOutputStream& out, uint32_t v)
{
    const uint8_t bytes[4] = { uint8_t (v >> 24), uint8_t (v >> 16), uint8_t (v >> 8), uint8_t (v) };
    out.write (bytes, 4);
}

uint32_t readBigEndian32 (const uint8_t* p) noexcept
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

void appendName (juce::MemoryOutputStream& out, const std::string& name)
{
    char field[nameBytes] = {};
    // Copies at most nameBytes - 1 characters, so a longer name is cut and the field still ends in
    // a zero.
    std::memcpy (field, name.data(), std::min (name.size(), (size_t) nameBytes - 1));
    out.write (field, nameBytes);
}

std::string readName (const uint8_t* p)
{
    const auto* text = reinterpret_cast<const char*> (p);
    // The bounded length keeps a field without a zero from running into the bytes after it.
    return std::string (text, strnlen (text, (size_t) nameBytes));
}

uint32_t floatBits (float v) noexcept
{
    uint32_t bits = 0;
    // Copies the bit pattern, not the number: 1.0f becomes 0x3F800000, stored as 3F 80 00 00.
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

float bitsToFloat (uint32_t bits) noexcept
{
    float v = 0.0f;
    std::memcpy (&v, &bits, sizeof (v));
    return v;
}

const uint8_t* bytesOf (const juce::MemoryBlock& block) noexcept
{
    return static_cast<const uint8_t*> (block.getData());
}

/** Visits the records of a list whose count sits at countAt; the offset after the
    list's last promised record (which may lie past the block), or nullopt. */
std::optional<uint64_t> visitList (const juce::MemoryBlock& block, uint64_t countAt,
                                   const std::function<void (const Record&)>* visit)
{
    const auto size = (uint64_t) block.getSize();

    if (countAt + 4 > size)
        return std::nullopt;

    const uint64_t count = readBigEndian32 (bytesOf (block) + countAt);
    const uint64_t first = countAt + 4;

    if (visit != nullptr)
    {
        // The count is untrusted, but the loop stops at the first record that does not fit whole,
        // so a huge count costs no more than the block's length.
        for (uint64_t k = 0; k < count; ++k)
        {
            const uint64_t at = first + recordBytes * k;

            if (at + recordBytes > size)
                break;

            const float value = bitsToFloat (readBigEndian32 (bytesOf (block) + at + nameBytes));

            // A NaN or infinity is skipped yet keeps its slot, so fewer records may be visited
            // than the count says.
            if (! std::isfinite (value))
                continue;

            (*visit) (Record { readName (bytesOf (block) + at), value });
        }
    }

    // Computed from the promised count in 64 bits, so it cannot wrap; callers must check it before
    // reading there.
    return first + recordBytes * count;
}
} // namespace

juce::MemoryBlock encode (const std::string& patchName, const std::vector<Record>& declared,
                          const std::vector<Record>& locals)
{
    juce::MemoryOutputStream out;
    appendName (out, patchName);

    for (const auto* list : { &declared, &locals })
    {
        appendBigEndian32 (out, (uint32_t) list->size());

        for (const auto& record : *list)
        {
            appendName (out, record.name);
            appendBigEndian32 (out, floatBits (record.value));
        }
    }

    return out.getMemoryBlock();
}

juce::String toText (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

bool fromText (const juce::String& text, juce::MemoryBlock& block)
{
    block.reset();
    const int dot = text.indexOfChar ('.');

    // At most seven digits pass, so the number below cannot overflow.
    if (dot <= 0 || dot > 7)
        return false;

    const auto digits = text.substring (0, dot);

    if (! digits.containsOnly ("0123456789"))
        return false;

    const uint64_t size = (uint64_t) digits.getLargeIntValue();

    if (size > maxBlockBytes)
        return false;

    static constexpr const char* alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto payload = text.substring (dot + 1);

    // The length must match the size exactly, six bits per character rounded up: 4 bytes need (32
    // + 5) / 6 = 6 characters.
    if ((uint64_t) payload.length() != (8 * size + 5) / 6 || ! payload.containsOnly (alphabet))
        return false;

    if (! block.fromBase64Encoding (text))
    {
        block.reset();
        return false;
    }

    return true;
}

std::optional<std::string> readPatchName (const juce::MemoryBlock& block)
{
    if (block.getSize() < nameBytes)
        return std::nullopt;

    return readName (bytesOf (block));
}

void visitDeclared (const juce::MemoryBlock& block, const std::function<void (const Record&)>& visit)
{
    visitList (block, nameBytes, &visit);
}

void visitLocals (const juce::MemoryBlock& block, const std::function<void (const Record&)>& visit)
{
    // A null visitor only measures the declared list.
    if (const auto end = visitList (block, nameBytes, nullptr))
        visitList (block, *end, &visit);
}

std::optional<uint32_t> readDeclaredCount (const juce::MemoryBlock& block)
{
    if (block.getSize() < nameBytes + 4)
        return std::nullopt;

    return readBigEndian32 (bytesOf (block) + nameBytes);
}

std::optional<uint32_t> readLocalCount (const juce::MemoryBlock& block)
{
    const auto end = visitList (block, nameBytes, nullptr);

    if (! end || *end + 4 > block.getSize())
        return std::nullopt;

    return readBigEndian32 (bytesOf (block) + *end);
}
} // namespace lumetra::ParameterBlock
