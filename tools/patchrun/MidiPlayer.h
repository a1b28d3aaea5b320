#pragma once

#include <string>
#include <utility>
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
        skipped) into events ordered by block and offset, file order kept among equals.
        False with a message naming the line when one does not parse, or when a block
        would get more than maxEventsPerBlock events. */
    static bool parseEvents (const std::vector<std::string>& lines, int blockSize,
                             std::vector<ScheduledMidiEvent>& events, std::string& error);

    /** The events of one block: a range of events ordered as parseEvents leaves them. */
    static std::pair<std::vector<ScheduledMidiEvent>::const_iterator, std::vector<ScheduledMidiEvent>::const_iterator>
        eventsOfBlock (const std::vector<ScheduledMidiEvent>& events, int block);

    /** More events than this in one block are refused: far beyond any real stream. */
    static constexpr int maxEventsPerBlock = 65536;
};

} // namespace lumetra
