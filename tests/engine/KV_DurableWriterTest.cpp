/*
 * Checks that a write puts whole new content at its target or leaves the old content there,
 * whatever step fails or whatever sits in the way. FaultyFileSystem passes calls to the system
 * unless a test plants a fault in it, and a ScopedFileSystem puts it in the writer's path until
 * its block ends. The fixture supplies a folder with one old file; most tests walk a table of
 * cases and then compare the file's text, the names in the folder and the running failure count.
 * The sweep test adds unlocked leftovers and a child process that holds a lock.
 */
#include "engine/KV_DurableWriter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Writer = KV_DurableWriter;

/** The system's calls, with one step made to fail as the case says. */
class FaultyFileSystem final : public Writer::FileSystem
{
public:
    // Stands in for the exclusive create when set. It must return a descriptor, or -1 with errno
    // set, since the tests expect that errno back in the result.
    std::function<int (const char* path, mode_t mode)> onCreate;
    // Stands in for the write when set. It may take fewer bytes than offered, as the system's own
    // write may, so the writer has to carry on from where it stopped.
    std::function<ssize_t (int fd, const void* data, size_t size)> onWrite;
    // Each holds the errno its step is to fail with; 0 lets the real call run.
    int failFsyncOfFile = 0, failClose = 0, failRename = 0, failFolderSync = 0, failLink = 0;
    // These count calls whether they are faked or real, so an unchanged count shows that a request
    // was refused before it reached the file system.
    int creates = 0, writes = 0;

    int createExclusive (const char* path, mode_t mode) override
    {
        ++creates;
        return onCreate ? onCreate (path, mode) : FileSystem::createExclusive (path, mode);
    }

    ssize_t write (int fd, const void* data, size_t size) override
    {
        ++writes;
        return onWrite ? onWrite (fd, data, size) : FileSystem::write (fd, data, size);
    }

    // Files and folders are synced through the same call, so the descriptor's type picks which
    // planted error applies. That lets a test fail the folder's sync while the file's own sync
    // still works.
    int fsync (int fd) override
    {
        // Zeroed first, so that a descriptor fstat cannot describe counts as a file and not as a
        // folder.
        struct stat info {};
        ::fstat (fd, &info);
        const int error = S_ISDIR (info.st_mode) ? failFolderSync : failFsyncOfFile;
        return error != 0 ? (errno = error, -1) : FileSystem::fsync (fd);
    }

    int close (int fd) override
    {
        // The descriptor is really closed before a failure is reported, so a planted error leaks
        // nothing. errno is set afterwards, or the real close could overwrite it.
        const int result = FileSystem::close (fd);
        return failClose != 0 ? (errno = failClose, -1) : result;
    }

    int rename (const char* from, const char* to) override
    {
        // A planted failure skips the real rename, so the target's name still leads to the old
        // file, as after a rename the system refused.
        return failRename != 0 ? (errno = failRename, -1) : FileSystem::rename (from, to);
    }

    // Shares its switch with the plain rename, so a case need not know which of the two calls the
    // writer uses for its mode.
    int renameNoReplace (const char* from, const char* to) override
    {
        return failRename != 0 ? (errno = failRename, -1) : FileSystem::renameNoReplace (from, to);
    }

    int link (const char* existing, const char* newPath) override
    {
        return failLink != 0 ? (errno = failLink, -1) : FileSystem::link (existing, newPath);
    }
};

// Members are built in the order they are declared, and target and outside are derived from
// folder, so folder has to stay first. googletest makes a new fixture for each test, so nothing a
// test does to the folder reaches the next one.
class DurableWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (target.replaceWithText (oldText));
    }

    // Removes the folder and what is in it. The file named by outside lies next to the folder, so
    // a test that makes it has to delete it itself.
    void TearDown() override { folder.deleteRecursively(); }

    /** Every name in the folder, hidden ones too. */
    juce::StringArray namesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // A directory listing comes in no set order; sorting lets tests compare it with a fixed
        // list. The sort minds case.
        names.sort (false);
        return names;
    }

    // The process id in the name keeps two runs of the tests at the same time out of each other's
    // folder.
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("durable-writer-" + juce::String (::getpid()));
    const juce::File target = folder.getChildFile ("Bass.xml");
    // Beside the folder and not in it, so it does not show up in namesInFolder and can play the
    // part of a file elsewhere.
    const juce::File outside = folder.getSiblingFile (folder.getFileName() + "-outside.txt");
    const juce::String oldText { "<old whole preset/>" };
    // 13 characters 2000 times make 26000 bytes, far more than the 100 bytes the filling disk
    // below accepts, so that case has to run into a short write.
    const juce::String newText = juce::String::repeatedString ("<new preset/>", 2000);
};

// Each row breaks one step and names the errno and the step the result must report. The target's
// text and the folder's names are checked after each, so a failure at any of these steps must also
// clean up the temporary.
TEST_F (DurableWriter, EveryFailurePointLeavesTheTargetAndNoTemporary)
{
    struct Case
    {
        const char* what;
        std::function<void (FaultyFileSystem&)> plant;
        int error;
        const char* step;
    };

    // A disk that takes the first 100 bytes, then is full: the short write JUCE's stream did not see.
    int taken = 0;
    // Offered 26000 bytes at once, the first call takes min(26000, 100) = 100 and returns 100,
    // which is no error. The next call finds taken at 100 and fails with ENOSPC. A writer that
    // ignored the short count would report success over a cut file.
    const auto fillsUp = [&taken] (FaultyFileSystem& fs)
    {
        // The count belongs to the test and is captured by reference, so it is set back whenever
        // the fault is planted; otherwise a second use would begin with a full disk.
        taken = 0;
        fs.onWrite = [&taken] (int fd, const void* data, size_t size) -> ssize_t
        {
            if (taken >= 100)
                return errno = ENOSPC, -1;
            const auto n = std::min<size_t> (size, (size_t) (100 - taken));
            taken += (int) n;
            // The accepted bytes really go to the temporary, so there is a partly filled file to
            // be cleaned up.
            return ::write (fd, data, n);
        };
    };

    // Two rows guard against endless retries. A write that returns 0 sets no errno, so the writer
    // has to stop by itself and report ENOSPC. When each name it tries is taken, it has to give up
    // after some number of tries and report EEXIST.
    const Case cases[] = {
        { "short write, then a full disk", fillsUp, ENOSPC, "write" },
        { "a write that makes no progress", [] (FaultyFileSystem& fs) { fs.onWrite = [] (int, const void*, size_t) -> ssize_t { return 0; }; },
          ENOSPC, "write" },
        { "a full disk at once", [] (FaultyFileSystem& fs) { fs.onWrite = [] (int, const void*, size_t) -> ssize_t { return errno = ENOSPC, -1; }; },
          ENOSPC, "write" },
        { "a failing sync", [] (FaultyFileSystem& fs) { fs.failFsyncOfFile = EIO; }, EIO, "sync" },
        { "a failing close", [] (FaultyFileSystem& fs) { fs.failClose = EDQUOT; }, EDQUOT, "close" },
        { "a failing rename", [] (FaultyFileSystem& fs) { fs.failRename = EACCES; }, EACCES, "rename" },
        { "no temporary can be made", [] (FaultyFileSystem& fs) { fs.onCreate = [] (const char*, mode_t) { return errno = EACCES, -1; }; },
          EACCES, "create" },
        { "every name already taken", [] (FaultyFileSystem& fs) { fs.onCreate = [] (const char*, mode_t) { return errno = EEXIST, -1; }; },
          EEXIST, "create" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText (oldText));
        FaultyFileSystem fs;
        c.plant (fs);
        // The count runs on from case to case, so only the difference from here means anything.
        const auto failuresBefore = Writer::getNumFailures();

        // Declared after fs, so it is destroyed first and the writer is not left pointing at a
        // file system that is gone.
        const Writer::ScopedFileSystem scoped (fs);
        const auto result = Writer::writeText (target, newText);

        EXPECT_FALSE (result.ok());
        EXPECT_EQ (result.error, c.error);
        EXPECT_STREQ (result.step, c.step);
        EXPECT_TRUE (result.reason().isNotEmpty());
        EXPECT_EQ (target.loadFileAsString(), oldText);
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml")) << "no temporary is left";
        EXPECT_EQ (Writer::getNumFailures(), failuresBefore + 1) << "counted once";
    }
}

TEST_F (DurableWriter, WhatSitsAtATemporaryNameIsNeverWrittenThrough)
{
    ASSERT_TRUE (outside.replaceWithText ("not yours"));

    struct Case
    {
        const char* what;
        // Returns nothing because ASSERT macros need a void function. A failed assertion leaves
        // only this lambda, and the test goes on to its own checks.
        std::function<void (const char* path)> plantAt;
    };

    const Case cases[] = {
        { "a link to a file elsewhere", [this] (const char* path) { ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), path), 0); } },
        { "a dangling link", [this] (const char* path)
          { ASSERT_EQ (::symlink (folder.getChildFile ("nowhere").getFullPathName().toRawUTF8(), path), 0); } },
        { "a killed writer's leftover", [] (const char* path) { ASSERT_EQ (::close (::open (path, O_WRONLY | O_CREAT, 0644)), 0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText (oldText));
        FaultyFileSystem fs;
        juce::StringArray tried;

        // Something appears at the first name the writer picks, just before it opens it.
        fs.onCreate = [&] (const char* path, mode_t mode)
        {
            tried.add (path);
            // Planting at the first name only leaves the second one free, so a correct writer
            // makes exactly two tries: EEXIST, then success.
            if (tried.size() == 1)
                c.plantAt (path);
            // O_CREAT with O_EXCL fails with EEXIST when anything has the name, even a link that
            // leads nowhere. Without O_EXCL the open could follow the planted link or reuse the
            // leftover file.
            return ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        };

        {
            const Writer::ScopedFileSystem scoped (fs);
            ASSERT_TRUE (Writer::writeText (target, newText).ok());
        }

        ASSERT_EQ (tried.size(), 2) << "another name is taken";
        EXPECT_NE (tried[0], tried[1]);
        EXPECT_EQ (target.loadFileAsString(), newText);
        EXPECT_EQ (outside.loadFileAsString(), "not yours");
        // access follows links, so it fails for the dangling one although the link is still there;
        // the second test catches that case.
        EXPECT_TRUE (::access (tried[0].toRawUTF8(), F_OK) == 0 || juce::File (tried[0]).isSymbolicLink())
            << "what was there is left alone";
        ::unlink (tried[0].toRawUTF8());
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml"));
    }

    outside.deleteFile();
}

TEST_F (DurableWriter, TemporariesAreHiddenUniqueAndNeverPresetNames)
{
    juce::StringArray names;

    // Duplicates are dropped as they are added, so a count of 50 afterwards means that no two
    // names were the same.
    for (int i = 0; i < 50; ++i)
        names.addIfNotAlreadyThere (Writer::makeTemporaryName ("Bass.xml"));

    EXPECT_EQ (names.size(), 50);

    for (const auto& name : names)
    {
        EXPECT_TRUE (name.startsWith (".Bass.xml.")) << name;
        // Code that looks for presets by this pattern must not pick up a half-written file.
        EXPECT_FALSE (name.matchesWildcard ("*.xml", true)) << name;
    }

    // The name is 254 bytes long, and Linux file systems commonly stop at 255, so a dot and a
    // unique part would not fit around it. The temporary's name therefore has to be shortened,
    // here to 40 bytes at most.
    const auto longName = juce::String::repeatedString ("n", 250) + ".xml";
    EXPECT_LE (Writer::makeTemporaryName (longName).getNumBytesAsUTF8(), 40u);
}

TEST_F (DurableWriter, AWriteReplacesWholeOrKeepsWhatIsThere)
{
    struct Case
    {
        const char* what;
        bool targetThere;
        Writer::Mode mode;
        bool written;
    };

    const Case cases[] = {
        { "replace an existing file", true, Writer::Mode::replace, true },
        { "replace where nothing is", false, Writer::Mode::replace, true },
        { "keep an existing file", true, Writer::Mode::keepExisting, false },
        { "keep where nothing is", false, Writer::Mode::keepExisting, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The case before leaves a file here, so it is removed first; the rows with no target
        // would otherwise meet an existing one.
        target.deleteFile();
        if (c.targetThere)
        {
            ASSERT_TRUE (target.replaceWithText (oldText));
        }

        const auto result = Writer::writeText (target, newText, c.mode);

        EXPECT_EQ (result.ok(), c.written);
        EXPECT_EQ (target.loadFileAsString(), c.written ? newText : oldText);
        EXPECT_EQ (result.error, c.written ? 0 : EEXIST);
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml"));
    }

    // A link of the user's at the target: the file it names is replaced, and the
    // link stays (KV_DurableWriterSharingTest has the other kinds of link).
    ASSERT_TRUE (outside.replaceWithText (oldText));
    target.deleteFile();
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (Writer::writeText (target, newText).ok());
    EXPECT_TRUE (target.isSymbolicLink());
    EXPECT_EQ (outside.loadFileAsString(), newText);
    outside.deleteFile();

    // A folder in the target's place is never written into.
    const auto blocked = folder.getChildFile ("Folder.xml");
    // A rename cannot put a file in a folder's place, so the write has to fail and leave the
    // folder as it is.
    ASSERT_TRUE (blocked.createDirectory());
    EXPECT_FALSE (Writer::writeText (blocked, newText).ok());
    EXPECT_TRUE (blocked.isDirectory());
}

TEST_F (DurableWriter, AFolderThatWillNotSyncLeavesAWriteThatWorked)
{
    // The file is whole at the target either way: every caller must see a write that
    // worked, the folder's sync only said.
    const auto copy = folder.getChildFile ("Bass.xml.bak");

    struct Case
    {
        const char* what;
        std::function<Writer::Result()> write;
        juce::File written;
        juce::String expected;
    };

    // The rows that keep what is there first delete their destination, or they would stop at
    // EEXIST before any folder was synced. The last row copies over the file the row before it
    // made, so the order of these two matters.
    const Case cases[] = {
        { "a write", [this] { return Writer::writeText (target, newText); }, target, newText },
        { "a write that keeps what is there", [this] { target.deleteFile(); return Writer::writeText (target, newText, Writer::Mode::keepExisting); },
          target, newText },
        { "a staged write", [this] { return Writer::stage (target, newText.toRawUTF8(), newText.getNumBytesAsUTF8()).commit(); }, target, newText },
        { "a copy as a link", [&] { copy.deleteFile(); return Writer::copy (target, copy, Writer::Mode::keepExisting); }, copy, oldText },
        { "a copy over a file", [&] { return Writer::copy (target, copy); }, copy, oldText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (target.replaceWithText (oldText));
        FaultyFileSystem fs;
        fs.failFolderSync = EIO;
        const auto failuresBefore = Writer::getNumFailures();
        // Declared outside the block so that the checks below run with the real file system back
        // in place.
        Writer::Result result;

        {
            const Writer::ScopedFileSystem scoped (fs);
            result = c.write();
        }

        EXPECT_TRUE (result.ok());
        EXPECT_TRUE ((bool) result);
        EXPECT_FALSE (result.folderSynced);
        EXPECT_EQ (result.error, 0);
        EXPECT_EQ (c.written.loadFileAsString(), c.expected) << "whole, only not known to be durable";
        EXPECT_EQ (Writer::getNumFailures(), failuresBefore) << "no failed write";
    }

    // With no fault planted the flag is true, which shows that the false above came from the
    // failed sync.
    EXPECT_TRUE (Writer::writeText (target, newText).folderSynced);
}

TEST_F (DurableWriter, AStagedFileChangesNothingUntilCommitted)
{
    {
        // Staging writes the temporary beside the target, hence two names in the folder. The block
        // ends without a commit, so the destructor has to remove it.
        auto staged = Writer::stage (target, newText.toRawUTF8(), newText.getNumBytesAsUTF8());
        ASSERT_TRUE (staged.result().ok());
        EXPECT_EQ (target.loadFileAsString(), oldText);
        EXPECT_EQ (namesInFolder().size(), 2);
    }

    EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml")) << "a staged file that ends uncommitted is removed";
    EXPECT_EQ (target.loadFileAsString(), oldText);

    auto staged = Writer::stage (target, newText.toRawUTF8(), newText.getNumBytesAsUTF8());
    ASSERT_TRUE (staged.commit().ok());
    EXPECT_EQ (target.loadFileAsString(), newText);
    EXPECT_FALSE (staged.commit().ok()) << "once only";

    // A staged file whose write failed cannot be committed.
    FaultyFileSystem fs;
    fs.failFsyncOfFile = EIO;
    const Writer::ScopedFileSystem scoped (fs);
    // Declared after scoped, so it is destroyed while the faulty file system is still in use.
    auto failed = Writer::stage (target, oldText.toRawUTF8(), oldText.getNumBytesAsUTF8());
    EXPECT_FALSE (failed.commit().ok());
    EXPECT_EQ (target.loadFileAsString(), newText);
}

TEST_F (DurableWriter, AStreamTakesPiecesAndAHeaderLastThenPlacesTheWhole)
{
    {
        Writer::Stream stream (target);
        ASSERT_TRUE (stream.result().ok()) << stream.result().step << " " << stream.result().error;
        ASSERT_TRUE (stream.write ("HEAD", 4));
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE (stream.write ("0123456789", 10));
        // 4 header bytes and 100 pieces of 10 make 1004.
        EXPECT_EQ (stream.getPosition(), 1004);
        ASSERT_TRUE (stream.setPosition (0));
        // SIZE is as long as HEAD and goes over it, so the length stays 1004 and the text then
        // starts with SIZE0123456789. This is how a format whose header holds a length gets
        // written once that length is known.
        ASSERT_TRUE (stream.write ("SIZE", 4));
        EXPECT_EQ (target.loadFileAsString(), oldText) << "nothing in place while it is written";
        auto staged = stream.finish();
        const auto placed = staged.commit();
        ASSERT_TRUE (placed.ok());
        EXPECT_TRUE (placed.written.exists);
        // Comparing identities, not text, shows that the temporary itself was moved into place and
        // not copied.
        EXPECT_EQ (placed.written, FileIdentity::ofPath (target)) << "the file in place is the one written";
    }

    const auto text = target.loadFileAsString();
    EXPECT_EQ (text.length(), 1004);
    EXPECT_TRUE (text.startsWith ("SIZE0123456789"));
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml"));

    // The disk fills after 50 bytes: the first failure stays, nothing more is written.
    ASSERT_TRUE (target.replaceWithText (oldText));
    FaultyFileSystem fs;
    int taken = 0;
    fs.onWrite = [&taken] (int fd, const void* data, size_t size) -> ssize_t
    {
        if (taken >= 50)
            return errno = ENOSPC, -1;
        const auto n = std::min<size_t> (size, (size_t) (50 - taken));
        taken += (int) n;
        return ::write (fd, data, n);
    };
    const Writer::ScopedFileSystem scoped (fs);
    const auto failuresBefore = Writer::getNumFailures();

    {
        Writer::Stream stream (target);
        bool written = true;
        // Ten pieces of 10 bytes are twice what the disk takes, so a write has to fail before the
        // loop runs out.
        for (int i = 0; i < 10 && written; ++i)
            written = stream.write ("0123456789", 10);
        EXPECT_FALSE (written);
        const int writesSoFar = fs.writes;
        EXPECT_FALSE (stream.write ("x", 1));
        EXPECT_FALSE (stream.setPosition (0));
        // The count did not move, so neither the extra byte nor the seek led to another write.
        // Writing on after a gap would give a file that looks whole but is not.
        EXPECT_EQ (fs.writes, writesSoFar) << "refused without a try";
        EXPECT_EQ (stream.result().error, ENOSPC);
        EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml")) << "the temporary went with the failure";
        auto staged = stream.finish();
        EXPECT_EQ (staged.result().error, ENOSPC);
        EXPECT_FALSE (staged.commit().ok());
    }

    EXPECT_EQ (target.loadFileAsString(), oldText);
    // The failed write, the finish and the commit all report the same error, yet it adds one to
    // the count.
    EXPECT_EQ (Writer::getNumFailures(), failuresBefore + 1) << "counted once";

    // A stream that ends unfinished takes its temporary with it.
    {
        // The faulty file system is still installed; with no function set its writes go to the
        // real call again, so this stream can write.
        fs.onWrite = nullptr;
        Writer::Stream stream (target);
        ASSERT_TRUE (stream.write ("part", 4));
        EXPECT_EQ (namesInFolder().size(), 2);
    }
    EXPECT_EQ (namesInFolder(), juce::StringArray ("Bass.xml"));
    EXPECT_EQ (target.loadFileAsString(), oldText);
}

TEST_F (DurableWriter, ACopyIsALinkWhereItCanBeAndBytesWhereNot)
{
    struct Case
    {
        const char* what;
        int failLink;
        bool linked;
    };

    // EXDEV and EPERM are what link gives across file systems and where links are not supported.
    // Both must lead to a copy of the bytes and not to a failed copy.
    const Case cases[] = {
        { "the same file system", 0, true },
        { "another file system", EXDEV, false },
        { "no links at all", EPERM, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto copy = folder.getChildFile ("Bass.xml.bak");
        copy.deleteFile();
        FaultyFileSystem fs;
        fs.failLink = c.failLink;

        {
            const Writer::ScopedFileSystem scoped (fs);
            ASSERT_TRUE (Writer::copy (target, copy).ok());
        }

        EXPECT_EQ (copy.loadFileAsString(), oldText);
        struct stat a {}, b {};
        ::stat (target.getFullPathName().toRawUTF8(), &a);
        ::stat (copy.getFullPathName().toRawUTF8(), &b);
        // Both names lie in the same folder, so equal inode numbers mean one file with two names.
        EXPECT_EQ (a.st_ino == b.st_ino, c.linked);

        // Replacing the original afterwards leaves the copy as it was.
        ASSERT_TRUE (Writer::writeText (target, newText).ok());
        // While the copy is a link, both names share one file. The copy keeps its text only
        // because a write puts a new file at the target's name; writing into the old file would
        // change the copy as well.
        EXPECT_EQ (copy.loadFileAsString(), oldText);
        ASSERT_TRUE (target.replaceWithText (oldText));
    }

    // Nothing is copied over a file already there when asked to keep it.
    const auto kept = folder.getChildFile ("Kept.xml");
    ASSERT_TRUE (kept.replaceWithText ("kept"));
    EXPECT_EQ (Writer::copy (target, kept, Writer::Mode::keepExisting).error, EEXIST);
    EXPECT_EQ (kept.loadFileAsString(), "kept");
    EXPECT_FALSE (Writer::copy (folder.getChildFile ("missing.xml"), kept).ok());
}

TEST_F (DurableWriter, AReplacedFileKeepsItsMode)
{
    struct Case
    {
        const char* what;
        std::function<Writer::Result (const juce::File&)> write;
    };

    const auto copy = folder.getChildFile ("Bass.xml.bak");
    const Case cases[] = {
        { "a write", [this] (const juce::File& f) { return Writer::writeText (f, newText); } },
        { "a staged write", [this] (const juce::File& f) { return Writer::stage (f, newText.toRawUTF8(), newText.getNumBytesAsUTF8()).commit(); } },
        { "a stream", [] (const juce::File& f) { Writer::Stream stream (f); stream.write ("RIFF", 4); return stream.finish().commit(); } },
    };

    // With 0200 the owner may write the file but not read it, so keeping the mode must not depend
    // on opening the old file for reading.
    for (const mode_t mode : { 0600, 0640, 0604, 0664, 0200 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + " over a file of mode " + juce::String::formatted ("%o", (unsigned) mode));
            ASSERT_TRUE (target.replaceWithText (oldText));
            // Set after the text is put back, since that may make a new file with a default mode.
            ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

            ASSERT_TRUE (c.write (target).ok());

            struct stat info {};
            ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 0777, mode);
        }

        // A copy of bytes (no link across file systems) is as private as its source,
        // where its owner may read it at all.
        if ((mode & 0400) == 0)
            continue;

        SCOPED_TRACE ("a copy of bytes");
        copy.deleteFile();
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);
        FaultyFileSystem noLinks;
        // A hard link would have the same mode by its nature; failing the link forces the byte
        // copy, which has to carry the mode over itself.
        noLinks.failLink = EXDEV;
        {
            const Writer::ScopedFileSystem scoped (noLinks);
            ASSERT_TRUE (Writer::copy (target, copy).ok());
        }
        struct stat info {};
        ASSERT_EQ (::stat (copy.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, mode);
    }

    // A new file takes the default mode, as the umask leaves it.
    const auto fresh = folder.getChildFile ("Fresh.xml");
    ASSERT_TRUE (Writer::writeText (fresh, newText).ok());
    // The mask can be read only by setting it, so it is changed and put back at once. It belongs
    // to the whole process, so no other thread should be making files here.
    const auto mask = ::umask (022);
    ::umask (mask);
    struct stat info {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &info), 0);
    // With a mask of 022, for example, 0666 becomes 0644.
    EXPECT_EQ (info.st_mode & 0777, 0666u & ~mask);

    // Root keeps another user's file theirs, owner and group.
    if (::geteuid() == 0)
    {
        // Owner and group get different numbers, so a writer that mixed them up would be caught.
        ASSERT_EQ (::chown (target.getFullPathName().toRawUTF8(), 4321, 4322), 0);
        ASSERT_TRUE (Writer::writeText (target, oldText).ok());
        ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_uid, 4321u);
        EXPECT_EQ (info.st_gid, 4322u);
    }
}

namespace
{
/** A temporary's name as the writer gives it, made by hand: a leftover of a writer
    killed while it wrote (nobody holds its lock). */
juce::File leftoverIn (const juce::File& folder, const juce::String& text = "cut sho")
{
    const auto file = folder.getChildFile (Writer::makeTemporaryName ("Bass.xml"));
    // EXPECT and not ASSERT, because the function returns a value and ASSERT can only be used in a
    // void one.
    EXPECT_TRUE (file.replaceWithText (text));
    return file;
}

/** A child process that holds the shared lock on a file, as a live writer in
    another instance does, until it is killed. */
class LockHolder final
{
public:
    // Waits for the child's answer, so once this returns the lock is either held or holding is
    // false. If the pipe or the fork fails, holding stays false and there is no child to stop.
    explicit LockHolder (const juce::File& file)
    {
        int ready[2];
        if (::pipe (ready) != 0)
            return;

        pid = ::fork();

        if (pid == 0)
        {
            // The child opens the file itself, because a flock lock belongs to the open file and
            // not to the process. The lock then lasts until the child ends.
            const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY);
            const char ok = fd >= 0 && ::flock (fd, LOCK_SH) == 0 ? 'y' : 'n';
            (void) ! ::write (ready[1], &ok, 1);
            // The child must not return into the test program, or it would run the remaining tests
            // a second time. pause comes back after a handled signal, hence the loop.
            for (;;)
                ::pause();
        }

        ::close (ready[1]);
        char ok = 'n';
        // The parent's copy of the write end is closed before this. If the child dies without
        // answering, the read then returns 0 and holding is false, where an open copy would leave
        // it waiting forever.
        holding = ::read (ready[0], &ok, 1) == 1 && ok == 'y';
        ::close (ready[0]);
    }

    ~LockHolder() { stop(); }

    void stop()
    {
        // The check matters: kill with -1 would signal every process this user may signal. Waiting
        // for the child makes sure its lock is gone when this returns.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        // The destructor calls this again, and by then the old number could belong to another
        // process.
        pid = -1;
    }

    bool holding = false;

private:
    pid_t pid = -1;
};
} // namespace

// A killed writer's temporary goes at the next sweep (the next write into its folder,
// the next start); a live writer's never does, in this process or another.
TEST_F (DurableWriter, KilledWritersTemporariesGoAndLiveOnesStay)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& sub)> sweep;
    };

    const Case cases[] = {
        { "a sweep", [] (const juce::File& sub) { Writer::removeStaleTemporaries (sub); } },
        { "the first write into the folder", [] (const juce::File& sub) { ASSERT_TRUE (Writer::writeText (sub.getChildFile ("Other.xml"), "x").ok()); } },
    };

    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A folder of its own: the first write into a folder sweeps it.
        const auto sub = folder.getChildFile ("round" + juce::String (round++));
        ASSERT_EQ (Writer::makeFolder (sub), 0);
        const auto inSub = sub.getChildFile ("Bass.xml");
        ASSERT_TRUE (inSub.replaceWithText (oldText));

        const auto dead = leftoverIn (sub);
        // A writer can be killed before its first byte, so an empty leftover has to go as well.
        const auto deadEmpty = leftoverIn (sub, {});
        const auto elsewhere = leftoverIn (sub);
        LockHolder otherProcess (elsewhere);
        ASSERT_TRUE (otherProcess.holding);
        // Begins as a temporary's name does but was not made by makeTemporaryName, so a sweep that
        // judged by the start of the name alone would delete it.
        const auto notOurs = sub.getChildFile (".Bass.xml.notes.saving");
        ASSERT_TRUE (notOurs.replaceWithText ("a file of the user's"));

        // Live in this process: a stream half written, and a staged file not yet placed.
        Writer::Stream stream (sub.getChildFile ("Stream.wav"));
        ASSERT_TRUE (stream.write ("RIFF", 4));
        auto staged = Writer::stage (sub.getChildFile ("Staged.xml"), "<staged/>", 9);
        ASSERT_TRUE (staged.result().ok());

        c.sweep (sub);

        EXPECT_FALSE (dead.exists());
        EXPECT_FALSE (deadEmpty.exists());
        EXPECT_TRUE (elsewhere.existsAsFile()) << "another process's writer still holds it";
        EXPECT_TRUE (notOurs.existsAsFile()) << "no temporary's name";
        EXPECT_EQ (inSub.loadFileAsString(), oldText);

        // The live ones finish as if nothing had happened.
        ASSERT_TRUE (stream.write ("WAVE", 4));
        EXPECT_TRUE (stream.finish().commit().ok());
        EXPECT_EQ (sub.getChildFile ("Stream.wav").loadFileAsString(), "RIFFWAVE");
        EXPECT_TRUE (staged.commit().ok());
        EXPECT_EQ (sub.getChildFile ("Staged.xml").loadFileAsString(), "<staged/>");

        // Once that writer is gone too, its temporary goes at the next sweep.
        otherProcess.stop();
        // Exactly one: the dead leftovers went earlier, and the stream and the staged file are in
        // place under their own names.
        EXPECT_EQ (Writer::removeStaleTemporaries (sub), 1);
        EXPECT_FALSE (elsewhere.exists());
    }
}

TEST_F (DurableWriter, FoldersAreMadeWhoeverComesFirst)
{
    const auto deep = folder.getChildFile ("a/b/c/d");
    EXPECT_EQ (Writer::makeFolder (deep), 0);
    EXPECT_TRUE (deep.isDirectory());
    EXPECT_EQ (Writer::makeFolder (deep), 0) << "there already";
    EXPECT_EQ (Writer::makeFolder (target.getChildFile ("inside")), ENOTDIR) << "a file in the way";
    // The path exists, but as a file, so this is ENOTDIR and not the 0 given for a folder already
    // there.
    EXPECT_EQ (Writer::makeFolder (target), ENOTDIR);

    // Two writers making the same folders at once: neither fails.
    for (int round = 0; round < 50; ++round)
    {
        // A new top name in each round leaves four levels to make, so the threads can collide at
        // each of them. The one that finds a level already made has to carry on.
        const auto shared = folder.getChildFile ("race" + juce::String (round) + "/x/y/z");
        int first = -1, second = -1;
        std::thread other ([&] { second = Writer::makeFolder (shared); });
        first = Writer::makeFolder (shared);
        // second is a plain int written by the other thread, so it may be read only after the
        // join.
        other.join();
        EXPECT_EQ (first, 0);
        EXPECT_EQ (second, 0);
    }
}

TEST_F (DurableWriter, AStagedFileWhoseNameIsTakenGoesToTheNext)
{
    const auto taken = folder.getChildFile ("Same.xml");
    ASSERT_TRUE (taken.replaceWithText ("another writer's"));
    auto staged = Writer::stage (taken, newText.toRawUTF8(), newText.getNumBytesAsUTF8());
    ASSERT_TRUE (staged.result().ok());
    const auto failuresBefore = Writer::getNumFailures();

    // A name already taken does not use up the staged file: it keeps its temporary and can be
    // given another name and committed again, without writing the bytes twice.
    EXPECT_EQ (staged.commit (Writer::Mode::keepExisting).error, EEXIST);
    EXPECT_EQ (Writer::getNumFailures(), failuresBefore) << "a name taken is no failed write";
    // This name lies one folder up, while the temporary lies in the folder of the first target.
    EXPECT_FALSE (staged.retarget (folder.getSiblingFile ("Same (2).xml"))) << "only within its folder";

    const auto next = folder.getChildFile ("Same (2).xml");
    ASSERT_TRUE (staged.retarget (next));
    ASSERT_TRUE (staged.commit (Writer::Mode::keepExisting).ok());
    EXPECT_EQ (next.loadFileAsString(), newText);
    EXPECT_EQ (taken.loadFileAsString(), "another writer's");
    EXPECT_FALSE (staged.retarget (folder.getChildFile ("Same (3).xml"))) << "placed already";
    // No temporary is left. The list is in sorted order, where the space in "Same (2).xml" comes
    // before the dot in "Same.xml".
    EXPECT_EQ (namesInFolder(), juce::StringArray ({ "Bass.xml", "Same (2).xml", "Same.xml" }));
}

} // namespace
