#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

/** The parameter block of a preset and of the host state: a big-endian byte block
    holding the patch name, then the declared parameters, then the local ones.

        64 bytes  patch name, NUL-filled (at most 63 bytes of text)
        u32 N1    then N1 records
        u32 N2    then N2 records
        record:   64-byte name, NUL-filled, then the float's bit pattern

    Kept in a preset as the text of juce::MemoryBlock::toBase64Encoding. Pure: no
    engine, no files. Blocks read from outside are untrusted: every count and
    offset is checked against the size. */
namespace lumetra::ParameterBlock
{
constexpr uint64_t nameBytes = 64;
constexpr uint64_t recordBytes = 68;
/** A larger block is not one this program wrote: refused before decoding. */
constexpr uint64_t maxBlockBytes = 1 << 20;

struct Record
{
    std::string name;
    float value = 0.0f;
};

/** The block of this patch name and these two lists; names are cut to 63 bytes. */
juce::MemoryBlock encode (const std::string& patchName, const std::vector<Record>& declared,
                          const std::vector<Record>& locals);

/** The block as the memory-block text: size, ".", six bits a character. */
juce::String toText (const juce::MemoryBlock& block);

/** Reads the memory-block text. Fails (false, block empty) unless the size is
    decimal digits, at most maxBlockBytes, and matches the characters after the dot,
    all of the text's alphabet. */
bool fromText (const juce::String& text, juce::MemoryBlock& block);

/** The patch name (up to the first NUL), when the block holds its field. */
std::optional<std::string> readPatchName (const juce::MemoryBlock& block);

/** Calls visit for each list 1 record lying wholly inside the block, in order,
    at most N1 of them. Records whose value is not finite are skipped. */
void visitDeclared (const juce::MemoryBlock& block, const std::function<void (const Record&)>& visit);

/** Likewise for list 2, which follows list 1's N1 records. */
void visitLocals (const juce::MemoryBlock& block, const std::function<void (const Record&)>& visit);

/** The counts N1 and N2, when the block holds them. */
std::optional<uint32_t> readDeclaredCount (const juce::MemoryBlock& block);
std::optional<uint32_t> readLocalCount (const juce::MemoryBlock& block);
} // namespace lumetra::ParameterBlock
