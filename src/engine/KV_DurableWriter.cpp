#include "engine/KV_DurableWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::atomic<KV_DurableWriter::FileSystem*> installed { nullptr };
std::atomic<int> failures { 0 };

KV_DurableWriter::FileSystem& fileSystem()
{
    auto* fs = installed.load();
    return fs != nullptr ? *fs : KV_DurableWriter::FileSystem::system();
}

const char* pathOf (const juce::File& file)
{
    return file.getFullPathName().toRawUTF8();
}

KV_DurableWriter::Result failure (const char* step, int error)
{
    KV_DurableWriter::Result result;
    result.error = error != 0 ? error : EIO;
    result.step = step;
    return result;
}

/** Counts and logs a failed write, once per write. A name found taken where
    nothing may be replaced is the caller's to handle (it tries the next name). */
void report (const juce::File& target, const KV_DurableWriter::Result& result, bool nameTaken = false)
{
    if (result.ok() || nameTaken)
        return;

    ++failures;
    juce::Logger::writeToLog ("Lumetra FM: " + target.getFullPathName() + " could not be written (" + juce::String (result.step)
                              + ": " + result.reason() + "); the file is as it was");
}

/** Makes a rename or link at target durable: the folder's entry is synced. The
    file is in place either way; a folder that will not sync is logged here, once,
    and the result says it. */
KV_DurableWriter::Result syncFolder (KV_DurableWriter::FileSystem& fs, const juce::File& target)
{
    KV_DurableWriter::Result done;
    const int fd = fs.openFolder (pathOf (target.getParentDirectory()));
    int error = errno;

    if (fd >= 0)
    {
        done.folderSynced = fs.fsync (fd) == 0;
        error = errno;
        fs.close (fd);
    }
    else
    {
        done.folderSynced = false;
    }

    if (! done.folderSynced)
        juce::Logger::writeToLog ("Lumetra FM: " + target.getFullPathName() + " was written, but its folder could not be synced ("
                                  + juce::String (std::error_code (error != 0 ? error : EIO, std::generic_category()).message())
                                  + ")");

    return done;
}

/** flock, again after a signal. */
int lockFile (int fd, int operation) noexcept
{
    int result = 0;

    while ((result = ::flock (fd, operation)) != 0 && errno == EINTR)
    {
    }

    return result;
}

/** The folder held under a shared lock while it lives: no sweep runs in it
    meanwhile (see KV_DurableWriter). A folder that cannot be opened or locked
    holds nothing back; the write then fails or goes on as it would have. */
class FolderHold final
{
public:
    explicit FolderHold (const juce::File& folder)
        : fd (::open (pathOf (folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (fd >= 0)
            lockFile (fd, LOCK_SH);
    }

    ~FolderHold()
    {
        if (fd >= 0)
            ::close (fd);
    }

    FolderHold (const FolderHold&) = delete;
    FolderHold& operator= (const FolderHold&) = delete;

private:
    int fd;
};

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

/** Whether this write sweeps its folder: the first write into a folder in this
    process does, and every 64th after it, so that a run of writes into one folder
    (an import of thousands of presets) reads the folder now and then, not at every
    write. */
bool isSweepDue (const juce::File& folder)
{
    static std::mutex lock;
    static std::map<juce::String, unsigned> writes;
    constexpr unsigned every = 64;

    const std::lock_guard<std::mutex> held (lock);
    return writes[folder.getFullPathName()]++ % every == 0;
}

/** Writes every byte; a write that makes no progress counts as a full disk. */
int writeAll (KV_DurableWriter::FileSystem& fs, int fd, const void* data, size_t size)
{
    for (size_t done = 0; done < size;)
    {
        const auto wrote = fs.write (fd, static_cast<const char*> (data) + done, size - done);

        if (wrote < 0 && errno == EINTR)
            continue;

        if (wrote < 0)
            return errno != 0 ? errno : EIO;

        if (wrote == 0)
            return ENOSPC;

        done += (size_t) wrote;
    }

    return 0;
}
} // namespace

//==============================================================================
int KV_DurableWriter::FileSystem::createExclusive (const char* path, mode_t mode)
{
    return ::open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

ssize_t KV_DurableWriter::FileSystem::write (int fd, const void* data, size_t size)
{
    return ::write (fd, data, size);
}

off_t KV_DurableWriter::FileSystem::seek (int fd, off_t offset)
{
    return ::lseek (fd, offset, SEEK_SET);
}

int KV_DurableWriter::FileSystem::fsync (int fd)
{
    return ::fsync (fd);
}

int KV_DurableWriter::FileSystem::close (int fd)
{
    return ::close (fd);
}

int KV_DurableWriter::FileSystem::openFolder (const char* path)
{
    return ::open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int KV_DurableWriter::FileSystem::rename (const char* from, const char* to)
{
    return ::rename (from, to);
}

int KV_DurableWriter::FileSystem::renameNoReplace (const char* from, const char* to)
{
    if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;

    // A file system without the flag: a link cannot replace either.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;

    if (::link (from, to) != 0)
        return -1;

    ::unlink (from);
    return 0;
}

int KV_DurableWriter::FileSystem::link (const char* existing, const char* newPath)
{
    return ::link (existing, newPath);
}

int KV_DurableWriter::FileSystem::unlink (const char* path)
{
    return ::unlink (path);
}

KV_DurableWriter::FileSystem& KV_DurableWriter::FileSystem::system()
{
    static FileSystem calls;
    return calls;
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

    if (DIR* listing = ::fdopendir (::dup (folderFd)))
    {
        while (const auto* entry = ::readdir (listing))
            if (isTemporaryName (entry->d_name))
                names.emplace_back (entry->d_name);

        ::closedir (listing);
    }

    int removed = 0;

    // While the folder's lock is held exclusively, no writer is between making a
    // temporary and locking it: a temporary that can be locked now has no writer.
    if (! names.empty() && lockFile (folderFd, LOCK_EX) == 0)
    {
        for (const auto& name : names)
        {
            const int fd = ::openat (folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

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

KV_DurableWriter::ScopedFileSystem::ScopedFileSystem (FileSystem& replacement)
    : previous (installed.exchange (&replacement))
{
}

KV_DurableWriter::ScopedFileSystem::~ScopedFileSystem()
{
    installed.store (previous);
}

juce::String KV_DurableWriter::Result::reason() const
{
    return error == 0 ? juce::String() : juce::String (std::error_code (error, std::generic_category()).message());
}

//==============================================================================
KV_DurableWriter::Staged::Staged (juce::File t, juce::File temp, Result result, int lockFd)
    : target (std::move (t)), temporary (std::move (temp)), staged (result), pending (result.ok()), lock (lockFd)
{
}

KV_DurableWriter::Staged::Staged (Staged&& other) noexcept
    : target (std::move (other.target)), temporary (std::move (other.temporary)), staged (other.staged),
      pending (other.pending), lock (other.lock)
{
    other.pending = false;
    other.lock = -1;
}

KV_DurableWriter::Staged::~Staged()
{
    discard();
    release();
}

void KV_DurableWriter::Staged::release()
{
    if (lock >= 0)
        fileSystem().close (lock);

    lock = -1;
}

void KV_DurableWriter::Staged::discard()
{
    if (! pending)
        return;

    pending = false;
    fileSystem().unlink (pathOf (temporary));
    release();
}

bool KV_DurableWriter::Staged::retarget (const juce::File& newTarget)
{
    if (! pending || newTarget.getParentDirectory() != target.getParentDirectory() || newTarget.getFileName().isEmpty())
        return false;

    target = newTarget;
    return true;
}

KV_DurableWriter::Result KV_DurableWriter::Staged::commit (Mode mode)
{
    if (! pending)
        return staged.ok() ? failure ("rename", EINVAL) : staged;

    auto& fs = fileSystem();
    const int moved = mode == Mode::replace ? fs.rename (pathOf (temporary), pathOf (target))
                                            : fs.renameNoReplace (pathOf (temporary), pathOf (target));

    if (moved != 0)
    {
        const auto result = failure ("rename", errno);
        const bool nameTaken = mode == Mode::keepExisting && result.error == EEXIST;

        // A name another writer took leaves the temporary for the next name.
        if (! nameTaken)
            discard();

        report (target, result, nameTaken);
        return result;
    }

    pending = false;
    release();
    auto result = syncFolder (fs, target);
    result.written = staged.written;
    return result;
}

//==============================================================================
juce::String KV_DurableWriter::makeTemporaryName (const juce::String& targetName)
{
    static thread_local std::mt19937_64 random { ((uint64_t) std::random_device {}() << 32) ^ std::random_device {}()
                                                 ^ (uint64_t) ::getpid() };
    const auto suffix = juce::String::toHexString ((juce::int64) random()).paddedLeft ('0', 16);

    // A long name leaves no room for the suffix within the file system's limit.
    if (targetName.getNumBytesAsUTF8() > 200)
        return "." + suffix + ".saving";

    return "." + targetName + "." + suffix + ".saving";
}

KV_DurableWriter::Stream::Stream (const juce::File& t) : Stream (t, t)
{
}

KV_DurableWriter::Stream::Stream (const juce::File& t, const juce::File& modeSource) : target (t)
{
    if (target.getFullPathName().isEmpty() || target.getFileName().isEmpty() || target.isDirectory())
    {
        fail ("create", EISDIR);
        return;
    }

    auto& fs = fileSystem();
    const auto folder = target.getParentDirectory();

    if (isSweepDue (folder))
        removeStaleTemporaries (folder);

    // The file replaced keeps its permissions: the temporary is made with them (the
    // umask cannot widen them then), so the bytes are never more open than before.
    keepsMode = ::lstat (pathOf (modeSource), &modeOf) == 0 && S_ISREG (modeOf.st_mode);
    const mode_t createMode = keepsMode ? (modeOf.st_mode & 0777) : 0666;

    {
        const FolderHold hold (folder);

        // A name nobody holds, made here; whatever sits at a name (a planted link, a
        // leftover of a killed writer) is never opened, another name is tried.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
        {
            temporary = folder.getChildFile (makeTemporaryName (target.getFileName()));
            fd = fs.createExclusive (pathOf (temporary), createMode);

            if (fd < 0 && errno != EEXIST)
            {
                temporary = juce::File();
                fail ("create", errno);
                return;
            }
        }

        // Locked before the folder is let go: no sweep sees it unlocked.
        if (fd >= 0)
            lockFile (fd, LOCK_SH);
    }

    if (fd < 0)
    {
        temporary = juce::File();
        fail ("create", EEXIST);
        return;
    }

    if (keepsMode)
    {
        // Owner and group where this process may set them (root; a group of the
        // user's), then the bits exactly, which a change of owner may clear.
        if ((modeOf.st_uid != ::geteuid() || modeOf.st_gid != ::getegid()) && ::fchown (fd, modeOf.st_uid, modeOf.st_gid) != 0)
            (void) ::fchown (fd, (uid_t) -1, modeOf.st_gid);

        (void) ::fchmod (fd, modeOf.st_mode & 0777);
    }
}

KV_DurableWriter::Stream::~Stream()
{
    if (fd >= 0)
    {
        auto& fs = fileSystem();
        fs.close (fd);
        fs.unlink (pathOf (temporary));
    }
}

void KV_DurableWriter::Stream::fail (const char* step, int error)
{
    if (! outcome.ok())
        return;

    outcome = failure (step, error);

    if (fd >= 0)
    {
        auto& fs = fileSystem();
        fs.close (fd);
        fs.unlink (pathOf (temporary));
        fd = -1;
    }

    report (target, outcome);
}

bool KV_DurableWriter::Stream::write (const void* data, size_t size)
{
    if (fd < 0)
        return false;

    if (const int error = writeAll (fileSystem(), fd, data, size); error != 0)
    {
        fail ("write", error);
        return false;
    }

    position += (juce::int64) size;
    return true;
}

bool KV_DurableWriter::Stream::setPosition (juce::int64 newPosition)
{
    if (fd < 0)
        return false;

    if (newPosition < 0 || fileSystem().seek (fd, (off_t) newPosition) != (off_t) newPosition)
    {
        fail ("seek", newPosition < 0 ? EINVAL : errno);
        return false;
    }

    position = newPosition;
    return true;
}

KV_DurableWriter::Staged KV_DurableWriter::Stream::finish()
{
    if (fd < 0)
        return Staged (target, {}, outcome.ok() ? failure ("write", EBADF) : outcome, -1);

    auto& fs = fileSystem();
    const char* step = nullptr;
    int error = 0;

    if (fs.fsync (fd) != 0)
    {
        step = "sync";
        error = errno;
    }

    // The file's own, whoever renames what onto the target later.
    const auto identity = FileIdentity::ofDescriptor (fd);

    // The lock goes on in a descriptor of its own, taken while the writing one
    // still holds it, so the temporary is never unlocked until it is placed.
    int lock = ::open (pathOf (temporary), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (lock >= 0 && lockFile (lock, LOCK_SH) != 0)
    {
        ::close (lock);
        lock = -1;
    }

    // A file its owner may not read (mode 0200) keeps its writing descriptor as
    // the lock instead; elsewhere that is closed here, as some file systems report
    // a failed write only at the close.
    if (lock < 0)
        lock = fd;
    else if (fs.close (fd) != 0 && error == 0)
    {
        step = "close";
        error = errno;
    }

    fd = -1;

    if (error != 0)
    {
        fs.unlink (pathOf (temporary));

        if (lock >= 0)
            fs.close (lock);

        outcome = failure (step, error);
        report (target, outcome);
        return Staged (target, {}, outcome, -1);
    }

    Result written;
    written.written = identity;
    return Staged (target, temporary, written, lock);
}

KV_DurableWriter::Staged KV_DurableWriter::stage (const juce::File& target, const void* data, size_t size)
{
    Stream stream (target);
    stream.write (data, size);
    return stream.finish();
}

KV_DurableWriter::Result KV_DurableWriter::write (const juce::File& target, const void* data, size_t size, Mode mode)
{
    auto staged = stage (target, data, size);

    if (! staged.result().ok())
        return staged.result();

    return staged.commit (mode);
}

KV_DurableWriter::Result KV_DurableWriter::write (const juce::File& target, const juce::MemoryBlock& data, Mode mode)
{
    return write (target, data.getData(), data.getSize(), mode);
}

KV_DurableWriter::Result KV_DurableWriter::writeText (const juce::File& target, const juce::String& text, Mode mode)
{
    const auto* bytes = text.toRawUTF8();
    return write (target, bytes, std::strlen (bytes), mode);
}

KV_DurableWriter::Result KV_DurableWriter::copy (const juce::File& source, const juce::File& target, Mode mode)
{
    auto& fs = fileSystem();
    struct stat info {};

    if (::lstat (pathOf (source), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        const auto result = failure ("copy", ENOENT);
        report (target, result);
        return result;
    }

    if (mode == Mode::keepExisting)
    {
        if (fs.link (pathOf (source), pathOf (target)) == 0)
        {
            return syncFolder (fs, target);
        }

        if (errno == EEXIST)
            return failure ("link", EEXIST);
    }
    else
    {
        // The second name is a link, not locked as a temporary is: no sweep may run
        // in the folder until it is renamed into place.
        const FolderHold hold (target.getParentDirectory());

        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto temporary = target.getParentDirectory().getChildFile (makeTemporaryName (target.getFileName()));

            if (fs.link (pathOf (source), pathOf (temporary)) != 0)
            {
                if (errno == EEXIST)
                    continue;

                break; // no link here (another file system, or none at all): the bytes are copied
            }

            if (fs.rename (pathOf (temporary), pathOf (target)) != 0)
            {
                const auto result = failure ("rename", errno);
                fs.unlink (pathOf (temporary));
                report (target, result);
                return result;
            }

            return syncFolder (fs, target);
        }
    }

    juce::MemoryBlock bytes;

    if (! source.loadFileAsData (bytes))
    {
        const auto result = failure ("copy", errno != 0 ? errno : EIO);
        report (target, result);
        return result;
    }

    // A copy is as private as its source.
    Stream stream (target, source);
    stream.write (bytes.getData(), bytes.getSize());
    auto staged = stream.finish();

    if (! staged.result().ok())
        return staged.result();

    return staged.commit (mode);
}

int KV_DurableWriter::getNumFailures() noexcept
{
    return failures.load();
}
