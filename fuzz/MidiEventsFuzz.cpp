// Feeds arbitrary bytes to patchrun's reader of --midi event files, as a file read
// line by line and then parsed for patchrun's default block size. Any crash, hang or
// sanitizer report is a bug, and so is a result that breaks the reader's promises:
// events ordered by block and offset inside the block, bytes present, each block's
// events found by eventsOfBlock, no block over the limit, and a refusal that names a
// line of the file.

#include "MidiPlayer.h"
#include "PatchRunner.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
void failWith (const char* message)
{
    std::fprintf (stderr, "midi events fuzz: %s\n", message);
    std::abort();
}

const std::string& eventsFile()
{
    // In memory where the system has one: on a disk, writing the file each input
    // costs more wall time than all the rest.
    static const std::string path = []
    {
        struct stat shm {};
        const std::string folder = stat ("/dev/shm", &shm) == 0 && S_ISDIR (shm.st_mode) ? "/dev/shm" : "/tmp";
        return folder + "/lumetra-midi-events-fuzz-" + std::to_string (getpid());
    }();
    static const bool removeAtExit = [] { return std::atexit ([] { std::remove (eventsFile().c_str()); }) == 0; }();
    (void) removeAtExit;
    return path;
}

void checkEvents (const std::vector<lumetra::ScheduledMidiEvent>& events, int blockSize)
{
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto& e = events[i];

        if (e.offset < 0 || e.offset >= blockSize || e.block < 0 || e.bytes.empty())
            failWith ("an event outside its block or without bytes");

        if (i > 0 && (events[i - 1].block > e.block || (events[i - 1].block == e.block && events[i - 1].offset > e.offset)))
            failWith ("events out of order");
    }

    for (size_t i = 0; i < events.size();)
    {
        const auto [from, to] = lumetra::MidiPlayer::eventsOfBlock (events, events[i].block);

        if (from != events.begin() + (std::ptrdiff_t) i || to == from || to - from > lumetra::MidiPlayer::maxEventsPerBlock)
            failWith ("a block's events are not the run eventsOfBlock gives");

        for (auto e = from; e != to; ++e)
            if (e->block != events[i].block)
                failWith ("eventsOfBlock gave an event of another block");

        i = (size_t) (to - events.begin());
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // patchrun reads the file it is given: the bytes go through a real file.
    {
        std::ofstream out (eventsFile(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), (std::streamsize) size);

        if (! out)
            failWith ("cannot write the events file");
    }

    std::vector<std::string> lines;

    if (! lumetra::PatchRunner::readLines (eventsFile(), lines))
        failWith ("cannot read the events file back");

    constexpr int blockSize = 512; // patchrun's default
    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;

    if (lumetra::MidiPlayer::parseEvents (lines, blockSize, events, error))
    {
        checkEvents (events, blockSize);
        return 0;
    }

    // "line N: ..." with N one of the file's lines.
    const auto number = error.rfind ("line ", 0) == 0 ? std::strtoul (error.c_str() + 5, nullptr, 10) : 0;

    if (number < 1 || number > lines.size())
        failWith ("a refusal that names no line of the file");

    return 0;
}
