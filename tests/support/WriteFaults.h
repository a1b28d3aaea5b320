#pragma once

#include "engine/KV_DurableWriter.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <set>

namespace test
{

/** Makes the durable writer fail while it lives, as a full disk or a refusing
    folder would: every write whose target has one of the file names fails at
    the step with the error (every write when no name is given); other writes go
    through. Message thread or any thread; one at a time. */
class WriteFaults final : public KV_DurableWriter::FileSystem
{
public:
    enum class Step
    {
        create, ///< the temporary cannot be made
        write,  ///< the disk is full half way through the first write
        rename,    ///< the temporary cannot be put in place
        syncFolder ///< the folder will not sync after the rename: the file is in place (names are not looked at)
    };

    explicit WriteFaults (juce::StringArray targetNames, Step step = Step::write, int error = ENOSPC);
    explicit WriteFaults (std::initializer_list<juce::String> targetNames = {}, Step step = Step::write, int error = ENOSPC)
        : WriteFaults (juce::StringArray (targetNames), step, error)
    {
    }
    ~WriteFaults() override;

    /** How many writes it made fail so far. */
    int getNumFailed() const noexcept { return failed; }

    int createExclusive (const char* path, mode_t mode) override;
    ssize_t write (int fd, const void* data, size_t size) override;
    int fsync (int fd) override;
    int close (int fd) override;
    int openFolder (const char* path) override;
    int rename (const char* from, const char* to) override;
    int renameNoReplace (const char* from, const char* to) override;
    /** A copy's second name counts as its temporary being made. */
    int link (const char* existing, const char* newPath) override;

    WriteFaults (const WriteFaults&) = delete;
    WriteFaults& operator= (const WriteFaults&) = delete;

private:
    bool isAimedAt (const char* path, bool temporary) const;

    juce::StringArray names;
    Step faultStep;
    int faultError;
    int failed = 0;
    std::set<int> aimedFds, folderFds;
    KV_DurableWriter::ScopedFileSystem installed { *this };
};

} // namespace test
