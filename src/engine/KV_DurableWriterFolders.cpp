#include "engine/KV_DurableWriter.h"
#include "engine/KV_DurableWriterFolders.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

/** A folder as the system knows it, whatever path led there. */
struct FolderIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator== (const FolderIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
};

bool identify (const juce::File& folder, FolderIdentity& identity)
{
    struct stat info {};

    if (::stat (pathOf (folder), &info) != 0)
        return false;

    identity = { info.st_dev, info.st_ino };
    return true;
}

/** The folders this thread holds exclusively: by identity, since a write through
    a link may name the same folder by another path. */
thread_local std::vector<FolderIdentity> heldExclusively;

/** True for a name makeTemporaryName gives: ".<target>.<16 hex digits>.saving",
    or ".<16 hex digits>.saving" for a long target name. */
bool isTemporaryName (const char* name) noexcept
{
    const auto length = std::strlen (name);
    constexpr size_t tail = 1 + 16 + 7; // ".<hex>.saving"

    if (name[0] != '.' || length < tail || std::strcmp (name + length - 7, ".saving") != 0 || name[length - tail] != '.')
        return false;

    for (size_t i = length - tail + 1; i < length - 7; ++i)
        if ((name[i] < '0' || name[i] > '9') && (name[i] < 'a' || name[i] > 'f'))
            return false;

    return true;
}
} // namespace

namespace durableWriterFolders
{
int lockFile (int fd, int operation) noexcept
{
    int result = 0;

    while ((result = ::flock (fd, operation)) != 0 && errno == EINTR)
    {
    }

    return result;
}

bool isHeldByThisThread (const juce::File& folder)
{
    FolderIdentity identity;
    return ! heldExclusively.empty() && identify (folder, identity)
        && std::find (heldExclusively.begin(), heldExclusively.end(), identity) != heldExclusively.end();
}

FolderHold::FolderHold (const juce::File& folder)
{
    if (isHeldByThisThread (folder))
        return;

    fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
        lockFile (fd, LOCK_SH);
}

FolderHold::~FolderHold()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File followUsersLinks (const juce::File& target, bool& foreign)
{
    foreign = false;
    std::string path = target.getFullPathName().toStdString();

    for (int hop = 0; hop < 40; ++hop)
    {
        struct stat link {}, holder {};

        if (::lstat (path.c_str(), &link) != 0 || ! S_ISLNK (link.st_mode))
            return hop == 0 ? target : juce::File (juce::String::fromUTF8 (path.c_str()));

        const auto slash = path.rfind ('/');
        const std::string folder = slash == 0 ? std::string ("/") : path.substr (0, slash);
        char text[PATH_MAX];
        const auto length = ::readlink (path.c_str(), text, sizeof (text) - 1);

        if (length <= 0 || ::stat (folder.c_str(), &holder) != 0
            || (link.st_uid != ::geteuid() && link.st_uid != holder.st_uid))
            break;

        std::string next (text, (size_t) length);

        if (next[0] != '/')
            next = folder + "/" + next;

        const auto cut = next.rfind ('/');
        const auto name = next.substr (cut + 1);
        char real[PATH_MAX];

        if (name.empty() || name == "." || name == ".."
            || ::realpath (cut == 0 ? "/" : next.substr (0, cut).c_str(), real) == nullptr)
            break;

        path = std::string (real) + (std::strcmp (real, "/") == 0 ? "" : "/") + name;
    }

    foreign = true;
    return target;
}
} // namespace durableWriterFolders

using namespace durableWriterFolders;

KV_DurableWriter::FolderLock::FolderLock (const juce::File& folder)
{
    if (isHeldByThisThread (folder))
        return;

    fd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};

    if (fd >= 0 && (::fstat (fd, &info) != 0 || lockFile (fd, LOCK_EX) != 0))
    {
        ::close (fd);
        fd = -1;
    }

    if (fd >= 0)
    {
        device = (juce::uint64) info.st_dev;
        inode = (juce::uint64) info.st_ino;
        heldExclusively.push_back ({ info.st_dev, info.st_ino });
    }
}

KV_DurableWriter::FolderLock::~FolderLock()
{
    if (fd < 0)
        return;

    const FolderIdentity identity { (dev_t) device, (ino_t) inode };
    heldExclusively.erase (std::find (heldExclusively.begin(), heldExclusively.end(), identity));
    ::close (fd);
}

int KV_DurableWriter::makeFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (path.isEmpty())
        return ENOENT;

    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) == 0)
        return S_ISDIR (info.st_mode) ? 0 : ENOTDIR;

    if (::mkdir (path.toRawUTF8(), 0777) != 0)
    {
        int error = errno;

        if (error == ENOENT && folder.getParentDirectory() != folder)
        {
            if (const int above = makeFolder (folder.getParentDirectory()); above != 0)
                return above;

            error = ::mkdir (path.toRawUTF8(), 0777) == 0 ? 0 : errno;
        }

        // Made by another writer meanwhile: what counts is that it is there.
        if (error == EEXIST)
            return ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) ? 0 : EEXIST;

        return error;
    }

    return 0;
}

int KV_DurableWriter::removeStaleTemporaries (const juce::File& folder)
{
    const int folderFd = ::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderFd < 0)
        return 0;

    // The names first, without a lock: most folders hold no temporary at all.
    std::vector<std::string> names;

    // A copy of its own for the listing, close-on-exec from the start: a process
    // started on another thread meanwhile must not hold the folder's lock taken next.
    if (const int listingFd = ::fcntl (folderFd, F_DUPFD_CLOEXEC, 0); listingFd >= 0)
    {
        if (DIR* listing = ::fdopendir (listingFd))
        {
            while (const auto* entry = ::readdir (listing))
                if (isTemporaryName (entry->d_name))
                    names.emplace_back (entry->d_name);

            ::closedir (listing);
        }
        else
        {
            ::close (listingFd);
        }
    }

    int removed = 0;

    // While the folder's lock is held exclusively, no writer is between making a
    // temporary and locking it: a temporary that can be locked now has no writer.
    if (! names.empty() && (isHeldByThisThread (folder) || lockFile (folderFd, LOCK_EX) == 0))
    {
        for (const auto& name : names)
        {
            int fd = ::openat (folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

            // One its owner may not read (a file of mode 0200 replaced) is locked through writing.
            if (fd < 0 && errno == EACCES)
                fd = ::openat (folderFd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

            if (fd < 0)
                continue;

            struct stat held {}, atName {};

            // The inode is compared as well: the name may have been renamed away and
            // taken again since it was listed.
            if (::fstat (fd, &held) == 0 && S_ISREG (held.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
                && ::fstatat (folderFd, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && atName.st_dev == held.st_dev
                && atName.st_ino == held.st_ino && ::unlinkat (folderFd, name.c_str(), 0) == 0)
                ++removed;

            ::close (fd);
        }
    }

    ::close (folderFd);

    if (removed > 0)
        juce::Logger::writeToLog ("Lumetra FM: removed " + juce::String (removed) + " temporary file" + (removed == 1 ? "" : "s")
                                  + " left by a writer that was stopped, in " + folder.getFullPathName());

    return removed;
}

