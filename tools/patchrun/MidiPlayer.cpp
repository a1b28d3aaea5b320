/*
 * Parses the text lines of a MIDI event file into scheduled events and finds those of a given
 * block. parseEvents checks a line word by word, then sorts what it added by block and offset.
 * eventsOfBlock relies on that order for its binary searches, so a list changed afterwards must be
 * sorted again first.
 */
#include "MidiPlayer.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <sstream>

namespace lumetra
{

namespace
{
// Succeeds only if the whole word is a number in low to high; out is untouched otherwise. A number
// too big for long comes back from strtol as LONG_MAX or LONG_MIN, which the range test refuses
// for narrower limits.
bool parseWhole (const std::string& word, int base, long low, long high, long& out)
{
    if (word.empty())
        return false;

    char* end = nullptr;
    const long v = std::strtol (word.c_str(), &end, base);

    if (*end != 0 || v < low || v > high)
        return false;

    out = v;
    return true;
}
} // namespace

bool MidiPlayer::parseEvents (const std::vector<std::string>& lines, int blockSize, std::vector<ScheduledMidiEvent>& events,
                              std::string& error)
{
    std::unordered_map<long, int> perBlock;
    // Only events from here on are sorted below; those already in the vector keep their places.
    const auto first = events.size();

    for (size_t n = 0; n < lines.size(); ++n)
    {
        // Without a '#', find gives npos and substr keeps the whole line.
        auto text = lines[n].substr (0, lines[n].find ('#'));
        std::istringstream words (text);
        std::vector<std::string> items;

        for (std::string w; words >> w;)
            items.push_back (w);

        if (items.empty())
            continue;

        const auto fail = [&] (const char* what)
        {
            error = "line " + std::to_string (n + 1) + ": " + what;
            return false;
        };

        long block = 0, offset = 0;

        if (items.size() < 3)
            return fail ("expected block, sample offset and at least one byte");

        if (! parseWhole (items[0], 10, 0, 10000000, block))
            return fail ("block must be a whole number from 0");

        // For a block size of 512 the last valid offset is 511.
        if (! parseWhole (items[1], 10, 0, blockSize - 1, offset))
            return fail ("sample offset must lie inside the block");

        // Counts before comparing, so the 65536th event of a block passes and the next fails.
        if (++perBlock[block] > maxEventsPerBlock)
        {
            error = "line " + std::to_string (n + 1) + ": block " + std::to_string (block) + " holds more than "
                  + std::to_string (maxEventsPerBlock) + " events";
            return false;
        }

        ScheduledMidiEvent event;
        event.block = (int) block;
        event.offset = (int) offset;

        for (size_t k = 2; k < items.size(); ++k)
        {
            long byte = 0;

            if (! parseWhole (items[k], 16, 0, 255, byte))
                return fail ("MIDI bytes are hexadecimal, 00 to ff");

            event.bytes.push_back ((unsigned char) byte);
        }

        events.push_back (std::move (event));
    }

    // Once here, so that each block finds its events without scanning the others.
    std::stable_sort (events.begin() + (std::ptrdiff_t) first, events.end(), [] (const auto& a, const auto& b)
                      { return a.block != b.block ? a.block < b.block : a.offset < b.offset; });
    return true;
}

std::pair<std::vector<ScheduledMidiEvent>::const_iterator, std::vector<ScheduledMidiEvent>::const_iterator>
    MidiPlayer::eventsOfBlock (const std::vector<ScheduledMidiEvent>& events, int block)
{
    // With events in blocks 0, 2, 2 and 5, block 2 yields the middle two. Block 3 yields two
    // iterators at the last event, an empty range.
    const auto from = std::lower_bound (events.begin(), events.end(), block, [] (const auto& e, int b) { return e.block < b; });
    const auto to = std::upper_bound (from, events.end(), block, [] (int b, const auto& e) { return b < e.block; });
    return { from, to };
}

} // namespace lumetra
