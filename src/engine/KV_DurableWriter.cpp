#include "engine/KV_DurableWriter.h"
#include "engine/KV_DurableWriterFolders.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace durableWriterFolders;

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
KV_DurableWriter::Staged::Staged (juce::File t, juce::File d, juce::File temp, Result result, int lockFd, int bits)
    : target (std::move (t)), destination (std::move (d)), temporary (std::move (temp)), staged (result),
      pending (result.ok()), lock (lockFd), lastMode (bits)
{
}

KV_DurableWriter::Staged::Staged (Staged&& other) noexcept
    : target (std::move (other.target)), destination (std::move (other.destination)),
      temporary (std::move (other.temporary)), staged (other.staged), pending (other.pending), lock (other.lock),
      lastMode (other.lastMode)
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
    if (! pending || destination != target || newTarget.getParentDirectory() != target.getParentDirectory()
        || newTarget.getFileName().isEmpty())
        return false;

    target = destination = newTarget;
    return true;
}

KV_DurableWriter::Result KV_DurableWriter::Staged::commit (Mode mode)
{
    if (! pending)
        return staged.ok() ? failure ("rename", EINVAL) : staged;

    auto& fs = fileSystem();
    const auto& placeAt = mode == Mode::replace ? destination : target;

    if (lastMode >= 0 && lock >= 0)
        (void) ::fchmod (lock, (mode_t) lastMode);

    const int moved = mode == Mode::replace ? fs.rename (pathOf (temporary), pathOf (placeAt))
                                            : fs.renameNoReplace (pathOf (temporary), pathOf (placeAt));

    if (moved != 0)
    {
        const auto result = failure ("rename", errno);
        const bool nameTaken = mode == Mode::keepExisting && result.error == EEXIST;

        // A name another writer took leaves the temporary for the next name,
        // one that a sweep can open again.
        if (! nameTaken)
            discard();
        else if (lastMode >= 0 && lock >= 0)
            (void) ::fchmod (lock, (mode_t) lastMode | S_IWUSR);

        report (target, result, nameTaken);
        return result;
    }

    pending = false;
    release();
    auto result = syncFolder (fs, placeAt);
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

KV_DurableWriter::Stream::Stream (const juce::File& t, Mode mode) : Stream (t, t, mode)
{
}

KV_DurableWriter::Stream::Stream (const juce::File& t, const juce::File& modeSource, Mode mode) : target (t), destination (t)
{
    if (target.getFullPathName().isEmpty() || target.getFileName().isEmpty() || target.isDirectory())
    {
        fail ("create", EISDIR);
        return;
    }

    bool foreignLink = false;

    if (mode == Mode::replace)
        destination = followUsersLinks (target, foreignLink);

    auto& fs = fileSystem();
    const auto folder = destination.getParentDirectory();

    if (isSweepDue (folder))
        removeStaleTemporaries (folder);

    // The file replaced keeps its permissions: the temporary is made its owner's
    // only, and takes them once its group is the old one's (keepOwnerAndMode),
    // before a byte is written; so they are never more open than before. Behind a
    // link that is not followed they are those of the file it names, for its owner only.
    struct stat was {};
    const bool ownSource = modeSource == target && ! foreignLink;
    const bool keepsMode = (ownSource ? ::lstat (pathOf (destination), &was) : ::stat (pathOf (modeSource), &was)) == 0
                        && S_ISREG (was.st_mode);
    const mode_t createMode = keepsMode ? 0600 : 0666;

    {
        const FolderHold hold (folder);

        // A name nobody holds, made here; whatever sits at a name (a planted link, a
        // leftover of a killed writer) is never opened, another name is tried.
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
        {
            temporary = folder.getChildFile (makeTemporaryName (destination.getFileName()));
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
        keepOwnerAndMode (was, ! (foreignLink && modeSource == target));
}

void KV_DurableWriter::Stream::keepOwnerAndMode (const struct stat& was, bool keepsOwner)
{
    struct stat now {};

    if (::fstat (fd, &now) != 0)
        return;

    // Owner and group where this process may set them (root; a group of the
    // user's), compared with what the new file got: a folder's setgid bit gives
    // it the folder's group, whatever this process's own is.
    if (keepsOwner && (now.st_uid != was.st_uid || now.st_gid != was.st_gid))
    {
        const auto uid = now.st_uid != was.st_uid ? was.st_uid : (uid_t) -1;
        const auto gid = now.st_gid != was.st_gid ? was.st_gid : (gid_t) -1;

        if (::fchown (fd, uid, gid) != 0 && gid != (gid_t) -1)
            (void) ::fchown (fd, (uid_t) -1, gid);

        (void) ::fstat (fd, &now);
    }

    // The bits exactly (a change of owner may clear them), never for a group
    // other than the one the file had.
    auto bits = (mode_t) (was.st_mode & (keepsOwner ? 0777 : 0700));

    if (keepsOwner && now.st_gid != was.st_gid)
        bits &= (mode_t) ~070;

    if ((bits & 0600) == 0)
        lastMode = (int) bits;

    (void) ::fchmod (fd, lastMode >= 0 ? bits | S_IWUSR : bits);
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
        return Staged (target, destination, {}, outcome.ok() ? failure ("write", EBADF) : outcome, -1, -1);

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
        return Staged (target, destination, {}, outcome, -1, -1);
    }

    Result written;
    written.written = identity;
    return Staged (target, destination, temporary, written, lock, lastMode);
}

KV_DurableWriter::Staged KV_DurableWriter::stage (const juce::File& target, const void* data, size_t size, Mode mode)
{
    Stream stream (target, mode);
    stream.write (data, size);
    return stream.finish();
}

KV_DurableWriter::Result KV_DurableWriter::write (const juce::File& target, const void* data, size_t size, Mode mode)
{
    auto staged = stage (target, data, size, mode);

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

KV_DurableWriter::Result KV_DurableWriter::copy (const juce::File& given, const juce::File& target, Mode mode)
{
    auto& fs = fileSystem();
    struct stat info {};
    char real[PATH_MAX];

    // The file a link names, not the link: a second name on a link would keep no bytes.
    if (::stat (pathOf (given), &info) != 0 || ! S_ISREG (info.st_mode) || ::realpath (pathOf (given), real) == nullptr)
    {
        const auto result = failure ("copy", ENOENT);
        report (target, result);
        return result;
    }

    const juce::File source (juce::String::fromUTF8 (real));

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
        bool foreignLink = false;
        const auto placeAt = followUsersLinks (target, foreignLink);

        // The second name is a link, not locked as a temporary is: no sweep may run
        // in the folder until it is renamed into place.
        const FolderHold hold (placeAt.getParentDirectory());

        for (int attempt = 0; attempt < 16; ++attempt)
        {
            const auto temporary = placeAt.getParentDirectory().getChildFile (makeTemporaryName (placeAt.getFileName()));

            if (fs.link (pathOf (source), pathOf (temporary)) != 0)
            {
                if (errno == EEXIST)
                    continue;

                break; // no link here (another file system, or none at all): the bytes are copied
            }

            if (fs.rename (pathOf (temporary), pathOf (placeAt)) != 0)
            {
                const auto result = failure ("rename", errno);
                fs.unlink (pathOf (temporary));
                report (target, result);
                return result;
            }

            return syncFolder (fs, placeAt);
        }
    }

    // Read here rather than through JUCE's stream, whose descriptor a process
    // started meanwhile would inherit.
    const int in = ::open (pathOf (source), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

    if (in < 0)
    {
        const auto result = failure ("copy", errno);
        report (target, result);
        return result;
    }

    // A copy is as private as its source.
    Stream stream (target, source, mode);
    int readError = 0;
    std::vector<char> buffer (65536);

    for (;;)
    {
        const auto got = ::read (in, buffer.data(), buffer.size());

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
            readError = errno != 0 ? errno : EIO;

        if (got <= 0 || ! stream.write (buffer.data(), (size_t) got))
            break;
    }

    ::close (in);

    if (readError != 0)
    {
        const auto result = failure ("copy", readError);
        report (target, result);
        return result;
    }

    auto staged = stream.finish();

    if (! staged.result().ok())
        return staged.result();

    return staged.commit (mode);
}

int KV_DurableWriter::getNumFailures() noexcept
{
    return failures.load();
}
