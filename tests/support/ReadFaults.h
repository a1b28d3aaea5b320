#pragma once

#include "presets/CheckedXml.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <set>

namespace test
{

/** Makes the whole-file reader fail while it lives, as a file the system will not
    let us read does (another owner's file, a bad disk): every read of a file with
    one of the names fails at the step with the error; other files read as ever.
    Header only: it serves the executables that link the preset store. One at a
    time. */
class ReadFaults final : public CheckedXml::ReadCalls
{
public:
    enum class Step
    {
        open, ///< the file cannot be opened (EACCES: another owner's, mode 0600)
        read  ///< it opens, but the read fails (EIO)
    };

    explicit ReadFaults (juce::StringArray fileNames, Step step = Step::open, int error = EACCES)
        : names (std::move (fileNames)), faultStep (step), faultError (error)
    {
    }

    int open (const char* path, int flags) override
    {
        const bool aimed = names.contains (juce::File (juce::CharPointer_UTF8 (path)).getFileName());

        if (aimed && faultStep == Step::open)
        {
            ++failed;
            errno = faultError;
            return -1;
        }

        const int fd = ReadCalls::open (path, flags);

        if (fd >= 0 && aimed)
            aimedFds.insert (fd);

        return fd;
    }

    ssize_t read (int fd, void* data, size_t size) override
    {
        if (aimedFds.count (fd) > 0)
        {
            // The descriptor is closed by the reader; a later file may get its number.
            aimedFds.erase (fd);
            ++failed;
            errno = faultError;
            return -1;
        }

        return ReadCalls::read (fd, data, size);
    }

    /** How many reads it made fail so far. */
    int getNumFailed() const noexcept { return failed; }

private:
    juce::StringArray names;
    Step faultStep;
    int faultError;
    int failed = 0;
    std::set<int> aimedFds;
    CheckedXml::ScopedReadCalls installed { *this };
};

} // namespace test
