#pragma once

#include <string>
#include <vector>

namespace lumetra
{

/** One MIDI event of a --midi file: the block it falls in, its sample offset there
    and its bytes. */
struct ScheduledMidiEvent
{
    int block = 0;
    int offset = 0;
    std::vector<unsigned char> bytes;
};

/** Reads the events of a --midi file. */
class MidiPlayer
{
public:
    /** Reads "block offset byte..." lines (bytes in hex; blank lines and '#' comments
        skipped). False with a message naming the line when one does not parse. */
    static bool parseEvents (const std::vector<std::string>& lines, int blockSize,
                             std::vector<ScheduledMidiEvent>& events, std::string& error);
};

} // namespace lumetra
