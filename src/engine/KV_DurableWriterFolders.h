#pragma once

#include <juce_core/juce_core.h>

/** The durable writer's work on folders, shared by its two source files: the
    folder locks, and where a write through a link lands. Not for other callers:
    they use KV_DurableWriter. */
namespace durableWriterFolders
{
/** flock, again after a signal. */
int lockFile (int fd, int operation) noexcept;

/** True while this thread holds the folder's lock exclusively (a
    KV_DurableWriter::FolderLock): its own writes and sweeps there need no lock
    of their own, and must not wait for it. */
bool isHeldByThisThread (const juce::File& folder);

/** The folder held under a shared lock while it lives: no sweep runs in it
    meanwhile (see KV_DurableWriter). A folder that cannot be opened or locked
    holds nothing back; the write then fails or goes on as it would have. */
class FolderHold final
{
public:
    explicit FolderHold (const juce::File& folder);
    ~FolderHold();

    FolderHold (const FolderHold&) = delete;
    FolderHold& operator= (const FolderHold&) = delete;

private:
    int fd = -1;
};

/** Where a replacing write of target lands: target itself, or, where target is
    a link of the user's own (see KV_DurableWriter), the file at the end of its
    links, named through its real folder (so ".." after a linked folder means
    what the system means). foreign is set when a link is there that is not
    followed: one of another owner's, a loop, or one naming a folder. */
juce::File followUsersLinks (const juce::File& target, bool& foreign);
} // namespace durableWriterFolders
