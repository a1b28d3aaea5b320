/*
 * Checks that a value tree written to a compressed file comes back the same, and that input which
 * cannot be read gives an invalid tree. Each test works in a temporary folder of its own, writes
 * through KV_GzipHandler and then reads the tree back or looks at the raw bytes. The shortened and
 * altered inputs are made from a file the handler wrote itself, so each differs from a readable
 * one by a known change.
 */
#include "processor/KV_GzipHandler.h"

#include <gtest/gtest.h>

namespace
{
class GzipFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random name keeps test runs that overlap from sharing files.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gzip-test-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Holds an int, a double, a bool and strings, a nested child and two siblings, so a lost type,
    // level or order shows. 0.25 is exact in binary, so rounding cannot blur the comparison.
    static juce::ValueTree sampleTree()
    {
        juce::ValueTree tree ("user");
        tree.setProperty ("count", 5, nullptr);
        tree.setProperty ("ratio", 0.25, nullptr);
        tree.setProperty ("on", true, nullptr);
        tree.setProperty ("name", "Bells", nullptr);
        juce::ValueTree child ("slot");
        child.setProperty ("path", "/a/b", nullptr);
        child.appendChild (juce::ValueTree ("inner"), nullptr);
        tree.appendChild (child, nullptr);
        tree.appendChild (juce::ValueTree ("second"), nullptr);
        return tree;
    }

    juce::File folder;
};
} // namespace

TEST_F (GzipFiles, RoundTripKeepsTypesAndChildOrder)
{
    const auto file = folder.getChildFile ("tree.kelvane");
    const auto tree = sampleTree();
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (tree, file));

    const auto back = KV_GzipHandler::getValueTreeFromFile (file);
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (back.isEquivalentTo (tree));
    // Needed beside isEquivalentTo, because juce::var compares across types: an int that came back
    // as the string "5" would still count as equal.
    EXPECT_TRUE (back["count"].isInt());
    EXPECT_TRUE (back["ratio"].isDouble());
    EXPECT_TRUE (back["on"].isBool());
    EXPECT_EQ (back.getChild (1).getType().toString(), "second");
}

TEST_F (GzipFiles, StreamStartsWithZlibHeader)
{
    const auto file = folder.getChildFile ("header.kelvane");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), file));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Stops the test on a short file before the first two bytes are indexed.
    ASSERT_GE (bytes.getSize(), 6u);
    const auto b0 = (uint8_t) bytes[0], b1 = (uint8_t) bytes[1];
    EXPECT_EQ (b0, 0x78);
    // In a zlib header the first two bytes, read as one big-endian number, are a multiple of 31:
    // 0x78 0x9C is 30876 = 31 * 996. The casts to uint8_t matter because char may be signed.
    EXPECT_EQ ((b0 * 256 + b1) % 31, 0);
}

TEST_F (GzipFiles, WritingCreatesMissingFoldersAndReplacesTheOldFile)
{
    const auto file = folder.getChildFile ("a").getChildFile ("b").getChildFile ("tree.kelvane");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), file));
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (juce::ValueTree ("small"), file));

    // The different root type tells the second write from the first.
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (file).getType().toString(), "small");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind
}

TEST_F (GzipFiles, UnreadableInputGivesAnInvalidTree)
{
    const auto good = folder.getChildFile ("good.kelvane");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), good));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));

    const auto withBytes = [this] (const char* name, const void* data, size_t size)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    };

    auto flipped = bytes;
    // XOR with a nonzero value changes the byte whatever it was, and the length stays the same, so
    // only the content can reveal the damage.
    flipped[bytes.getSize() / 2] = (char) (flipped[bytes.getSize() / 2] ^ 0x5a);

    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "missing file", folder.getChildFile ("nothing.kelvane") },
        { "a folder", folder },
        { "empty file", withBytes ("empty.kelvane", "", 0) },
        { "not compressed", withBytes ("plain.kelvane", "hello, world", 12) },
        { "cut short", withBytes ("short.kelvane", bytes.getData(), bytes.getSize() - 7) },
        { "cut to half", withBytes ("half.kelvane", bytes.getData(), bytes.getSize() / 2) },
        { "damaged byte", withBytes ("flipped.kelvane", flipped.getData(), flipped.getSize()) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A tree recovered in part would be valid and fail here, so a cut or damaged stream must
        // be rejected whole.
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (c.file).isValid());
    }
}
