#include "MidiPlayer.h"

#include <cstdlib>
#include <sstream>

namespace lumetra
{

namespace
{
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
    for (size_t n = 0; n < lines.size(); ++n)
    {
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

        if (! parseWhole (items[1], 10, 0, blockSize - 1, offset))
            return fail ("sample offset must lie inside the block");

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

    return true;
}

} // namespace lumetra
