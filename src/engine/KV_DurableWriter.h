#pragma once

#include "engine/FileIdentity.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** The one way the program puts a file on disk. The bytes go to a new temporary
    file beside the target (a name of its own, made exclusively and never through
    a link), every write and the close are checked, the file is synced, and only
    then is the temporary renamed onto the target, whose folder is synced last. So
    a crash, a kill or a full disk leaves either the old file or the new one, each
    whole; any failure before the rename removes the temporary, leaves the target
    as it was, is written to the log and comes back to the caller. Two writers of
    one target never share a temporary: the last rename wins, whole. A file that
    is replaced keeps its permission bits (and its owner and group where this
    process may set them; a group it may not set takes the group's bits away).

    A target that is a symbolic link of the user's own (one this user made, or
    the owner of its folder, as the kernel's rule for following links in shared
    folders has it) is followed: the file it names is replaced, beside itself,
    and the link stays. Any other link is replaced by the file, never written
    through, and the new file is private to its owner. A write that must not
    replace anything (keepExisting) never follows a link.

    Every descriptor made here is close-on-exec from the moment it exists: a
    process started on another thread never holds one of our locks.

    A writer holds a shared lock (flock) on its temporary from the moment the
    temporary exists until it is renamed or removed; while it makes one it holds
    a shared lock on the folder too. A lock ends with its process, so a
    temporary whose lock can be taken has no live writer: a killed writer's
    leftover. The sweep (removeStaleTemporaries) takes the folder's lock
    exclusively, so that no writer is between making and locking a temporary,
    and removes only temporaries it can lock exclusively (opened for writing
    where their owner may not read them). A temporary its owner may neither read
    nor write is made writable by its owner while it lives, and takes its bits
    just before the rename. The first write into a folder in a process sweeps it
    first, and every 64th write there after that.

    Any thread; no shared state beyond the file system in use and a count of
    failures. */
class KV_DurableWriter final
{
public:
    /** The calls a write makes of the system, one to one with POSIX (a result
        below zero sets errno). Tests replace it to fail any step. */
    class FileSystem
    {
    public:
        virtual ~FileSystem() = default;

        /** open (path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode). */
        virtual int createExclusive (const char* path, mode_t mode);
        virtual ssize_t write (int fd, const void* data, size_t size);
        /** lseek (fd, offset, SEEK_SET). */
        virtual off_t seek (int fd, off_t offset);
        virtual int fsync (int fd);
        virtual int close (int fd);
        /** open (path, O_RDONLY | O_DIRECTORY | O_CLOEXEC). */
        virtual int openFolder (const char* path);
        virtual int rename (const char* from, const char* to);
        /** rename that fails with EEXIST when something is at to already. */
        virtual int renameNoReplace (const char* from, const char* to);
        virtual int link (const char* existing, const char* newPath);
        virtual int unlink (const char* path);

        /** The system's own calls. */
        static FileSystem& system();
    };

    /** Makes the folder and any missing folders above it. Another process making
        the same folder at the same moment is no failure (EEXIST of a folder is
        fine). 0, or the errno of the step that failed. */
    static int makeFolder (const juce::File& folder);

    /** Removes the temporaries of killed writers directly inside the folder:
        hidden files named as makeTemporaryName names them whose writer's lock
        can be taken (see above). A live writer's, in this process or another, is
        never touched. Returns how many were removed. */
    static int removeStaleTemporaries (const juce::File& folder);

    /** Holds a folder's lock exclusively while it lives, in every process: the
        lock each writer holds shared while it makes a temporary there and each
        sweep takes. For a file that several processes read, change and write
        back, or move aside. This thread's own writes and sweeps there go on
        meanwhile; other threads and processes wait. A folder that cannot be
        opened holds nothing back. One thread: made and ended on the same. */
    class FolderLock final
    {
    public:
        explicit FolderLock (const juce::File& folder);
        ~FolderLock();

        FolderLock (const FolderLock&) = delete;
        FolderLock& operator= (const FolderLock&) = delete;

    private:
        juce::uint64 device = 0, inode = 0;
        int fd = -1;
    };

    /** Routes every write of the process through another file system while it
        lives (tests). Not to be nested across threads. */
    class ScopedFileSystem final
    {
    public:
        explicit ScopedFileSystem (FileSystem& replacement);
        ~ScopedFileSystem();

        ScopedFileSystem (const ScopedFileSystem&) = delete;
        ScopedFileSystem& operator= (const ScopedFileSystem&) = delete;

    private:
        FileSystem* previous;
    };

    enum class Mode
    {
        replace,     ///< whatever is at the target (a file, a link) is replaced
        keepExisting ///< the write fails (EEXIST) when anything is at the target
    };

    /** What became of a write. Every caller asks ok(): the new file is whole at the
        target. A folder that will not sync after the rename does not undo that (the
        file is in place and reads back; only a power cut could still bring back the
        old one, whole), so it is no failure: it is logged once, not counted, and
        said by folderSynced. */
    struct Result
    {
        /** 0 when the new file is in place; else the errno of the step that failed,
            and the target is as it was. */
        int error = 0;
        /** The step that failed ("create", "write", "sync", "close", "rename", ...). */
        const char* step = "";
        /** False when the rename is not known to be durable: its folder's sync failed. */
        bool folderSynced = true;
        /** The file written (taken from its own descriptor), when it is in place. */
        FileIdentity written;

        bool ok() const noexcept { return error == 0; }
        explicit operator bool() const noexcept { return ok(); }
        /** "No space left on device", or "" when it worked. */
        juce::String reason() const;
    };

    /** A temporary written whole and synced, not yet in place. commit puts it
        there; a staged file that is never committed is removed when it ends. */
    class Staged final
    {
    public:
        Staged (Staged&& other) noexcept;
        Staged& operator= (Staged&&) = delete;
        ~Staged();

        /** The outcome of writing the temporary: commit is refused when it failed. */
        const Result& result() const noexcept { return staged; }

        /** Renames the temporary onto the target and syncs the folder; once only,
            except that a keepExisting commit that finds the name taken (EEXIST)
            keeps the temporary, so that it may go to another name (retarget). */
        Result commit (Mode mode = Mode::replace);

        /** Points a temporary not yet placed at another target in the same folder
            (the next free name when another writer took one). False, and nothing
            changed, for a target in another folder, a temporary not pending, or
            one made beside the file a link names. */
        bool retarget (const juce::File& newTarget);

        /** Removes the temporary; the target is left as it was. */
        void discard();

        const juce::File& getTarget() const noexcept { return target; }

    private:
        friend class KV_DurableWriter;
        friend class Stream;
        Staged (juce::File target, juce::File destination, juce::File temporary, Result result, int lockFd, int lastMode);

        /** Lets the temporary's lock go. */
        void release();

        // The name the caller gave, and the file a replacing commit puts in place
        // there: the same, or the file the target's link names.
        juce::File target, destination, temporary;
        Result staged;
        bool pending = false;
        // An open descriptor of the temporary that holds its shared lock until it is placed or removed.
        int lock = -1;
        // The bits set just before the rename when the temporary lived with others (-1: none).
        int lastMode = -1;
    };

    /** A file written piece by piece, for what is too long to hold in memory (a
        rendered WAV file). Its temporary is made beside the target as stage makes
        one; it takes bytes at any position (a header filled in last), and finish
        syncs it into a Staged file. Nothing at the target changes before that is
        committed. The first failure stays (logged and counted once): later writes
        are refused, the temporary is gone, and finish hands on the failure. A
        stream that ends unfinished removes its temporary. One thread at a time. */
    class Stream final
    {
    public:
        /** A stream whose Staged file will be committed with mode (keepExisting:
            never through a link). */
        explicit Stream (const juce::File& target, Mode mode = Mode::replace);
        /** The same, the new file taking the permission bits (and owner and group)
            of modeSource where it is a file (a link followed), not those of the target. */
        Stream (const juce::File& target, const juce::File& modeSource, Mode mode = Mode::replace);
        ~Stream();

        Stream (const Stream&) = delete;
        Stream& operator= (const Stream&) = delete;

        /** Writes every byte at the position; false once anything failed. */
        bool write (const void* data, size_t size);

        /** Moves the position within what was written; false once anything failed. */
        bool setPosition (juce::int64 position);
        juce::int64 getPosition() const noexcept { return position; }

        /** The first failure, or a result that is ok. */
        const Result& result() const noexcept { return outcome; }

        /** Syncs and closes the temporary: a Staged file whose result is the stream's;
            once only. */
        Staged finish();

    private:
        void fail (const char* step, int error);
        void keepOwnerAndMode (const struct stat& was, bool keepsOwner);

        juce::File target, destination, temporary;
        int fd = -1;
        int lastMode = -1;
        juce::int64 position = 0;
        Result outcome;
    };

    /** Writes the temporary beside target (beside the file a link there names,
        for a replacing write); nothing at target changes yet. mode is the one
        the commit will use. */
    static Staged stage (const juce::File& target, const void* data, size_t size, Mode mode = Mode::replace);

    /** stage, then commit. */
    static Result write (const juce::File& target, const void* data, size_t size, Mode mode = Mode::replace);
    static Result write (const juce::File& target, const juce::MemoryBlock& data, Mode mode = Mode::replace);

    /** The text's UTF-8 bytes, without a terminating NUL. */
    static Result writeText (const juce::File& target, const juce::String& text, Mode mode = Mode::replace);

    /** Puts a second name on source's bytes at target: a hard link where the file
        system allows it (no space is needed, which matters on a full disk), else a
        copy written as write does. A source that is a link gives the bytes of the
        file it names. The folder is synced either way. */
    static Result copy (const juce::File& source, const juce::File& target, Mode mode = Mode::replace);

    /** How many writes of this process have failed so far. A keepExisting write
        that found its name taken is not counted (nor logged): its caller tries
        another name or says so itself. */
    static int getNumFailures() noexcept;

    /** The temporary's name for a target: hidden, never matching the target's
        own pattern ("*.xml"), and different at every call. */
    static juce::String makeTemporaryName (const juce::String& targetName);

    KV_DurableWriter() = delete;
};
