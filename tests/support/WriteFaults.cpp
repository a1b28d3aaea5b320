/*
 * Stands between the durable writer and the real file calls, and makes one chosen step return -1
 * with errno set, as a failing system call does. Descriptors are remembered from opening to close,
 * because write and fsync receive a number and no path. Calls that are not aimed at go on to
 * FileSystem.
 */
#include "support/WriteFaults.h"

#include <cerrno>

#include <unistd.h>

namespace test
{

WriteFaults::WriteFaults (juce::StringArray targetNames, Step failingStep, int errorToGive)
    : names (std::move (targetNames)), faultStep (failingStep), faultError (errorToGive)
{
}

WriteFaults::~WriteFaults() = default;

bool WriteFaults::isAimedAt (const char* path, bool temporary) const
{
    if (names.isEmpty())
        return true;

    const auto name = juce::File (juce::CharPointer_UTF8 (path)).getFileName();

    // For the target "a.xml" a temporary such as ".a.xml.x7" matches by its prefix, while the
    // final name must be equal.
    for (const auto& target : names)
        if (temporary ? name.startsWith ("." + target + ".") : name == target)
            return true;

    return false;
}

int WriteFaults::createExclusive (const char* path, mode_t mode)
{
    if (faultStep == Step::create && isAimedAt (path, true))
    {
        ++failed;
        errno = faultError;
        return -1;
    }

    const int fd = FileSystem::createExclusive (path, mode);

    if (fd >= 0 && isAimedAt (path, true))
        aimedFds.insert (fd);

    return fd;
}

ssize_t WriteFaults::write (int fd, const void* data, size_t size)
{
    // A first write of 100 bytes stores 50, and the next, now at offset 50, fails. A single byte
    // cannot be halved, so it fails at once.
    if (faultStep != Step::write || aimedFds.count (fd) == 0)
        return FileSystem::write (fd, data, size);

    // Room for half the first write only, as on a nearly full disk: a short write, then the error.
    if (::lseek (fd, 0, SEEK_CUR) == 0 && size > 1)
        return FileSystem::write (fd, data, size / 2);

    ++failed;
    errno = faultError;
    return -1;
}

int WriteFaults::fsync (int fd)
{
    // Only descriptors from openFolder count, so the file's own sync still goes through.
    if (faultStep == Step::syncFolder && folderFds.count (fd) > 0)
    {
        ++failed;
        errno = faultError;
        return -1;
    }

    return FileSystem::fsync (fd);
}

int WriteFaults::close (int fd)
{
    // Forgotten before the real close, since the system may then give the same number to another
    // file.
    aimedFds.erase (fd);
    folderFds.erase (fd);
    return FileSystem::close (fd);
}

int WriteFaults::openFolder (const char* path)
{
    const int fd = FileSystem::openFolder (path);

    if (fd >= 0)
        folderFds.insert (fd);

    return fd;
}

int WriteFaults::rename (const char* from, const char* to)
{
    // Checks the destination, because the source still has its temporary name.
    if (faultStep == Step::rename && isAimedAt (to, false))
    {
        ++failed;
        errno = faultError;
        return -1;
    }

    return FileSystem::rename (from, to);
}

int WriteFaults::renameNoReplace (const char* from, const char* to)
{
    if (faultStep == Step::rename && isAimedAt (to, false))
    {
        ++failed;
        errno = faultError;
        return -1;
    }

    return FileSystem::renameNoReplace (from, to);
}

} // namespace test

namespace test
{

int WriteFaults::link (const char* existing, const char* newPath)
{
    if (faultStep == Step::create && (isAimedAt (newPath, true) || isAimedAt (newPath, false)))
    {
        ++failed;
        errno = faultError;
        return -1;
    }

    return FileSystem::link (existing, newPath);
}

} // namespace test
