/*
 * Checks the binary block that holds a preset's parameters, its text form, and how the readers
 * cope with damaged input. A block is a 64-byte patch name, a count N1 with its declared records,
 * then a count N2 with its local records; a record is a 64-byte name and a 4-byte float, and all
 * numbers are big-endian. Some tests encode a good block and then overwrite bytes or shorten it,
 * so the offsets used here depend on that layout.
 */
#include "presets/ParameterBlock.h"
#include "processor/KestroTestAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
namespace Block = lumetra::ParameterBlock;

// Steps of 0.25 are exact in a float, so values can be compared for equality after a round trip.
std::vector<Block::Record> declaredRecords (int n)
{
    std::vector<Block::Record> records;

    for (int i = 0; i < n; ++i)
        records.push_back ({ "p" + std::to_string (i), (float) i * 0.25f });

    return records;
}

std::vector<Block::Record> collect (const juce::MemoryBlock& block, bool locals)
{
    std::vector<Block::Record> seen;
    const auto keep = [&seen] (const Block::Record& r) { seen.push_back (r); };

    if (locals)
        Block::visitLocals (block, keep);
    else
        Block::visitDeclared (block, keep);

    return seen;
}

// Overwrites a count in place; the four bytes from offset `at` must lie inside the block. Shifting
// makes the result independent of the machine's byte order: 2 becomes 00 00 00 02.
void putBigEndian32 (juce::MemoryBlock& block, size_t at, uint32_t v)
{
    auto* p = static_cast<uint8_t*> (block.getData()) + at;
    p[0] = uint8_t (v >> 24);
    p[1] = uint8_t (v >> 16);
    p[2] = uint8_t (v >> 8);
    p[3] = uint8_t (v);
}

TEST (ParameterBlock, LayoutIsBigEndianWithFixedNameFields)
{
    const auto block = Block::encode ("Init", { { "op1", 0.5f } }, { { "l_fxlfo", 1.0f } });
    // 72 is the 64-byte name plus two 4-byte counts, and 68 is one record: 64 for its name, 4 for
    // its value. Together 208 bytes.
    ASSERT_EQ (block.getSize(), 72u + 68u * 2u);
    const auto* b = static_cast<const uint8_t*> (block.getData());

    EXPECT_EQ (std::string (reinterpret_cast<const char*> (b)), "Init");
    EXPECT_EQ (b[63], 0);
    // N1 fills bytes 64 to 67, so its lowest byte comes last.
    EXPECT_EQ ((int) b[67], 1); // N1, big-endian
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (b + 68)), "op1");
    // 0.5 is 3F 00 00 00.
    EXPECT_EQ (b[68 + 64], 0x3f);
    EXPECT_EQ (b[68 + 65], 0x00);
    // N2 has no fixed place: it follows the last declared record, here at 68 + 68 = 136, and the
    // first local record starts at 140.
    EXPECT_EQ ((int) b[68 + 68 + 3], 1); // N2
    EXPECT_EQ (b[140 + 64], 0x3f);
    // 1.0 is 3F 80 00 00, so this byte tells it apart from the 0.5 above.
    EXPECT_EQ (b[140 + 65], 0x80);
}

TEST (ParameterBlock, NamesAreCutTo63Bytes)
{
    const std::string longName (80, 'x');
    const auto block = Block::encode (longName, { { longName, 1.0f } }, {});

    // The field has 64 bytes, and the encoder keeps the last one for the closing zero.
    EXPECT_EQ (*Block::readPatchName (block), std::string (63, 'x'));
    const auto records = collect (block, false);
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].name, std::string (63, 'x'));
}

TEST (ParameterBlock, TextOfTheProductsSizeRoundTrips)
{
    const auto declared = declaredRecords (130);
    const auto locals = declaredRecords (21);
    const auto text = Block::toText (Block::encode ("Sound", declared, locals));

    // The text starts with the block's size in bytes: 72 + 68 * (130 + 21) = 10340.
    ASSERT_TRUE (text.startsWith ("10340."));
    // Six characters for "10340.", then one for every 6 bits: 10340 * 8 / 6 = 13786.67, rounded up
    // to 13787.
    EXPECT_EQ (text.length(), 6 + 13787);

    juce::MemoryBlock block;
    ASSERT_TRUE (Block::fromText (text, block));
    EXPECT_EQ (block.getSize(), 10340u);
    EXPECT_EQ (*Block::readDeclaredCount (block), 130u);
    EXPECT_EQ (*Block::readLocalCount (block), 21u);

    const auto back = collect (block, false);
    ASSERT_EQ (back.size(), 130u);

    for (size_t i = 0; i < back.size(); ++i)
    {
        EXPECT_EQ (back[i].name, declared[i].name);
        EXPECT_EQ (back[i].value, declared[i].value);
    }

    EXPECT_EQ (collect (block, true).size(), 21u);
}

TEST (ParameterBlock, UntrustedTextsAreRefused)
{
    const auto good = Block::toText (Block::encode ("n", declaredRecords (2), {}));

    struct Case
    {
        const char* what;
        juce::String text;
        bool accepted;
    };

    // The good block has 72 + 2 * 68 = 208 bytes, so its text needs exactly 278 characters after
    // the dot; fewer or more must be refused. 1 MiB is 1048576, which makes 1048577 the first size
    // over the limit.
    const Case cases[] = {
        { "written by the encoder", good, true },
        { "empty block", "0.", true },
        { "no dot", "12", false },
        { "missing property", juce::String(), false },
        { "negative size", "-5.AAAAAAA", false },
        { "size beyond 1 MiB", "99999999999." + juce::String::repeatedString ("A", 10), false },
        { "size of 1 MiB + 1", "1048577.", false },
        { "no digits", ".AAAA", false },
        { "short text", good.dropLastCharacters (3), false },
        { "long text", good + "AA", false },
        { "outside the alphabet", good.substring (0, good.length() - 1) + "=", false },
        { "blank inside", good.substring (0, 10) + " " + good.substring (11), false },
    };

    for (const auto& c : cases)
    {
        juce::MemoryBlock block;
        EXPECT_EQ (Block::fromText (c.text, block), c.accepted) << c.what;

        if (! c.accepted)
        {
            // A refusal must leave nothing half-decoded for the caller to pick up.
            EXPECT_EQ (block.getSize(), 0u) << c.what;
        }
    }
}

TEST (ParameterBlock, CountsBeyondTheBlockVisitOnlyWholeRecords)
{
    auto block = Block::encode ("n", declaredRecords (3), declaredRecords (1));

    // N1 = 2: the two first records apply, though list 1 holds three.
    putBigEndian32 (block, 64, 2);
    EXPECT_EQ (collect (block, false).size(), 2u);

    // N1 = 0xFFFFFFFF: the records present, nothing read past the end; list 2 is out of reach.
    putBigEndian32 (block, 64, 0xffffffffu);
    // The block has 344 bytes, 276 of them after N1, which is room for four records of 68 and 4
    // bytes over. The fourth is not a real record: it starts on N2 and runs into the local one,
    // but it lies wholly inside the block.
    EXPECT_EQ (collect (block, false).size(), 4u);
    EXPECT_TRUE (collect (block, true).empty());
    EXPECT_FALSE (Block::readLocalCount (block).has_value());

    // A block cut inside the second record.
    putBigEndian32 (block, 64, 3);
    // 166 bytes hold the name, N1, one whole record and 30 bytes of the next. The count still says
    // 3, so the size has to stop the reader.
    block.setSize (68 + 68 + 30);
    EXPECT_EQ (collect (block, false).size(), 1u);

    // Too short even for the 64-byte patch name.
    block.setSize (40);
    EXPECT_FALSE (Block::readPatchName (block).has_value());
    EXPECT_TRUE (collect (block, false).empty());
}

TEST (ParameterBlock, NonFiniteValuesAreSkippedAndNamesEndAtTheField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto block = Block::encode ("n", { { "a", nan }, { "b", 2.0f }, { "c", inf } }, {});

    // A name field without NUL: the name stops at the field's 64 bytes.
    std::memset (static_cast<uint8_t*> (block.getData()) + 68 + 68, 'z', 64);

    const auto seen = collect (block, false);
    ASSERT_EQ (seen.size(), 1u);
    // One more than the encoder would write. Reading on for a zero would run into the value's
    // bytes, and the name would no longer match.
    EXPECT_EQ (seen[0].name, std::string (64, 'z'));
    EXPECT_EQ (seen[0].value, 2.0f);
}

TEST (ParameterBlock, ProcessorFindsLocalRecordsThroughTheCodec)
{
    // The wanted record is the second one, so the search has to go past a name that does not
    // match.
    const auto block = Block::encode ("n", declaredRecords (2), { { "l_other", 0.1f }, { "l_fxlfo", 0.75f } });

    EXPECT_EQ (KestroTestAudioProcessor::findLocalParameter (block, "l_fxlfo"), 0.75f);
    EXPECT_FALSE (KestroTestAudioProcessor::findLocalParameter (block, "l_none").has_value());
    // Ten bytes cannot hold the header, so nothing is found, whatever those bytes are.
    EXPECT_FALSE (KestroTestAudioProcessor::findLocalParameter (juce::MemoryBlock (10), "l_fxlfo").has_value());
}
} // namespace
