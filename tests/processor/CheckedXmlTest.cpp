/*
 * Feeds sound, damaged, oversized and unreadable settings data to the checked readers, first one
 * function at a time and then through a processor started over such files. The helpers build the
 * inputs byte by byte, because JUCE's own writers would not produce the lies and cuts that are
 * needed. A file with bad content is expected to move to a "<name>.bad" sibling before JUCE opens
 * it, whereas a file the system will not hand over must stay where it is. Tests that use the disk
 * create a ScopedSettingsHome before they ask Paths for the settings folder, and that order must
 * be kept.
 */
#include "ProcessorTestSupport.h"

#include "presets/CheckedXml.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Paths.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/MDL_Manager.h"
#include "processor/UserSettings.h"
#include "support/ReadFaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <system_error>

#include <unistd.h>

namespace
{
// The length is given because a std::string made from a plain char pointer ends at the first NUL,
// and some inputs here have NULs inside.
std::string bytes (const char* s, size_t n) { return std::string (s, n); }

// Lays out JUCE's binary form of XML: four mark bytes, a 32-bit little-endian length, then the
// text. The length is a separate argument so that a test can claim more or less than the text
// really holds.
juce::MemoryBlock binaryState (const std::string& text, int length)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt (length);
    out.write (text.data(), text.size());
    return out.getMemoryBlock();
}

/** A settings file of JUCE's XML form with n entries "k0" .. "k<n-1>". */
juce::MemoryBlock propertiesWith (int n)
{
    // The names are all different because JUCE replaces the value of a name it already has;
    // repeated names would not add up to n entries.
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int k = 0; k < n; ++k)
        out << "  <VALUE name=\"k" << k << "\" val=\"" << k << "\"/>\n";

    out << "</PROPERTIES>\n";
    return out.getMemoryBlock();
}

/** The tree stream of a tree of this type holding n int properties "k0" .. "k<n-1>",
    written as ValueTree::writeToStream lays it out (a tree that held them would
    take its own n²/2 look-ups to make). */
std::string treeStream (const char* type, int n)
{
    // The order is fixed by the format: type name ending in NUL, number of properties, the name
    // and value pairs, then the number of children.
    juce::MemoryOutputStream out;
    out.writeString (type);
    out.writeCompressedInt (n);

    for (int k = 0; k < n; ++k)
    {
        out.writeString ("k" + juce::String (k));
        juce::var (k).writeToStream (out);
    }

    // The number of children, here none. Without it the stream would end too early.
    out.writeCompressedInt (0);
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

/** A zlib stream of the given (inflated) tree-stream bytes. */
juce::MemoryBlock compressed (const std::string& stream)
{
    juce::MemoryOutputStream out;
    {
        // The inner scope destroys the compressor before out is read, so the end of the zlib
        // stream cannot still be waiting inside it.
        juce::GZIPCompressorOutputStream zipper (out, -1, 0);
        zipper.write (stream.data(), stream.size());
        zipper.flush();
    }
    return out.getMemoryBlock();
}
} // namespace

namespace
{
/** A document of n distinct names: attributes of one element, or elements. */
std::string withNames (size_t n, bool asElements)
{
    // The root "r" counts as one name, which is why the loops start at 1. With n = 3 the result is
    // <r><e1/><e2/></r> for elements and <r a1="v" a2="v"></r> for attributes.
    std::string text = "<r>";

    for (size_t k = 1; k < n; ++k)
        text += asElements ? "<e" + std::to_string (k) + "/>" : "";

    // For attributes the loop above has added nothing; the text is started afresh with an open tag
    // so that the names go inside it.
    if (! asElements)
    {
        text = "<r";

        for (size_t k = 1; k < n; ++k)
            text += " a" + std::to_string (k) + "=\"v\"";

        text += ">";
    }

    return text + "</r>";
}
} // namespace

TEST (CheckedXml, ParsesOnlyBoundedWellFormedUtf8)
{
    const auto names = CheckedXml::maxDistinctNames;
    // This document has 50,000 elements but just four different names: PROPERTIES, VALUE, name and
    // val. It shows that the bound is on distinct names and not on how often they occur.
    std::string manyEntries = "<PROPERTIES>";

    for (int k = 0; k < 50000; ++k)
        manyEntries += "<VALUE name=\"k" + std::to_string (k) + "\" val=\"x\"/>";

    manyEntries += "</PROPERTIES>";

    // More names than the bound, each where JUCE takes it for no name.
    std::string hidden;

    // The loop runs up to and including the bound, which makes one name too many. Counting them in
    // even one of the places below would get the document refused.
    for (size_t k = 0; k <= names; ++k)
        hidden += " n" + std::to_string (k) + "=v";

    // The names sit in a double-quoted value, a single-quoted value, a comment and a CDATA
    // section. Each run begins with "<" and a letter, so a scan that looked for tags without
    // keeping track of quotes and sections would take it for an element.
    const auto hiddenNames = "<r a=\"<x" + hidden + ">\" b='<y" + hidden + ">'><!-- <c" + hidden + "> --><![CDATA[<d" + hidden + ">]]>text</r>";

    // In a base64 attribute the number before the dot is the size in bytes, and each character
    // after it carries six bits. "3.AAAA" has 24 bits, just enough for its 3 bytes;
    // "2000000000.AA" has 12 bits and claims two billion bytes.
    const struct
    {
        const char* what;
        // A std::string keeps its length, which the row with a NUL needs: "<a/>", the NUL and
        // "<b/>" make nine bytes, and the parser must see them all to refuse the document.
        std::string text;
        bool readable;
    } cases[] = {
        { "plain document", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"cc1\" val=\"a \"/></PROPERTIES>", true },
        { "byte-order mark and accents", "\xef\xbb\xbf<a b=\"d\xc3\xa9j\xc3\xa0\"/>", true },
        { "four-byte character", "<a b=\"\xf0\x9f\x8e\xb9\"/>", true },
        { "lead byte cut off in a quoted value", "<a b=\"\xf0", false },
        { "lead byte before the closing quote", "<a b=\"\xf0\"/>", false },
        { "lone continuation byte", "<a b=\"\x80\"/>", false },
        { "overlong slash", "<a b=\"\xc0\xaf\"/>", false },
        { "surrogate half", "<a b=\"\xed\xa0\x80\"/>", false },
        { "above U+10FFFF", "<a b=\"\xf4\x90\x80\x80\"/>", false },
        { "NUL inside", bytes ("<a/>\0<b/>", 9), false },
        { "whitespace then invalid byte", "   \xff   ", false },
        { "processing instruction then text inside an element (JUCE never returns)",
          "<?xml \"op1ratio l verg=.UTD-8\"?>\n\n<PROPERTIES>\n  <?xml versio\" 8\"?>\n=", false },
        { "processing instruction inside a closed element", "<a><?p?>x</a>", false },
        { "references", "<a b=\"&lt;&amp;&#65;&#x42;\">&quot;</a>", true },
        { "hex reference cut off at the end (JUCE reads past it)", bytes ("<eaI><WeaI><W\x01&#X#A\x01&#XA", 24), false },
        { "bare ampersand", "<a b=\"x & y\"/>", false },
        { "reference without its semicolon", "<a>&amp</a>", false },
        { "unterminated declaration", "<?xml version=\"1.0\"", false },
        { "truncated element", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"", false },
        { "block attribute of a negative size (a tree read from it would allocate that)",
          "<a base64:x=\"-5.AAAA\"/>", false },
        { "block attribute in a child claiming more than its text holds", "<a><b base64:x=\"2000000000.AA\"/></a>", false },
        { "block attribute that fits", "<a base64:x=\"3.AAAA\"/>", true },
        { "block attribute without a dot (read as text)", "<a base64:x=\"hello\"/>", true },
        { "only a byte-order mark (JUCE's own file reader reads past it)", "\xef\xbb\xbf", false },
        { "not XML", "hello", false },
        { "empty", "", false },
        { "as many attribute names as the bound", withNames (names, false), true },
        { "one attribute name more", withNames (names + 1, false), false },
        { "as many element names as the bound", withNames (names, true), true },
        { "one element name more", withNames (names + 1, true), false },
        { "50,000 elements of two attribute names", manyEntries, true },
        { "names in comments, sections and quoted values are no names", hiddenNames, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (CheckedXml::parse (c.text.data(), c.text.size()) != nullptr, c.readable);
    }

    // The value alone fills maxBytes, so the markup around it takes the document over the limit.
    // It is well formed otherwise, which leaves its size as the reason for the refusal.
    const std::string huge = "<a b=\"" + std::string (CheckedXml::maxBytes, 'x') + "\"/>";
    EXPECT_EQ (CheckedXml::parse (huge.data(), huge.size()), nullptr);
}

TEST (CheckedXml, BinaryStateIsReadLikeJucesFormButChecked)
{
    const std::string doc = "<Lumetra a=\"1\"/>";

    // JUCE stores the length without the closing NUL, so the first row claims 16 for 17 bytes of
    // text. In the second the claim of 1000 is cut down to the 16 bytes present, while a length of
    // zero or less is refused outright.
    const struct
    {
        const char* what;
        juce::MemoryBlock data;
        bool readable;
    } cases[] = {
        { "JUCE's own form", binaryState (doc + '\0', (int) doc.size()), true },
        { "length beyond the bytes reads what is there", binaryState (doc, 1000), true },
        { "zero length", binaryState (doc, 0), false },
        { "negative length", binaryState (doc, -5), false },
        { "wrong mark", [&] { auto b = binaryState (doc, (int) doc.size()); b[0] = 'X'; return b; }(), false },
        { "eight bytes", binaryState ("", 4), false },
        { "15 bytes, invalid UTF-8 in a quoted value", binaryState ("<a b=\"\xf0\xf0\xf0", 7), false },
        { "invalid UTF-8 in whitespace", binaryState ("\xe0\x20\x20<a/>", 7), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto xml = CheckedXml::fromBinaryState (c.data.getData(), c.data.getSize());
        EXPECT_EQ (xml != nullptr, c.readable);

        // Refused rows give null, so the root is looked at only where there is a document.
        if (xml != nullptr)
        {
            EXPECT_TRUE (xml->hasTagName ("Lumetra"));
        }
    }
}

TEST (CheckedXml, DamagedSettingsFileIsKeptBesideAsBad)
{
    test::ScopedSettingsHome home;
    const auto folder = Paths::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());

    const auto good = folder.getChildFile ("good.xml");
    ASSERT_TRUE (good.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES/>"));
    // True does not mean that the file was readable. The calls below get the same answer for a
    // file that was moved away, one that is missing and a folder, so the test looks at the files
    // themselves to tell these apart.
    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (good, "PROPERTIES"));
    EXPECT_TRUE (good.existsAsFile());

    const auto other = folder.getChildFile ("other.xml");
    ASSERT_TRUE (other.replaceWithText ("<other/>"));
    const auto damaged = folder.getChildFile ("damaged.xml");
    // Six characters and one lead byte make seven bytes: the text ends in the middle of a UTF-8
    // character, inside a quoted value.
    ASSERT_TRUE (damaged.replaceWithData ("<a b=\"\xf0", 7));
    // An older copy takes the first free name in advance, so the new one has to go to
    // "damaged.xml.bad.1".
    ASSERT_TRUE (folder.getChildFile ("damaged.xml.bad").replaceWithText ("older"));

    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (other, "PROPERTIES")); // wrong root: moved aside
    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (damaged, "PROPERTIES"));
    EXPECT_FALSE (other.exists());
    EXPECT_FALSE (damaged.exists());
    EXPECT_EQ (folder.getChildFile ("other.xml.bad").loadFileAsString(), "<other/>");

    // An earlier copy is never written over: the new one takes the next name.
    juce::MemoryBlock kept;
    EXPECT_EQ (folder.getChildFile ("damaged.xml.bad").loadFileAsString(), "older");
    ASSERT_TRUE (folder.getChildFile ("damaged.xml.bad.1").loadFileAsData (kept));
    // Comparing raw bytes matters here, since the text is not valid UTF-8 and reading it as a
    // string could change it.
    EXPECT_EQ (kept, juce::MemoryBlock ("<a b=\"\xf0", 7));

    // A missing file is no damage: it is the normal state before a first run and must not leave an
    // empty copy behind.
    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (folder.getChildFile ("missing.xml"), "PROPERTIES"));
    EXPECT_FALSE (folder.getChildFile ("missing.xml.bad").exists());

    // A folder (with something in it) where the copy would go is left as it is; the copy takes the next name.
    const auto blocked = folder.getChildFile ("blocked.xml");
    ASSERT_TRUE (blocked.replaceWithText ("<blocked/>"));
    ASSERT_TRUE (folder.getChildFile ("blocked.xml.bad").createDirectory());
    // The file inside makes a loss visible: if the folder were replaced or emptied to make room,
    // the check for it below would fail.
    ASSERT_TRUE (folder.getChildFile ("blocked.xml.bad").getChildFile ("inside").replaceWithText ("x"));
    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (blocked, "PROPERTIES"));
    EXPECT_FALSE (blocked.exists());
    EXPECT_TRUE (folder.getChildFile ("blocked.xml.bad").getChildFile ("inside").existsAsFile());
    EXPECT_EQ (folder.getChildFile ("blocked.xml.bad.1").loadFileAsString(), "<blocked/>");

    // A folder in the file's own place is left alone.
    const auto aFolder = folder.getChildFile ("folder.xml");
    ASSERT_TRUE (aFolder.createDirectory());
    EXPECT_TRUE (CheckedXml::setAsideIfUnreadable (aFolder, "PROPERTIES"));
    EXPECT_TRUE (aFolder.isDirectory());
    EXPECT_FALSE (folder.getChildFile ("folder.xml.bad").exists());
}

// Each set-aside keeps the earlier ones; past the bound the oldest goes, never the newest.
TEST (CheckedXml, SetAsidesRotateAndDropOnlyTheOldest)
{
    test::ScopedSettingsHome home;
    const auto folder = Paths::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("midi.xml");
    // Number 0 is the plain "midi.xml.bad"; from 1 on the number is appended, as in
    // "midi.xml.bad.2".
    const auto nameOf = [] (int n) { return juce::String ("midi.xml.bad") + (n == 0 ? juce::String() : "." + juce::String (n)); };

    // The loop runs once more than the number of copies kept, and each text carries its round.
    // With a bound of 3, rounds 0 to 3 would write four files: round 0 is dropped, and .bad,
    // .bad.1 and .bad.2 hold rounds 1, 2 and 3. The names thus shift down, and the oldest copy is
    // the one without a number.
    for (int round = 0; round <= CheckedXml::maxSetAsides; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (file.replaceWithText ("<damaged " + juce::String (round)));
        ASSERT_TRUE (CheckedXml::keepDamagedFile (file));
        // The damaged file has to be moved and not copied, or JUCE would still find it under its
        // own name.
        EXPECT_FALSE (file.exists());
    }

    // The first set-aside went; every later one is kept, oldest first.
    for (int n = 0; n < CheckedXml::maxSetAsides; ++n)
        EXPECT_EQ (folder.getChildFile (nameOf (n)).loadFileAsString(), "<damaged " + juce::String (n + 1)) << nameOf (n);

    // Names count from 0, so the bound itself is the first number that must not be in use.
    EXPECT_FALSE (folder.getChildFile (nameOf (CheckedXml::maxSetAsides)).exists()) << "the bound holds";
}

// The whole-file reader under every settings and preset read: what it refuses must
// never block or be read in part.
TEST (CheckedXml, WholeFileIsReadOnlyFromABoundedRegularFile)
{
    test::ScopedSettingsHome home;
    const auto folder = Paths::getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());

    // The check inside is an EXPECT because a googletest ASSERT returns without a value and cannot
    // stand in a function that returns a file.
    const auto file = [&folder] (const char* name, const char* text)
    {
        const auto f = folder.getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    };
    const auto pipe = folder.getChildFile ("pipe");
    // Opening a pipe for reading normally waits until someone opens it for writing. A reader that
    // did so would hang this test instead of failing it.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);

    const struct
    {
        const char* what;
        juce::File file;
        // The largest size is allowed: five bytes pass with a limit of 5, six do not.
        juce::int64 maxSize;
        bool read;
    } cases[] = {
        { "a file", file ("a.xml", "<PROPERTIES/>"), 100, true },
        { "exactly the largest size", file ("b.xml", "12345"), 5, true },
        { "an empty file", file ("c.xml", ""), 5, true },
        { "one byte too many", file ("d.xml", "123456"), 5, false },
        { "missing", folder.getChildFile ("none.xml"), 100, false },
        { "a folder", folder, 100, false },
        { "a pipe no one writes to", pipe, 100, false },
        { "no file at all", juce::File(), 100, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock got;
        EXPECT_EQ (CheckedXml::readWholeFile (c.file, c.maxSize, got), c.read);

        // An empty file counts as read and gives an empty block, so the result is what tells it
        // from a file that was refused.
        if (c.read)
        {
            juce::MemoryBlock expected;
            ASSERT_TRUE (c.file.loadFileAsData (expected));
            EXPECT_EQ (got, expected);
        }
    }

    // The parser that takes a file has to turn the pipe away as well, again without waiting for a
    // writer.
    EXPECT_EQ (CheckedXml::parseFile (pipe), nullptr);
}

TEST (CheckedXml, CompressedWriterRefusesTextsThatAreNotUtf8)
{
    test::ScopedSettingsHome home;
    const auto file = Paths::getSettingsFolder().getChildFile ("names.kelvane");
    // The byte 0xff cannot occur in valid UTF-8, so this text is broken wherever it is placed.
    const juce::String broken (juce::CharPointer_UTF8 ("ab\xff"));

    juce::ValueTree goodTree ("user");
    goodTree.setProperty ("key", "d\xc3\xa9j\xc3\xa0", nullptr);
    // A good file is written first, so that each refusal below can be shown to leave it untouched.
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (goodTree, file));

    // The three trees carry the broken text as a type, as a property name and as a value one level
    // down. The last shows that the check has to go through the children and not stop at the root.
    juce::ValueTree badType { juce::Identifier (broken) };
    juce::ValueTree badName ("user");
    badName.setProperty (juce::Identifier (broken), 1, nullptr);
    juce::ValueTree badChild ("user");
    badChild.appendChild (juce::ValueTree ("child").setProperty ("text", broken, nullptr), nullptr);

    for (const auto* tree : { &badType, &badName, &badChild })
    {
        EXPECT_FALSE (KV_GzipHandler::writeValueTreeToFile (*tree, file));
        EXPECT_TRUE (KV_GzipHandler::getValueTreeFromFile (file).isEquivalentTo (goodTree)); // the old file stays whole
    }
}

//==============================================================================
/** A processor started over one damaged settings file: it starts with the defaults,
    JUCE's reader taking nothing from that file (not one of 50,000 entries: the cap
    sets it aside before JUCE opens it), keeps the damaged bytes beside as
    "<name>.bad" and loses nothing of the good files around it. */
TEST (CheckedXml, ProcessorStartsOverEachDamagedSettingsFile)
{
    // After the type and its NUL comes a count in JUCE's compressed form: 04 says that four bytes
    // follow, and ff ff ff 7f read from the low end is 2147483647. No property follows, so a
    // reader that trusted the count would loop or allocate for nothing.
    std::string hugeClaim = "user";
    hugeClaim += '\0';
    hugeClaim += bytes ("\x04\xff\xff\xff\x7f", 5); // 2^31 - 1 properties

    // The single zero byte is the number of properties, which makes the large number after it the
    // number of children.
    std::string hugeChildren = "user";
    hugeChildren += '\0';
    hugeChildren += '\0'; // no properties
    hugeChildren += bytes ("\x04\xff\xff\xff\x7f", 5);

    // The same false count under the root type of the browser file, so that the count is what is
    // wrong and not the type.
    std::string lyingBrowser = "BrowserProperties";
    lyingBrowser += '\0';
    lyingBrowser += bytes ("\x04\xff\xff\xff\x7f", 5);

    const auto validTree = [] (const char* type) { juce::MemoryOutputStream s; juce::ValueTree (type).writeToStream (s); return s.toString().toStdString() + '\0'; };
    // A zlib stream ends in a four-byte checksum. Dropping five bytes removes that and the last
    // byte of the compressed data.
    const auto cut = [] (juce::MemoryBlock b) { b.setSize (b.getSize() - 5); return b; };
    const auto block = [] (const std::string& s) { return juce::MemoryBlock (s.data(), s.size()); };
    // Ten bytes over the limit and nothing but blanks.
    const std::string overLong (CheckedXml::maxBytes + 10, ' ');

    const struct
    {
        const char* what;
        const char* fileName;
        juce::MemoryBlock content;
    } cases[] = {
        { "midi.xml: 8 bytes of invalid UTF-8", "midi.xml", block (bytes ("<a b=\"\xf0\xf0", 8)) },
        { "midi.xml: cut short", "midi.xml", block ("<?xml version=\"1.0\"?>\n<PROPERTIES>\n  <VALUE name=\"cc1\" val=\"") },
        { "midi.xml: another root", "midi.xml", block ("<midi/>") },
        { "midi.xml: over-long", "midi.xml", block (overLong) },
        { "midi.xml: empty", "midi.xml", {} },
        { "settings xml: invalid UTF-8 in a value", "Lumetra FM.xml", block ("<PROPERTIES><VALUE name=\"darkmode\" val=\"\xc0\xaf\"/></PROPERTIES>") },
        { "settings xml: binary", "Lumetra FM.xml", block (bytes ("PROP\x01\x00\x00\x00\xff\xff", 10)) },
        { "props.kelvane: 2^31-1 properties", "props.kelvane", compressed (hugeClaim) },
        { "props.kelvane: huge child count", "props.kelvane", compressed (hugeChildren) },
        { "props.kelvane: not zlib", "props.kelvane", block ("not a zlib stream at all") },
        { "props.kelvane: cut short", "props.kelvane", cut (compressed (validTree ("user"))) },
        { "browser_props.kelvane: lying count", "browser_props.kelvane", compressed (lyingBrowser) },
        { "midi.xml: 50,000 entries", "midi.xml", propertiesWith (50000) },
        { "settings xml: 50,000 entries", "Lumetra FM.xml", propertiesWith (50000) },
        { "props.kelvane: 50,000 properties", "props.kelvane", compressed (treeStream ("user", 50000)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedSettingsHome home;
        const auto folder = Paths::getSettingsFolder();
        ASSERT_TRUE (folder.createDirectory());

        // The good neighbours: a user setting and a learned controller.
        const juce::String name (c.fileName);
        // These two flags decide which good files are laid out beside the damaged one and which
        // values are expected later. The file under test is not given a good version, so its
        // settings must come out as defaults.
        const bool damagesUserSettings = name == "props.kelvane";
        const bool damagesMidi = name == "midi.xml";
        const auto midiFile = folder.getChildFile ("midi.xml");

        if (! damagesUserSettings)
        {
            juce::ValueTree stored ("user");
            stored.setProperty ("activeMidiChannel", 5, nullptr);
            ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (stored, UserSettings::getFileOnDisk()));
        }

        if (! damagesMidi)
        {
            // The value ends in a blank on purpose; the check at the end of the loop expects it
            // back unchanged.
            ASSERT_TRUE (midiFile.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"cc7\" val=\"reverbmix \"/></PROPERTIES>"));
        }

        const auto damaged = folder.getChildFile (c.fileName);
        // (JUCE's replaceWithData deletes the file when given no bytes.)
        ASSERT_TRUE (c.content.isEmpty() ? damaged.create().wasOk() : damaged.replaceWithData (c.content.getData(), c.content.getSize()));

        // The files have to be in place before this call, since starting the processor is what
        // reads them.
        auto processor = test::makeProcessor();

        EXPECT_EQ ((int) processor->getUserSettings().getTree()["activeMidiChannel"], damagesUserSettings ? 0 : 5);

        // JUCE's reader, whose time grows with the square of the entries it takes,
        // took none from a damaged file; from the good midi.xml, its one entry.
        EXPECT_EQ (processor->getMidiSettingsFile().getNumEntriesRead(), damagesMidi ? 0 : 1);

        if (name == "Lumetra FM.xml")
        {
            EXPECT_EQ (processor->getSettingsFile().getNumEntriesRead(), 0);
        }

        // Settings changed and saved at shutdown never land on the damaged bytes.
        processor->getUserSettings().getTree().setProperty ("darkMode", false, nullptr);
        // Destroying the processor brings its saving at shutdown into the test, so the files are
        // looked at only after this line.
        processor.reset();

        const auto bad = folder.getChildFile (juce::String (c.fileName) + ".bad");
        juce::MemoryBlock kept;
        ASSERT_TRUE (bad.existsAsFile());
        // For an empty file the load is skipped: kept starts out empty and already equals the
        // content.
        EXPECT_TRUE (c.content.isEmpty() || bad.loadFileAsData (kept));
        EXPECT_EQ (kept, c.content);

        if (! damagesUserSettings)
        {
            // The change to darkMode may have rewritten this file; the 5 shows that the stored
            // setting was carried along and not replaced by defaults.
            EXPECT_EQ ((int) KV_GzipHandler::getValueTreeFromFile (UserSettings::getFileOnDisk())["activeMidiChannel"], 5);
        }

        if (! damagesMidi)
        {
            // A fresh PropertiesFile reads what is really on disk, independent of the processor
            // that has just gone.
            EXPECT_EQ (juce::PropertiesFile (midiFile, {}).getValue ("cc7"), "reverbmix ");
        }
    }
}

TEST (CheckedXml, MemoryBlockIsDecodedOnlyWhenItsSizeFits)
{
    // Fourteen bytes are 112 bits, so the encoded form is "14." followed by 19 characters of six
    // bits each.
    juce::MemoryBlock original ("Bells and more", 14);
    const auto good = original.toBase64Encoding();

    juce::MemoryBlock decoded;
    ASSERT_TRUE (CheckedXml::decodeMemoryBlock (good, decoded));
    EXPECT_EQ (decoded, original);

    // Eight characters hold six bytes, so a claim of two billion is refused, and 99999999999 does
    // not even fit in an int. The leading blank and the plus sign are there because a lenient
    // number parser would accept them. The last three lack a number, a dot or both.
    for (const char* text : { "-5.AAAAAAAA", "2000000000.AAAAAAAA", "99999999999.AA", " 3.AAAA", "+3.AAAA", ".AAAA", "AAAA", "" })
    {
        SCOPED_TRACE (text);
        // The block starts with content of its own, which shows that a refusal leaves the caller's
        // block as it was.
        juce::MemoryBlock untouched ("x", 1);
        EXPECT_FALSE (CheckedXml::decodeMemoryBlock (text, untouched));
        EXPECT_EQ (untouched, juce::MemoryBlock ("x", 1));
    }
}

namespace
{
/** Keeps the lines written to JUCE's log while it lives. */
class CapturedLog final : public juce::Logger
{
public:
    // JUCE keeps a plain pointer to the current logger and does not own it, so the destructor has
    // to take it out again. It sets null and not the logger from before, so these objects must not
    // be nested.
    CapturedLog() { juce::Logger::setCurrentLogger (this); }
    ~CapturedLog() override { juce::Logger::setCurrentLogger (nullptr); }

    // Counts lines and not matches: a line that holds the part twice still adds one.
    int linesWith (const juce::String& part) const
    {
        int n = 0;

        for (const auto& line : lines)
            n += line.contains (part) ? 1 : 0;

        return n;
    }

    juce::StringArray lines;

private:
    void logMessage (const juce::String& message) override { lines.add (message); }
};
} // namespace

/** JUCE's readers of these files look each entry up among those before it, so what
    they are given is what their time grows with, squared: 50,000 entries cost them
    1.25 billion comparisons. At most the cap reaches them (a million comparisons);
    a file of more is set aside with one line, and one at the cap is read whole. */
TEST (CheckedXml, SettingsReadersGiveJucesReadersAtMostTheCap)
{
    // The XML files and the compressed trees have limits of their own, so each row at the cap is
    // built with the limit of its reader.
    const auto cap = CheckedXml::maxPropertyEntries;
    const auto treeCap = KV_GzipHandler::maxPropertiesPerTree;

    struct Case
    {
        const char* what;
        const char* fileName;
        juce::MemoryBlock content;
        bool setAside;
        // The files end up in different containers, so each row brings its own way of counting.
        // The count is taken from what JUCE holds after the processor has started.
        std::function<int (KestroTestAudioProcessor&)> entriesRead; // as JUCE's container holds them
        int expectedRead;
    };

    const auto midiEntries = [] (KestroTestAudioProcessor& p) { return p.getMidiSettingsFile().getAllProperties().size(); };
    const auto settingsEntries = [] (KestroTestAudioProcessor& p) { return p.getSettingsFile().getAllProperties().size(); };
    // This one reads the file again from disk, so settings that the processor holds in memory do
    // not enter the count.
    const auto userSettingsRead = [] (KestroTestAudioProcessor&)
    {
        return KV_GzipHandler::getValueTreeFromFile (UserSettings::getFileOnDisk()).getNumProperties();
    };

    const std::vector<Case> cases {
        { "midi.xml of 50,000 entries", "midi.xml", propertiesWith (50000), true, midiEntries, 0 },
        { "midi.xml at the cap", "midi.xml", propertiesWith (cap), false, midiEntries, cap },
        { "settings xml of 50,000 entries", "Lumetra FM.xml", propertiesWith (50000), true, settingsEntries, 0 },
        { "settings xml at the cap", "Lumetra FM.xml", propertiesWith (cap), false, settingsEntries, cap },
        { "props.kelvane of 50,000 properties", "props.kelvane", compressed (treeStream ("user", 50000)), true, userSettingsRead, 0 },
        { "props.kelvane at the cap", "props.kelvane", compressed (treeStream ("user", treeCap)), false, userSettingsRead, treeCap },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedSettingsHome home;
        const auto folder = Paths::getSettingsFolder();
        ASSERT_TRUE (folder.createDirectory());
        const auto file = folder.getChildFile (c.fileName);
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));

        // The log is declared before the processor and so outlives it: lines written at shutdown
        // still find a logger.
        CapturedLog log;
        auto processor = test::makeProcessor();

        if (c.setAside)
        {
            // After a set-aside only the upper limit is checked, which leaves room for entries the
            // processor adds itself. The expectedRead of these rows is therefore not used.
            EXPECT_LE (c.entriesRead (*processor), cap);
        }
        else
        {
            // At the cap the exact number is required, so dropping even the last entry fails.
            EXPECT_EQ (c.entriesRead (*processor), c.expectedRead);
        }

        juce::MemoryBlock kept;
        // Loading fails if there is no such file, so this one call checks whether a copy exists
        // and fetches its bytes for the comparison below.
        EXPECT_EQ (folder.getChildFile (juce::String (c.fileName) + ".bad").loadFileAsData (kept), c.setAside);
        // The first letter picks out props.kelvane, whose reader words its message without a
        // number; the XML reader names its limit of 1024. The full path keeps lines about other
        // files out of the count.
        EXPECT_EQ (log.linesWith (file.getFullPathName() + (c.fileName[0] == 'p' ? " holds more than is read" : " holds more than 1024 entries")),
                   c.setAside ? 1 : 0) << log.lines.joinIntoString ("\n");

        if (c.setAside)
        {
            EXPECT_EQ (kept, c.content);
        }
    }

    // The program's own settings file is read the same way, before JUCE opens it.
    for (const int entries : { 50000, cap })
    {
        SCOPED_TRACE (entries);
        test::ScopedSettingsHome home;
        const auto file = Paths::getSettingsFolder().getChildFile ("Lumetra FM.settings");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        const auto content = propertiesWith (entries);
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

        CapturedLog log;
        // The check has to come before the PropertiesFile below, whose constructor reads the file
        // at once. With 50,000 entries the file is gone by then and JUCE starts with nothing; at
        // the cap it finds all 1024.
        ASSERT_TRUE (CheckedXml::setAsideIfUnreadable (file, "PROPERTIES"));
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile opened (file, options);

        EXPECT_EQ (opened.getAllProperties().size(), entries > cap ? 0 : cap);
        EXPECT_EQ (file.getSiblingFile ("Lumetra FM.settings.bad").existsAsFile(), entries > cap);
        // No processor runs here, so the whole log can be counted: one line for the set-aside and
        // silence for the good file.
        EXPECT_EQ (log.lines.size(), entries > cap ? 1 : 0);
    }
}

namespace
{
/** Every file a run of the program reads, as a first run leaves them: settings, MIDI
    learn, user settings, the browser state and the library cache. */
void writeEveryFileOnce (const juce::File& factory)
{
    // The settings changed here are saved when the processor goes at the end of the function; the
    // browser state is written by a call of its own.
    auto processor = test::makeProcessor ({}, false, lumetra::makePatchManager (factory));
    processor->getUserSettings().getTree().setProperty ("darkMode", false, nullptr);
    processor->getSettingsFile().setValue ("colour", "red");
    processor->getMidiSettingsFile().setValue ("cc7", "Float ");
    processor->writeBrowserPropertiesToFile();
}

/** A run that reads them all, changes what a user changes and writes what it writes. */
void runOnce (const juce::File& factory)
{
    // The values differ from those of the first run, such as "blue" for "red" and true for false,
    // so that a write getting through would change the bytes. Saving by hand and then again at
    // shutdown gives an unwanted write two chances to show.
    auto processor = test::makeProcessor ({}, false, lumetra::makePatchManager (factory));
    processor->getUserSettings().getTree().setProperty ("darkMode", true, nullptr);
    processor->getUserSettings().writeToFile();
    processor->getSettingsFile().setValue ("colour", "blue");
    processor->getSettingsFile().save();
    processor->getMidiSettingsFile().setValue ("cc8", "Float ");
    processor->getMidiSettingsFile().save();
    processor->getBrowserProperties().setProperty ("zbrFontSize", 3, nullptr);
    processor->writeBrowserPropertiesToFile();
    processor->getPatchManager()->metadataLibrary->writeToFile();
}
} // namespace

// A file the system will not let the program read is no damaged file: it stays as
// it is, nothing of the run writes over it, nothing is set aside, and one line
// names it with the system's reason.
TEST (CheckedXml, AFileTheProgramMayNotReadIsLeftAsItIsAndSaidOnce)
{
    using Step = test::ReadFaults::Step;

    // A file can fail in two places: the open is refused, or it succeeds and the first bytes
    // cannot be read. Both have to be told apart from a file that was read and found damaged.
    struct Case
    {
        const char* fileName;
        Step step;
        int error;
    };

    const Case cases[] = {
        { "Lumetra FM.xml", Step::open, EACCES }, { "Lumetra FM.xml", Step::read, EIO },
        { "midi.xml", Step::open, EACCES },       { "midi.xml", Step::read, EIO },
        { "props.kelvane", Step::open, EACCES },  { "props.kelvane", Step::read, EIO },
        { "browser_props.kelvane", Step::open, EACCES }, { "browser_props.kelvane", Step::read, EIO },
        { "ZBR_md_lib.kelvane", Step::open, EACCES },    { "ZBR_md_lib.kelvane", Step::read, EIO },
    };

    // Compares the file's bytes from before and after the run. An ASSERT in here leaves this
    // lambda only, and the loop goes on with the next case.
    const auto check = [] (const juce::File& file, const std::function<void()>& run, const juce::String& reason)
    {
        juce::MemoryBlock before, after;
        ASSERT_TRUE (file.loadFileAsData (before)) << file.getFullPathName();
        // Capturing starts after the first run has laid out the files, so the lines counted belong
        // to the run under test.
        CapturedLog log;

        run();

        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before) << "never written over";
        // The trailing star also finds numbered copies such as "midi.xml.bad.1".
        EXPECT_TRUE (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bad*").isEmpty())
            << "nothing set aside";
        // Exactly one line is expected even if the run comes to the file several times, for
        // instance at the start and again when saving.
        EXPECT_EQ (log.linesWith (file.getFullPathName() + " could not be read (" + reason + ")"), 1)
            << log.lines.joinIntoString ("\n");
        EXPECT_EQ (log.linesWith ("damaged"), 0) << log.lines.joinIntoString ("\n");
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileName) + (c.step == Step::open ? " cannot be opened" : " cannot be read"));
        test::ScopedSettingsHome home;
        const auto factory = Paths::getSettingsFolder().getChildFile ("no factory");
        writeEveryFileOnce (factory);
        const auto file = Paths::getSettingsFolder().getChildFile (c.fileName);

        check (file, [&]
        {
            // The faults last only as long as this inner function, so the loads in check, before
            // and after it, see the real file. The processor in runOnce is gone before they end,
            // which puts its saving at shutdown under the fault too.
            test::ReadFaults faults ({ c.fileName }, c.step, c.error);
            runOnce (factory);
            // Proves that the run did meet the fault. If the file were not touched at all, the
            // other checks would pass without testing anything.
            EXPECT_GT (faults.getNumFailed(), 0);
        }, std::error_code (c.error, std::generic_category()).message());
    }

    // The same with a real file of mode 000, where the permissions hold (not for root).
    if (::geteuid() == 0)
        return;

    for (const char* name : { "Lumetra FM.xml", "midi.xml", "props.kelvane", "browser_props.kelvane", "ZBR_md_lib.kelvane" })
    {
        SCOPED_TRACE (juce::String (name) + " of mode 000");
        test::ScopedSettingsHome home;
        const auto factory = Paths::getSettingsFolder().getChildFile ("no factory");
        writeEveryFileOnce (factory);
        const auto file = Paths::getSettingsFolder().getChildFile (name);
        // The bytes are taken before the mode is changed and again after it is restored, because
        // the test is bound by the same permissions as the program.
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
        CapturedLog log;

        runOnce (factory);

        // Access comes back only after runOnce has returned and its processor has finished saving,
        // so the whole run works against the closed file.
        ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0600), 0);
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before);
        // The system's text for EACCES is written out here, while the cases above take it from the
        // error code.
        EXPECT_EQ (log.linesWith (file.getFullPathName() + " could not be read (Permission denied)"), 1) << log.lines.joinIntoString ("\n");
    }
}
