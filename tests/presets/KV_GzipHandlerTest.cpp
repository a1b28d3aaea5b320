/*
 * Checks how KV_GzipHandler writes value trees to zlib-compressed files and reads them back, and
 * which limits its reader keeps. The reader is driven at three levels: whole files, compressed
 * bytes in memory, and raw tree streams handed to readValueTree. Expected input comes from JUCE's
 * own writer or from bytes laid out by hand in the same format, often placed just within a limit
 * and just past it. A refused read shows as an invalid tree, with a ReadFailure from the overloads
 * that report one; a refused write must leave what stood at the path as it was. Tests that touch
 * the disk share one fixture, which gives each of them a fresh folder.
 */
#include "presets/KV_GzipHandler.h"

#include "support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
// Gives each test a folder of its own. Some tests count the files in it to find leftovers, so it
// must start empty and be used by nobody else.
class GzipFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random Uuid keeps test processes that run at the same time out of each other's
        // folder.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("gzip-test-" + juce::Uuid().toString());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE (folder.createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    // Builds a new tree at each call. A ValueTree is a handle to shared data, so one tree handed
    // to several tests or cases would carry changes from one to the next. It holds an int, a
    // double, a bool and a text, a grandchild, and two children of different type so that a
    // swapped order shows.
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
    // isEquivalentTo compares values loosely: an int 5 and a double 5.0 count as equal. The three
    // type checks that follow catch a reader that keeps the value but changes its kind.
    EXPECT_TRUE (back.isEquivalentTo (tree));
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
    // Two header bytes and the four checksum bytes at the end are the least any zlib stream has;
    // the check also makes the two index reads below valid.
    ASSERT_GE (bytes.getSize(), 6u);
    // MemoryBlock hands out char, which may be signed. Without the cast a second byte of 0x9c
    // would count as -100 and spoil the sum below.
    const auto b0 = (uint8_t) bytes[0], b1 = (uint8_t) bytes[1];
    EXPECT_EQ (b0, 0x78);
    // The two header bytes, read as one big-endian number, must be a multiple of 31. For 0x78 0x9c
    // that is 120 * 256 + 156 = 30876 = 31 * 996.
    EXPECT_EQ ((b0 * 256 + b1) % 31, 0);
}

TEST_F (GzipFiles, WritingCreatesMissingFoldersAndReplacesTheOldFile)
{
    // Neither "a" nor "a/b" exists yet, so the first write has to make two levels of folders. The
    // second write then meets an existing file.
    const auto file = folder.getChildFile ("a").getChildFile ("b").getChildFile ("tree.kelvane");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), file));
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (juce::ValueTree ("small"), file));

    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (file).getType().toString(), "small");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind

    // A folder in the file's place stays, and the refused write leaves nothing beside it.
    for (const bool empty : { true, false })
    {
        // Both kinds are tried because a plain delete removes an empty folder but not a full one:
        // a writer that clears its target first would pass with the full folder and destroy the
        // empty one.
        SCOPED_TRACE (empty ? "empty folder" : "folder with a file");
        const auto place = folder.getChildFile (empty ? "empty.kelvane" : "full.kelvane");
        ASSERT_TRUE (place.createDirectory());

        if (! empty)
        {
            ASSERT_TRUE (place.getChildFile ("inside").replaceWithText ("x"));
        }

        EXPECT_FALSE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), place));
        EXPECT_TRUE (place.isDirectory());
        EXPECT_EQ (place.getNumberOfChildFiles (juce::File::findFiles), empty ? 0 : 1);
        // Counts files directly in the folder only. The tree under "a/b" and the folder standing
        // at the target do not count, so anything above 0 is a leftover of the refused write.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    }
}

// A child written in place must give the very bytes of the tree with a copy of it
// appended, leave its own tree alone, and be refused as the whole tree would be.
TEST_F (GzipFiles, ChildWrittenInPlaceGivesTheSameFileAsAppendedCopy)
{
    const auto file = folder.getChildFile ("wrapped.kelvane");
    const auto reference = folder.getChildFile ("reference.kelvane");

    juce::ValueTree owner ("owner");
    // A ValueTree has one parent at most, and appending it elsewhere takes it away from the first.
    // Giving the sample an owner makes such a move visible in the last two checks of the test.
    owner.appendChild (sampleTree(), nullptr); // a child with a parent of its own

    juce::ValueTree badText ("bad");
    // 0xd800 is half of a surrogate pair and no character by itself, so the text has no
    // well-formed UTF-8 form. The "ok" before it makes sure the whole text is looked at, not just
    // its start.
    badText.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("ok")) + juce::String::charToString ((juce::juce_wchar) 0xd800), nullptr);

    const struct
    {
        const char* what;
        juce::ValueTree tree;
        juce::ValueTree lastChild;
        bool written;
    } cases[] = {
        { "properties and children before it", sampleTree(), owner.getChild (0), true },
        { "a bare tree", juce::ValueTree ("BrowserProperties"), juce::ValueTree ("ZBR_Props").setProperty ("x", 1, nullptr), true },
        { "no child", sampleTree(), juce::ValueTree(), true },
        { "an ill-formed text in the child", sampleTree(), badText, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a file with known content, so that a refused write can be told
        // from one that emptied or replaced the file.
        ASSERT_TRUE (file.replaceWithText ("before"));
        EXPECT_EQ (KV_GzipHandler::writeValueTreeToFile (c.tree, c.lastChild, file), c.written);

        if (! c.written)
        {
            EXPECT_EQ (file.loadFileAsString(), "before");
            continue;
        }

        auto appended = c.tree.createCopy();

        // An invalid last child means that there is none: the file must then equal the one written
        // from the tree alone.
        if (c.lastChild.isValid())
            appended.appendChild (c.lastChild.createCopy(), nullptr);

        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (appended, reference));
        juce::MemoryBlock got, expected;
        ASSERT_TRUE (file.loadFileAsData (got));
        ASSERT_TRUE (reference.loadFileAsData (expected));
        // Comparing the compressed bytes is stricter than comparing trees: a different property
        // order or value kind in the stream would show here. It relies on equal input being
        // deflated to equal output.
        EXPECT_EQ (got, expected);
        EXPECT_TRUE (KV_GzipHandler::getValueTreeFromFile (file).isEquivalentTo (appended));
    }

    EXPECT_EQ (owner.getNumChildren(), 1);
    EXPECT_EQ (owner.getChild (0).getParent(), owner);
}

TEST_F (GzipFiles, UnreadableInputGivesAnInvalidTree)
{
    const auto good = folder.getChildFile ("good.kelvane");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (sampleTree(), good));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));

    // Writes the given bytes to a named file and returns it, so that each broken variant below is
    // a real file read by the same path as a good one.
    const auto withBytes = [this] (const char* name, const void* data, size_t size)
    {
        auto f = folder.getChildFile (name);
        f.replaceWithData (data, size);
        return f;
    };

    auto flipped = bytes;
    // XOR with a value other than zero always changes the byte, whatever it was, so the copy is
    // sure to differ from the good file.
    flipped[bytes.getSize() / 2] = (char) (flipped[bytes.getSize() / 2] ^ 0x5a);

    // The cuts fall at different places. Taking 7 bytes off removes the four-byte checksum and the
    // last three bytes of deflate data; taking half off ends the stream in the middle of its data.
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
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (c.file).isValid());
    }
}

namespace
{
// Gives the uncompressed form of a tree as JUCE writes it, which is what readValueTree takes.
// Comparing two such blocks also compares value kinds and order.
juce::MemoryBlock streamOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// Builds a chain of single children. The root counts as a level: nested (1) is the root alone,
// nested (3) is a root, its child and its grandchild.
juce::ValueTree nested (int depth)
{
    juce::ValueTree root ("n");
    auto leaf = root;

    for (int i = 1; i < depth; ++i)
    {
        juce::ValueTree child ("n");
        leaf.appendChild (child, nullptr);
        // leaf is a handle to the same node that now hangs in the chain, so the next append goes
        // one level deeper while root still holds it all.
        leaf = child;
    }

    return root;
}

juce::ValueTree readBytes (std::initializer_list<int> bytes)
{
    std::vector<uint8_t> data;

    for (int b : bytes)
        data.push_back ((uint8_t) b);

    // For an empty list the size is 0 and the pointer may be null, so readBytes ({}) also checks
    // that the reader does not touch its data before looking at the size.
    return KV_GzipHandler::readValueTree (data.data(), data.size());
}
} // namespace

TEST (BoundedTreeReader, ReadsEveryValueKindBack)
{
    juce::ValueTree tree ("root");
    juce::Array<juce::var> inner { 1, "two", juce::Array<juce::var> { 3.5, false } };
    // 1 << 40 does not fit in 32 bits, so a reader that narrows it to an int would lose it.
    // setProperty returns the tree, which allows the chain.
    tree.setProperty ("int", 7, nullptr).setProperty ("big", (juce::int64) 1 << 40, nullptr).setProperty ("double", -0.125, nullptr);
    tree.setProperty ("yes", true, nullptr).setProperty ("no", false, nullptr).setProperty ("text", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")), nullptr);
    tree.setProperty ("empty", "", nullptr).setProperty ("void", juce::var(), nullptr).setProperty ("array", inner, nullptr);
    // The size is passed because the data begins with a NUL and would have length 0 as a C string.
    tree.setProperty ("binary", juce::MemoryBlock ("\0\1\2", 3), nullptr);
    tree.appendChild (juce::ValueTree ("child").setProperty ("path", "/a", nullptr), nullptr);
    // The chain of 31 hangs under the root, which makes 32 levels in all.
    tree.appendChild (nested (31), nullptr);

    const auto bytes = streamOf (tree);
    const auto back = KV_GzipHandler::readValueTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (back.isEquivalentTo (tree));
    EXPECT_TRUE (back["big"].isInt64());
    EXPECT_TRUE (back["binary"].isBinaryData());
    // Writing the tree again must give the same bytes. This catches what the loose isEquivalentTo
    // lets pass, such as an int 7 that came back as a double 7.0.
    EXPECT_EQ (streamOf (back), bytes);
}

TEST (BoundedTreeReader, AlikeNamesAndTextsReadBackEachAsItself)
{
    // Pairs that agree in first and last byte and in length, prefixes of one
    // another, and repeats: a reader that takes one for the other, or cuts one
    // short, gives a different tree.
    const char* const words[] = { "axb", "ayb", "ab", "abb", "a", "aab", "Empty", "Emqty", "Empty", "path", "pat", "paths", "axb" };

    juce::ValueTree tree ("root");

    for (const auto* word : words)
    {
        juce::ValueTree child (word);
        child.setProperty (word, word, nullptr);

        // Two of the 13 words come twice, and setting a property again only overwrites it. A child
        // thus has 12 properties: the one named by its word, and 11 that end in an underscore.
        for (const auto* other : words)
            child.setProperty (juce::String (other) + "_", juce::String (word) + other, nullptr);

        tree.appendChild (child, nullptr);
    }

    const auto bytes = streamOf (tree);
    const auto back = KV_GzipHandler::readValueTree (bytes.getData(), bytes.getSize());
    ASSERT_TRUE (back.isValid());
    EXPECT_TRUE (back.isEquivalentTo (tree));
    EXPECT_EQ (streamOf (back), bytes);

    // Looks each child up by the word at its own index, so children that changed places are found
    // too.
    for (int i = 0; i < back.getNumChildren(); ++i)
        EXPECT_EQ (back.getChild (i)[juce::Identifier (words[i])].toString(), juce::String (words[i]));
}

TEST (BoundedTreeReader, RefusesStreamsThatBreakItsRules)
{
    // The deepest permitted chain must be read, or the refusal of the chain one level deeper would
    // prove nothing.
    const auto deepest = streamOf (nested (KV_GzipHandler::maxTreeDepth));
    EXPECT_TRUE (KV_GzipHandler::readValueTree (deepest.getData(), deepest.getSize()).isValid());

    const auto tooDeep = streamOf (nested (KV_GzipHandler::maxTreeDepth + 1));
    const auto valid = streamOf (juce::ValueTree ("t").setProperty ("p", "text", nullptr));

    // The raw bytes follow JUCE's layout: type, NUL, property count, properties, child count. A
    // count is one byte that tells how many bytes follow, then those bytes, lowest first; 0 is a
    // single byte and the top bit of the first marks a negative number. So 4, 00 ca 9a 3b is
    // 1,000,000,000 and 0x81, 1 is -1. Sizes are given by hand because the bytes contain NULs.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "nested one level too deep", tooDeep },
        { "cut short", juce::MemoryBlock (valid.getData(), valid.getSize() - 2) },
        { "empty type", juce::MemoryBlock ("\0\0\0", 3) },
        // "t", no properties, a billion children in four bytes.
        { "child count beyond the bytes left", juce::MemoryBlock ("t\0\0\4\0\xca\x9a\x3b", 8) },
        { "property count beyond the bytes left", juce::MemoryBlock ("t\0\1\xff\0", 5) },
        { "negative count", juce::MemoryBlock ("t\0\x81\1\0", 5) },
        { "count of five bytes", juce::MemoryBlock ("t\0\5\1\0\0\0\0\0", 9) },
        // "t", one property "p": an int that says it has 3 bytes.
        { "int of the wrong size", juce::MemoryBlock ("t\0\1\1p\0\1\4\1\0\0\0\0", 13) },
        { "value longer than the stream", juce::MemoryBlock ("t\0\1\1p\0\1\x40\5ab", 11) },
        { "text not UTF-8", juce::MemoryBlock ("t\0\1\1p\0\1\3\5\xc3\0\0", 12) },
        { "overlong UTF-8 in a type", juce::MemoryBlock ("t\xc1\x85\0\0\0", 6) },
        { "UTF-16 surrogate in a text", juce::MemoryBlock ("t\0\1\1p\0\1\5\5\xed\xa0\x80\0\0", 15) },
        { "empty property name", juce::MemoryBlock ("t\0\1\1\0\0\0", 7) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (KV_GzipHandler::readValueTree (c.bytes.getData(), c.bytes.getSize()).isValid());
    }

    EXPECT_FALSE (readBytes ({}).isValid());
    // The shortest tree: a type, its NUL and two zero counts. It shows that the layout used in the
    // table is readable when nothing in it is wrong.
    EXPECT_TRUE (readBytes ({ 't', 0, 0, 0 }).isValid());
}

TEST_F (GzipFiles, DeepOrLyingFilesGiveAnInvalidTree)
{
    // JUCE's own reader would recurse 100000 deep here.
    juce::MemoryOutputStream deep;
    for (int i = 0; i < 100000; ++i)
        deep.write ("n\0\0\1", 4);

    juce::MemoryOutputStream compressed;
    {
        // The compressor flushes its last data when it is destroyed, so the inner block must end
        // before the compressed bytes are used.
        juce::GZIPCompressorOutputStream zipper (compressed, -1, 0);
        zipper.write (deep.getData(), deep.getDataSize());
    }

    const auto file = folder.getChildFile ("deep.kelvane");
    ASSERT_TRUE (file.replaceWithData (compressed.getData(), compressed.getDataSize()));
    EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (file).isValid());
}

TEST_F (GzipFiles, LongStreamsReadBackWholeOrNotAtAll)
{
    // The reader inflates in 16 KiB pieces: streams of a few bytes, a piece less,
    // exactly one, one more, several, and about a megabyte, each of bytes that
    // differ from piece to piece.
    constexpr int piece = 16384;
    // In numbers 4, 16383, 16384, 16385, 32768, 82043 and 1048583 bytes, so that the end of the
    // data falls before, on and after the edge of a piece.
    const int lengths[] = { 4, piece - 1, piece, piece + 1, 2 * piece, 5 * piece + 123, (1 << 20) + 7 };

    for (const int length : lengths)
    {
        SCOPED_TRACE (length);

        // A binary value sized so that the whole tree streams as exactly this many bytes.
        juce::ValueTree tree;
        juce::MemoryBlock payload;
        // Seeded with the length, so each run makes the same bytes. Random data hardly shrinks,
        // which keeps the compressed file about as long as the stream.
        juce::Random random (length);

        // The smallest: a type, its NUL and two empty counts.
        if (length < 64)
            tree = juce::ValueTree (juce::String::repeatedString ("t", length - 3));

        // Searches for the payload size, because the length of the value is itself stored in a
        // varying number of bytes. Everything but the payload takes 11 bytes while that length
        // fits in two bytes and 12 when it needs three: for 16384 the payload is 16373 bytes,
        // found at the sixth try. The smallest case already has its tree and skips the loop.
        for (int size = length - 16; size <= length && ! tree.isValid(); ++size)
        {
            payload.setSize ((size_t) size);
            random.fillBitsRandomly (payload.getData(), payload.getSize());
            juce::ValueTree candidate ("t");
            candidate.setProperty ("b", payload, nullptr);

            // A hit ends the loop before payload is resized again, so payload still holds the
            // value to compare with after reading.
            if (streamOf (candidate).getSize() == (size_t) length)
                tree = candidate;
        }

        ASSERT_TRUE (tree.isValid());
        ASSERT_EQ (streamOf (tree).getSize(), (size_t) length);

        const auto file = folder.getChildFile ("long.kelvane");
        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (tree, file));
        const auto back = KV_GzipHandler::getValueTreeFromFile (file);
        ASSERT_TRUE (back.isValid());
        EXPECT_EQ (back.getType(), tree.getType());

        if (tree.hasProperty ("b"))
        {
            const auto* read = back["b"].getBinaryData();
            ASSERT_NE (read, nullptr);
            EXPECT_TRUE (*read == payload);
        }

        // Cut short or damaged near the end, the same stream gives nothing.
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        // Five bytes are the four of the checksum and the last one of the deflate data.
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromCompressedData (bytes.getData(), bytes.getSize() - 5).isValid());
        // The sixth byte from the end lies in the deflate data, just before its last byte; a
        // single bit of it is turned over.
        bytes[bytes.getSize() - 6] = (char) (bytes[bytes.getSize() - 6] ^ 0x20);
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromCompressedData (bytes.getData(), bytes.getSize()).isValid());
    }
}

namespace
{
/** A zlib stream of these inflated bytes. */
juce::MemoryBlock deflated (const void* data, size_t size)
{
    juce::MemoryOutputStream out;
    {
        // The compressor must be gone before out is read, since its destructor writes the end of
        // the stream.
        juce::GZIPCompressorOutputStream zipper (out, -1, 0);
        zipper.write (data, size);
    }
    return out.getMemoryBlock();
}

/** A stream laid out as ValueTree::writeToStream writes it: a tree "t" with the
    given void properties, then the children that children writes. */
juce::MemoryBlock treeWith (const std::vector<juce::String>& properties, int numChildren = 0,
                            const std::function<void (juce::MemoryOutputStream&, int)>& child = {})
{
    juce::MemoryOutputStream out;
    out.writeString ("t");
    out.writeCompressedInt ((int) properties.size());

    for (const auto& name : properties)
    {
        out.writeString (name);
        out.writeCompressedInt (0); // a void value
    }

    out.writeCompressedInt (numChildren);

    // The callback may be left out only with no children: calling an empty std::function throws.
    for (int k = 0; k < numChildren; ++k)
        child (out, k);

    return out.getMemoryBlock();
}

// names ("p", 3) gives p0, p1 and p2. No name repeats, so the list adds as many properties as it
// has entries.
std::vector<juce::String> names (const juce::String& prefix, int n)
{
    std::vector<juce::String> list;

    for (int k = 0; k < n; ++k)
        list.push_back (prefix + juce::String (k));

    return list;
}

// Writes a child of four bytes: "c", its NUL and two zero counts. The index is ignored but is
// needed to match the callback treeWith calls.
void emptyChild (juce::MemoryOutputStream& out, int)
{
    out.writeString ("c");
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
}
} // namespace

// Every cap in turn, just within it and just past it: past it the read says why and
// gives nothing; within it, the whole tree. Streams that inflate past the cap are
// refused while inflating, with a handful of allocations (zlib's state), however far
// they would go.
TEST_F (GzipFiles, ReadsWithinTheCapsAndSaysWhyItRefusesTheRest)
{
    using F = KV_GzipHandler::ReadFailure;
    const auto items = KV_GzipHandler::maxTreeItems;
    const auto properties = KV_GzipHandler::maxPropertiesPerTree;
    const auto distinct = KV_GzipHandler::maxDistinctNames;

    // Names spread over children: no tree holds more properties than its cap.
    const auto childrenNamed = [&] (int totalNames)
    {
        const int perChild = properties;
        // Rounds up, so that a last, partly filled child is not lost. Were the cap 100, then 250
        // names would need (250 + 99) / 100 = 3 children, holding 100, 100 and 50 names.
        const int numChildren = (totalNames + perChild - 1) / perChild;

        return treeWith ({}, numChildren, [=] (juce::MemoryOutputStream& out, int k)
        {
            // Child k takes the names from k * perChild on, and min cuts the last slice at the
            // total, so each number is used once.
            const int from = k * perChild, to = std::min (totalNames, from + perChild);
            out.writeString ("c");
            out.writeCompressedInt (to - from);

            for (int n = from; n < to; ++n)
            {
                out.writeString ("n" + juce::String (n));
                out.writeCompressedInt (0);
            }

            out.writeCompressedInt (0);
        });
    };

    // One byte longer than the reader may inflate. Zeros compress to very little, so the size of
    // the compressed stream gives no hint of it.
    const std::vector<char> zeros ((size_t) KV_GzipHandler::maxDecompressedSize + 1, 0);

    struct Case
    {
        const char* what;
        juce::MemoryBlock inflated;
        F failure;
        int maxAllocations; // 0: not counted
    };

    // The root is a tree as well, so items - 1 children reach the cap exactly and items children
    // pass it by one.
    const std::vector<Case> cases {
        { "properties in one tree at the cap", treeWith (names ("p", properties)), F::none, 0 },
        { "one property more", treeWith (names ("p", properties + 1)), F::tooMany, 0 },
        // "t", "c" and the n-names.
        { "distinct names at the cap", childrenNamed (distinct - 2), F::none, 0 },
        { "one name more", childrenNamed (distinct - 1), F::tooMany, 0 },
        { "trees at the cap", treeWith ({}, items - 1, emptyChild), F::none, 0 },
        { "one tree more", treeWith ({}, items, emptyChild), F::tooMany, 0 },
        { "inflating one byte past the cap", juce::MemoryBlock (zeros.data(), zeros.size()), F::tooLarge, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Compressed before the allocation check begins, so that only what the reader allocates is
        // counted.
        const auto stream = deflated (c.inflated.getData(), c.inflated.getSize());
        auto failure = F::none;
        juce::ValueTree tree;
        int allocations = 0;

        {
            // The count must be taken while the check is alive, hence the inner block around the
            // read alone.
            test::ScopedAllocationCheck check;
            tree = KV_GzipHandler::getValueTreeFromCompressedData (stream.getData(), stream.getSize(), failure);
            allocations = check.allocations();
        }

        EXPECT_EQ (failure, c.failure);
        EXPECT_EQ (tree.isValid(), c.failure == F::none);

        if (c.maxAllocations > 0)
        {
            EXPECT_LE (allocations, c.maxAllocations);
        }
    }

    // From files: what is not there, what is damaged, what is too large to read at all.
    const auto damaged = folder.getChildFile ("damaged.kelvane");
    ASSERT_TRUE (damaged.replaceWithText ("not a zlib stream"));
    const auto huge = folder.getChildFile ("huge.kelvane");
    {
        // The stream is closed at the end of its block, so the file has its full length when it is
        // read below.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (out.setPosition (KV_GzipHandler::maxCompressedSize)); // sparse: one byte past the cap
        out.writeByte (1);
    }

    // A folder is reported as missing, not as damaged: there is no file at that path.
    const struct
    {
        juce::File file;
        F failure;
    } files[] = { { folder.getChildFile ("missing.kelvane"), F::missing }, { folder, F::missing }, { damaged, F::damaged }, { huge, F::tooLarge } };

    for (const auto& f : files)
    {
        SCOPED_TRACE (f.file.getFileName());
        auto failure = F::none;
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (f.file, failure).isValid());
        EXPECT_EQ (failure, f.failure);
    }
}

namespace
{
/** A library entry as the store makes one: the metadata, the path, the tags. */
juce::ValueTree libraryEntry (int i)
{
    // An entry is one tree with 11 values. The numbers spread the entries over 500 collections and
    // mark each seventh as a favourite, so names and paths differ while other texts repeat.
    juce::ValueTree node ("Patch");
    const auto collection = "Collection " + juce::String (i % 500);
    node.setProperty ("name", "Preset " + juce::String (i), nullptr);
    node.setProperty ("author", "Someone", nullptr);
    node.setProperty ("collection", collection, nullptr);
    node.setProperty ("notes", "", nullptr);
    node.setProperty ("category", "Pads", nullptr);
    node.setProperty ("favourite", i % 7 == 0 ? "1" : "0", nullptr);
    node.setProperty ("instrument", "Lumetra FM", nullptr);
    node.setProperty ("path", "/home/someone/.local/share/Kelvane/Lumetra FM/Presets/" + collection + "/Preset " + juce::String (i) + ".xml",
                      nullptr);
    node.setProperty ("types0", "Warm", nullptr);
    node.setProperty ("types1", "Soft", nullptr);
    node.setProperty ("timbres0", "Bright", nullptr);
    return node;
}

/** A library stream of entries, each with that many void properties. */
juce::MemoryBlock libraryStream (int entries, int propertiesEach)
{
    juce::MemoryOutputStream out;
    out.writeString ("MD_LIB");
    out.writeCompressedInt (0);
    out.writeCompressedInt (entries);

    for (int k = 0; k < entries; ++k)
    {
        out.writeString ("Patch");
        out.writeCompressedInt (propertiesEach);

        for (int p = 0; p < propertiesEach; ++p)
        {
            // The entries share their property names, so the number of distinct names stays small
            // and only the count of entries and values can meet a cap.
            out.writeString ("p" + juce::String (p));
            out.writeCompressedInt (0);
        }

        out.writeCompressedInt (0);
    }

    return out.getMemoryBlock();
}
} // namespace

// The program reads the cache it writes, however many presets it lists: the cap is
// counted per entry. What no library of the program makes is still refused, files of
// the same size among them.
TEST_F (GzipFiles, TheLibraryCacheOfAQuarterMillionPresetsReadsBack)
{
    using F = KV_GzipHandler::ReadFailure;
    const auto limits = KV_GzipHandler::libraryLimits();
    constexpr int presets = 250000;

    juce::ValueTree library ("MD_LIB");
    for (int i = 0; i < presets; ++i)
        library.appendChild (libraryEntry (i), nullptr);

    const auto cache = folder.getChildFile ("ZBR_md_lib.kelvane");
    FileIdentity written;
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (library, cache, written, limits));

    // Starts as a failure, so that the check for none also proves that the read sets it on
    // success.
    auto failure = F::damaged;
    FileIdentity read;
    int error = -1;
    const auto back = KV_GzipHandler::getValueTreeFromFile (cache, failure, read, error, limits);
    EXPECT_EQ (failure, F::none);
    ASSERT_EQ (back.getNumChildren(), presets);
    // The last entry and one from the middle are compared; a reader that stops early or shifts
    // entries would miss one of them.
    EXPECT_TRUE (back.getChild (presets - 1).isEquivalentTo (library.getChild (presets - 1)));
    EXPECT_TRUE (back.getChild (12345).isEquivalentTo (library.getChild (12345)));

    // The caps of every other file would refuse it: the reason the cache has its own.
    EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (cache, failure).isValid());

    // The cache's own bytes, then zeros past the inflated cap: about as large a file,
    // compressed, as the real one.
    juce::MemoryOutputStream bloated;
    {
        juce::GZIPCompressorOutputStream zipper (bloated, -1, 0);
        juce::MemoryOutputStream raw;
        library.writeToStream (raw);
        zipper.write (raw.getData(), raw.getDataSize());
        const std::vector<char> zeros (1 << 20, 0);

        // Fills up in pieces of 1 MiB until the stream inflates to exactly one byte more than the
        // limit. With 2.5 MiB left it writes 1, 1 and 0.5 MiB, then left is below zero and the
        // loop ends.
        for (auto left = limits.inflatedBytes - (juce::int64) raw.getDataSize() + 1; left > 0; left -= (juce::int64) zeros.size())
            zipper.write (zeros.data(), (size_t) std::min<juce::int64> (left, (juce::int64) zeros.size()));
    }
    // Ties the refusal to the inflated size: the file is at most a tenth larger than the real
    // cache, so its compressed size could not tell them apart.
    EXPECT_LE ((juce::int64) bloated.getDataSize(), cache.getSize() + cache.getSize() / 10);
    library = {};

    struct Case
    {
        const char* what;
        // A function and not the bytes themselves, so that a stream is built when its case runs
        // and freed before the next one.
        std::function<juce::MemoryBlock()> stream;
        F failure;
    };

    const auto entries = [] (int count, int propertiesEach)
    {
        // Copies its captures: the returned function is called long after count and propertiesEach
        // have gone out of scope.
        return [=]
        {
            const auto raw = libraryStream (count, propertiesEach);
            return deflated (raw.getData(), raw.getSize());
        };
    };

    // The entries in the second case hold as many values as the per-entry number of items, and the
    // entry's own tree comes on top of them.
    const Case cases[] = {
        { "inflating past the cap", [&] { return bloated.getMemoryBlock(); }, F::tooLarge },
        { "as many entries, each with more trees and values than any of the program's",
          entries (presets, KV_GzipHandler::maxItemsPerLibraryEntry), F::tooMany },
        { "one entry more than the most", entries (KV_GzipHandler::maxLibraryEntries + 1, 0), F::tooMany },
        { "the most entries", entries (KV_GzipHandler::maxLibraryEntries, 0), F::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto stream = c.stream();
        auto why = F::none;
        const auto tree = KV_GzipHandler::getValueTreeFromCompressedData (stream.getData(), stream.getSize(), why, limits);
        EXPECT_EQ (why, c.failure);
        EXPECT_EQ (tree.isValid(), c.failure == F::none);
    }

    // Nor is a library past the caps ever written: the old cache stays.
    auto tight = limits;
    // Three small entries are now one too many, so the refusal can be tested without building a
    // library of the real maximum size.
    tight.entries = 2;
    juce::ValueTree three ("MD_LIB");
    for (int i = 0; i < 3; ++i)
        three.appendChild (libraryEntry (i), nullptr);
    EXPECT_FALSE (KV_GzipHandler::writeValueTreeToFile (three, cache, written, tight));
    // Reads with the normal limits again: all the presets must still be there after the refused
    // write to the same path.
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (cache, failure, read, error, limits).getNumChildren(), presets);
}
