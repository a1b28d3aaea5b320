#include "engine/KV_DurableWriter.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <random>
#include <system_error>

#include <fcntl.h>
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
KV_DurableWriter::Staged::Staged (juce::File t, juce::File temp, Result result)
    : target (std::move (t)), temporary (std::move (temp)), staged (result), pending (result.ok())
{
}

KV_DurableWriter::Staged::Staged (Staged&& other) noexcept
    : target (std::move (other.target)), temporary (std::move (other.temporary)), staged (other.staged),
      pending (other.pending)
{
    other.pending = false;
}

KV_DurableWriter::Staged::~Staged()
{
    discard();
}

void KV_DurableWriter::Staged::discard()
{
    if (! pending)
        return;

    pending = false;
    fileSystem().unlink (pathOf (temporary));
}

KV_DurableWriter::Result KV_DurableWriter::Staged::commit (Mode mode)
{
    if (! pending)
        return staged.ok() ? failure ("rename", EINVAL) : staged;

    pending = false;
    auto& fs = fileSystem();
    const int moved = mode == Mode::replace ? fs.rename (pathOf (temporary), pathOf (target))
                                            : fs.renameNoReplace (pathOf (temporary), pathOf (target));

    if (moved != 0)
    {
        const auto result = failure ("rename", errno);
        fs.unlink (pathOf (temporary));
        report (target, result, mode == Mode::keepExisting && result.error == EEXIST);
        return result;
    }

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

KV_DurableWriter::Stream::Stream (const juce::File& t) : target (t)
{
    if (target.getFullPathName().isEmpty() || target.getFileName().isEmpty() || target.isDirectory())
    {
        fail ("create", EISDIR);
        return;
    }

    auto& fs = fileSystem();
    const auto folder = target.getParentDirectory();

    // A name nobody holds, made here; whatever sits at a name (a planted link, a
    // leftover of a killed writer) is never opened, another name is tried.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = folder.getChildFile (makeTemporaryName (target.getFileName()));
        fd = fs.createExclusive (pathOf (temporary), 0666);

        if (fd < 0 && errno != EEXIST)
        {
            temporary = juce::File();
            fail ("create", errno);
            return;
        }
    }

    if (fd < 0)
    {
        temporary = juce::File();
        fail ("create", EEXIST);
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
        return Staged (target, {}, outcome.ok() ? failure ("write", EBADF) : outcome);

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

    // Some file systems report a failed write only here.
    if (fs.close (fd) != 0 && error == 0)
    {
        step = "close";
        error = errno;
    }

    fd = -1;

    if (error != 0)
    {
        fs.unlink (pathOf (temporary));
        outcome = failure (step, error);
        report (target, outcome);
        return Staged (target, {}, outcome);
    }

    Result written;
    written.written = identity;
    return Staged (target, temporary, written);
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

    return write (target, bytes, mode);
}

int KV_DurableWriter::getNumFailures() noexcept
{
    return failures.load();
}
