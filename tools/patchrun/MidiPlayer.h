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

/** Plays a patch through the audio processor, as the program would: the processor is
    built on the patch text (in place of the built-in patch) and every block goes
    through processBlock with that block's events. Needs JUCE initialised on this
    thread (the message thread). */
class MidiPlayer
{
public:
    struct Options
    {
        int blocks = 0;
        int blockSize = 512;
        double sampleRate = 44100.0;
    };

    /** Reads "block offset byte..." lines (bytes in hex; blank lines and '#' comments
        skipped). False with a message naming the line when one does not parse. */
    static bool parseEvents (const std::vector<std::string>& lines, int blockSize,
                             std::vector<ScheduledMidiEvent>& events, std::string& error);

    /** Renders options.blocks blocks of the patch with the events delivered. */
    static void render (const std::vector<std::string>& patchLines, const std::vector<ScheduledMidiEvent>& events,
                        const Options& options, std::vector<float>& left, std::vector<float>& right);
};

} // namespace lumetra
