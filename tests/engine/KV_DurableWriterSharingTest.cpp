// What the durable writer keeps when the file or the folder is shared: a process
// started on another thread while a folder is swept, a file reached through a
// link, a folder whose setgid bit gives new files its group, and a killed
// writer's temporary its owner may not read.
#include "engine/KV_DurableWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <thread>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Writer = KV_DurableWriter;

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

struct stat lstatOf (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::lstat (pathOf (file), &info), 0) << file.getFullPathName();
    return info;
}

juce::String linkTextOf (const juce::File& link)
{
    char text[PATH_MAX] {};
    const auto n = ::readlink (pathOf (link), text, sizeof (text) - 1);
    return n > 0 ? juce::String::fromUTF8 (text, (int) n) : juce::String();
}

/** Runs fn on a thread of its own whose effective capabilities lack these (root
    then meets permissions as their owner does; capabilities are per thread). As
    another user it simply runs fn. */
void runWithoutCapabilities (std::initializer_list<int> capabilities, const std::function<void()>& fn)
{
    std::thread worker ([&]
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct data[2] {};

        if (::syscall (SYS_capget, &header, data) == 0)
        {
            for (const int c : capabilities)
                data[c / 32].effective &= ~(1u << (c % 32));

            EXPECT_EQ (::syscall (SYS_capset, &header, data), 0);
        }

        fn();
    });
    worker.join();
}

class DurableWriterSharing : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ (Writer::makeFolder (folder), 0); }
    void TearDown() override { root.deleteRecursively(); }

    /** The hidden names in a folder: temporaries left behind. */
    static juce::StringArray hiddenIn (const juce::File& where)
    {
        juce::StringArray names;
        for (const auto& f : where.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
            names.add (f.getFileName());
        return names;
    }

    const juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("durable-sharing-" + juce::String (::getpid()));
    const juce::File folder = root.getChildFile ("presets");
    const juce::File elsewhere = root.getChildFile ("dotfiles");
};

/** True when an open descriptor of the process carries a lock (its fdinfo says so). */
bool holdsALock (pid_t pid)
{
    const auto fds = "/proc/" + std::to_string (pid) + "/fdinfo";
    bool holds = false;

    if (DIR* listing = ::opendir (fds.c_str()))
    {
        while (const auto* entry = ::readdir (listing))
            if (entry->d_name[0] != '.')
                holds = holds || juce::File (fds + "/" + entry->d_name).loadFileAsString().contains ("lock:");
        ::closedir (listing);
    }

    return holds;
}

/** True when the process holds an open descriptor of this folder. */
bool holdsDescriptorOfFolder (pid_t pid, const juce::File& folder)
{
    char real[PATH_MAX];
    if (::realpath (pathOf (folder), real) == nullptr)
        return false;

    const auto fds = "/proc/" + std::to_string (pid) + "/fd";
    bool holds = false;

    if (DIR* listing = ::opendir (fds.c_str()))
    {
        while (const auto* entry = ::readdir (listing))
        {
            char target[PATH_MAX] {};
            const auto n = ::readlinkat (::dirfd (listing), entry->d_name, target, sizeof (target) - 1);
            holds = holds || (n > 0 && std::string (target, (size_t) n) == real);
        }
        ::closedir (listing);
    }

    return holds;
}
} // namespace

// A plug-in's host (or the Manual's opener) starts a process on another thread at
// any moment: it must get no copy of a descriptor that carries the folder's lock,
// or every save there waits until that process ends.
TEST_F (DurableWriterSharing, AProcessStartedWhileAFolderIsSweptHoldsNoneOfItsDescriptors)
{
    // A live temporary, so that each sweep takes the folder's lock.
    Writer::Stream live (folder.getChildFile ("Live.xml"));
    ASSERT_TRUE (live.write ("<live", 5));

    constexpr int rounds = 300;
    int leaked = 0, locked = 0;

    for (int round = 0; round < rounds && leaked == 0 && locked == 0; ++round)
    {
        std::atomic<bool> stop { false };
        std::atomic<int> sweeps { 0 };
        std::thread sweeper ([&]
        {
            while (! stop)
            {
                Writer::removeStaleTemporaries (folder);
                ++sweeps;
            }
        });

        // Forked while it sweeps, not before it has begun.
        while (sweeps < 2)
            std::this_thread::yield();

        // The child's program says when it runs: by then every descriptor that
        // closes at an exec is closed (the kernel closes them one by one).
        int started[2];
        ASSERT_EQ (::pipe2 (started, O_CLOEXEC), 0);
        const pid_t child = ::fork();

        if (child == 0)
        {
            ::dup2 (started[1], 1);
            ::execl ("/bin/sh", "sh", "-c", "echo started; exec sleep 30", (char*) nullptr);
            ::_exit (127);
        }

        ASSERT_GT (child, 0);
        ::close (started[1]);
        char byte = 0;
        while (::read (started[0], &byte, 1) < 0 && errno == EINTR)
        {
        }
        ::close (started[0]);
        ASSERT_EQ (byte, 's') << "the child's program started";

        const bool leak = holdsDescriptorOfFolder (child, folder) || holdsALock (child);
        leaked += leak ? 1 : 0;

        // A sweep would wait for a child holding the lock: it goes first then.
        stop = true;
        if (leak)
            ::kill (child, SIGKILL);
        sweeper.join();

        // Nobody holds the folder's lock now: the next save does not wait.
        const int probe = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE (probe, 0);
        const bool free = ::flock (probe, LOCK_EX | LOCK_NB) == 0;
        ::close (probe);
        locked += free ? 0 : 1;

        if (free)
        {
            EXPECT_TRUE (Writer::writeText (folder.getChildFile ("Next.xml"), "<next/>").ok());
        }

        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
    }

    EXPECT_EQ (leaked, 0) << "a child process held a descriptor of the folder, or a lock";
    EXPECT_EQ (locked, 0) << "a child process held the folder's lock";
}

// A file kept in another folder and linked in (dotfiles, a preset folder linked
// in): the file the link names is replaced, beside itself, keeping its mode; the
// link stays.
TEST_F (DurableWriterSharing, AFileBehindTheUsersLinkIsReplacedWhereItLies)
{
    ASSERT_EQ (Writer::makeFolder (elsewhere), 0);
    const auto target = folder.getChildFile ("Bass.xml");
    const auto real = elsewhere.getChildFile ("Bass.xml");
    const auto hop = elsewhere.getChildFile ("hop.xml");

    struct Case
    {
        const char* what;
        mode_t mode;
        juce::String linkTo; // as written in the link
        bool throughAnother;  // the link names a second link, which names the file
    };

    const Case cases[] = {
        { "a private file, linked by its full path", 0600, real.getFullPathName(), false },
        { "a file the group may read", 0640, real.getFullPathName(), false },
        { "a linked file its owner may not read", 0200, real.getFullPathName(), false },
        { "a relative link", 0600, "../dotfiles/Bass.xml", false },
        { "a link to a link", 0600, hop.getFullPathName(), true },
    };

    const juce::String oldText ("<old/>"), newText ("<new/>");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        target.deleteFile();
        hop.deleteFile();
        ASSERT_TRUE (real.replaceWithText (oldText));
        ASSERT_EQ (::chmod (pathOf (real), c.mode), 0);
        if (c.throughAnother)
        {
            ASSERT_EQ (::symlink (pathOf (real), pathOf (hop)), 0);
        }
        ASSERT_EQ (::symlink (c.linkTo.toRawUTF8(), pathOf (target)), 0);
        const auto before = lstatOf (real);

        ASSERT_TRUE (Writer::writeText (target, newText).ok());

        EXPECT_TRUE (S_ISLNK (lstatOf (target).st_mode)) << "the link stays";
        EXPECT_EQ (linkTextOf (target), c.linkTo);
        const auto after = lstatOf (real);
        EXPECT_TRUE (S_ISREG (after.st_mode));
        EXPECT_NE (after.st_ino, before.st_ino) << "a new file took the old one's place";
        EXPECT_EQ (after.st_mode & 0777, c.mode);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (after.st_gid, before.st_gid);
        ::chmod (pathOf (real), 0600);
        EXPECT_EQ (real.loadFileAsString(), newText);
        EXPECT_TRUE (hiddenIn (folder).isEmpty()) << hiddenIn (folder).joinIntoString (" ");
        EXPECT_TRUE (hiddenIn (elsewhere).isEmpty()) << hiddenIn (elsewhere).joinIntoString (" ");
    }

    // A link to a file not made yet: the file is made where the link says.
    real.deleteFile();
    target.deleteFile();
    ASSERT_EQ (::symlink (pathOf (real), pathOf (target)), 0);
    ASSERT_TRUE (Writer::writeText (target, newText).ok());
    EXPECT_TRUE (S_ISLNK (lstatOf (target).st_mode));
    EXPECT_EQ (real.loadFileAsString(), newText);

    // A write that may not replace anything never goes through a link.
    ASSERT_TRUE (real.replaceWithText (oldText));
    EXPECT_EQ (Writer::writeText (target, newText, Writer::Mode::keepExisting).error, EEXIST);
    EXPECT_EQ (real.loadFileAsString(), oldText);
    EXPECT_TRUE (S_ISLNK (lstatOf (target).st_mode));

    // A copy of a linked file (the old version kept aside) holds the file's bytes, not the link.
    const auto kept = folder.getChildFile ("Bass.xml.bak");
    ASSERT_TRUE (Writer::copy (target, kept, Writer::Mode::keepExisting).ok());
    EXPECT_TRUE (S_ISREG (lstatOf (kept).st_mode));
    ASSERT_TRUE (Writer::writeText (target, newText).ok());
    EXPECT_EQ (kept.loadFileAsString(), oldText);
    EXPECT_EQ (real.loadFileAsString(), newText);

    // A link someone else put in the folder is replaced, never written through, and
    // the new file is its owner's only. Only root can make a link of another owner.
    if (::geteuid() != 0)
        return;

    target.deleteFile();
    ASSERT_TRUE (real.replaceWithText (oldText));
    ASSERT_EQ (::chmod (pathOf (real), 0644), 0);
    ASSERT_EQ (::symlink (pathOf (real), pathOf (target)), 0);
    ASSERT_EQ (::lchown (pathOf (target), 4321, 4321), 0);
    ASSERT_TRUE (Writer::writeText (target, newText).ok());
    EXPECT_TRUE (S_ISREG (lstatOf (target).st_mode));
    EXPECT_EQ (lstatOf (target).st_mode & 0777, 0600u);
    EXPECT_EQ (target.loadFileAsString(), newText);
    EXPECT_EQ (real.loadFileAsString(), oldText);
}

// A shared folder whose setgid bit gives each new file the folder's group: the
// file replaced keeps the group it had, where the user may set it; where not, the
// group loses its access rather than another group gaining it.
TEST_F (DurableWriterSharing, AFileInASetgidFolderKeepsItsGroup)
{
    // A group for the folder other than this process's own: any as root, else one
    // of the user's other groups.
    gid_t folderGroup = 0;
    if (::geteuid() == 0)
    {
        folderGroup = ::getegid() + 4000;
    }
    else
    {
        gid_t groups[64];
        const int n = ::getgroups (64, groups);
        for (int i = 0; i < n && folderGroup == 0; ++i)
            folderGroup = groups[i] != ::getegid() ? groups[i] : 0;
        if (folderGroup == 0)
            GTEST_SKIP() << "this user is in one group only: no folder of another group can be made";
    }

    const auto shared = folder.getChildFile ("shared");
    ASSERT_EQ (Writer::makeFolder (shared), 0);
    ASSERT_EQ (::chown (pathOf (shared), (uid_t) -1, folderGroup), 0);
    ASSERT_EQ (::chmod (pathOf (shared), 02775), 0);
    const auto file = shared.getChildFile ("Bass.xml");

    ASSERT_TRUE (file.replaceWithText ("<old/>"));
    ASSERT_EQ (lstatOf (file).st_gid, folderGroup) << "the folder gives new files its group";
    ASSERT_EQ (::chown (pathOf (file), (uid_t) -1, ::getegid()), 0);
    ASSERT_EQ (::chmod (pathOf (file), 0640), 0);

    ASSERT_TRUE (Writer::writeText (file, "<new/>").ok());
    EXPECT_EQ (lstatOf (file).st_gid, ::getegid()) << "the user's own group, kept";
    EXPECT_EQ (lstatOf (file).st_mode & 0777, 0640u);

    // A group the writer may not give (root without the right to change groups,
    // as a user outside that group): the new file's group gets no access.
    if (::geteuid() != 0)
        return;

    ASSERT_EQ (::chown (pathOf (file), (uid_t) -1, folderGroup + 1), 0);
    ASSERT_EQ (::chmod (pathOf (file), 0640), 0);
    runWithoutCapabilities ({ CAP_CHOWN }, [&] { EXPECT_TRUE (Writer::writeText (file, "<newer/>").ok()); });
    EXPECT_EQ (lstatOf (file).st_gid, folderGroup);
    EXPECT_EQ (lstatOf (file).st_mode & 0777, 0600u);
}

// A killed writer's temporary goes at the next sweep, whatever bits the file it
// replaced had: one its owner may not read is locked for writing.
TEST_F (DurableWriterSharing, AKilledWritersTemporaryGoesWhateverItsMode)
{
    for (const mode_t mode : { 0200, 0400, 0600 })
    {
        SCOPED_TRACE (juce::String::formatted ("a temporary of mode %o", (unsigned) mode));
        const auto leftover = folder.getChildFile (Writer::makeTemporaryName ("Bass.xml"));
        ASSERT_TRUE (leftover.replaceWithText ("cut sho"));
        ASSERT_EQ (::chmod (pathOf (leftover), mode), 0);

        // As its owner, without root's way past the bits.
        int removed = -1;
        runWithoutCapabilities ({ CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH }, [&] { removed = Writer::removeStaleTemporaries (folder); });

        EXPECT_EQ (removed, 1);
        EXPECT_FALSE (leftover.exists());
        ::unlink (pathOf (leftover));
    }

    // A file its owner may neither read nor write is replaced by one of the same
    // bits; while it is written its temporary stays lockable by a sweep.
    const auto closed = folder.getChildFile ("Closed.xml");
    ASSERT_TRUE (closed.replaceWithText ("<old/>"));
    ASSERT_EQ (::chmod (pathOf (closed), 0000), 0);
    runWithoutCapabilities ({ CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH }, [&]
    {
        auto staged = Writer::stage (closed, "<new/>", 6);
        ASSERT_TRUE (staged.result().ok());
        const auto temporaries = hiddenIn (folder);
        ASSERT_EQ (temporaries.size(), 1);
        EXPECT_EQ (lstatOf (folder.getChildFile (temporaries[0])).st_mode & 0777, 0200u);
        EXPECT_TRUE (staged.commit().ok());
    });
    EXPECT_EQ (lstatOf (closed).st_mode & 0777, 0000u);
    EXPECT_TRUE (hiddenIn (folder).isEmpty());
}

// A folder held exclusively for a read, change and write (the factory marks, a
// set-aside) takes this thread's own writes and sweeps there, by whatever path
// they name it: a linked folder, or the file behind a link in the same folder.
TEST_F (DurableWriterSharing, AFolderThisThreadHoldsTakesItsOwnWritesByAnyName)
{
    const auto alias = root.getChildFile ("alias");
    ASSERT_EQ (::symlink (pathOf (folder), pathOf (alias)), 0);
    ASSERT_EQ (::symlink ("Real.xml", pathOf (folder.getChildFile ("Marks.xml"))), 0);

    {
        const Writer::FolderLock held (alias);
        EXPECT_TRUE (Writer::writeText (folder.getChildFile ("Plain.xml"), "<plain/>").ok());
        EXPECT_TRUE (Writer::writeText (alias.getChildFile ("Marks.xml"), "<marks/>").ok());
        const auto leftover = folder.getChildFile (Writer::makeTemporaryName ("Marks.xml"));
        ASSERT_TRUE (leftover.replaceWithText ("cut sho"));
        EXPECT_EQ (Writer::removeStaleTemporaries (folder), 1);
        const Writer::FolderLock again (folder);
        EXPECT_TRUE (Writer::writeText (folder.getChildFile ("Plain.xml"), "<again/>").ok());
    }

    EXPECT_EQ (folder.getChildFile ("Real.xml").loadFileAsString(), "<marks/>");
    EXPECT_EQ (folder.getChildFile ("Plain.xml").loadFileAsString(), "<again/>");

    // Let go: another process may take it now.
    const int probe = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE (probe, 0);
    EXPECT_EQ (::flock (probe, LOCK_EX | LOCK_NB), 0);
    ::close (probe);
}
