#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace fuzzsupport
{
/** Replaces a file's content with these bytes. Plain system calls: the fixture's
    own file work is not what is fuzzed, and JUCE's stream checks the file first. */
inline void writeBytes (const juce::File& file, const uint8_t* data, size_t size)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        std::abort();

    for (size_t done = 0; done < size;)
    {
        const auto wrote = ::write (fd, data + done, size - done);

        if (wrote <= 0)
            std::abort();

        done += (size_t) wrote;
    }

    ::close (fd);
}
} // namespace fuzzsupport
