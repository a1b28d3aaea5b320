#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

#include <sys/stat.h>

/** Which file a path held at one moment (device, inode, size, modification time):
    two readers of one file tell each other's writes apart by it. Taken from the
    descriptor that read or wrote the file, it is that file's own, whatever another
    process puts at the path a moment later. Any thread. */
struct FileIdentity
{
    bool exists = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t seconds = 0, nanoseconds = 0;

    static FileIdentity of (const struct stat& info) noexcept
    {
        FileIdentity identity;
        identity.exists = true;
        identity.device = (uint64_t) info.st_dev;
        identity.inode = (uint64_t) info.st_ino;
        identity.size = (uint64_t) info.st_size;
        identity.seconds = (int64_t) info.st_mtim.tv_sec;
        identity.nanoseconds = (int64_t) info.st_mtim.tv_nsec;
        return identity;
    }

    /** The file an open descriptor refers to; none when it cannot be asked. */
    static FileIdentity ofDescriptor (int fd) noexcept
    {
        struct stat info {};
        return ::fstat (fd, &info) == 0 ? of (info) : FileIdentity();
    }

    /** The file at the path now (a link followed); none when there is none. */
    static FileIdentity ofPath (const juce::File& file) noexcept
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? of (info) : FileIdentity();
    }

    bool operator== (const FileIdentity& other) const noexcept
    {
        return exists == other.exists && device == other.device && inode == other.inode && size == other.size
            && seconds == other.seconds && nanoseconds == other.nanoseconds;
    }

    bool operator!= (const FileIdentity& other) const noexcept { return ! (*this == other); }
};
