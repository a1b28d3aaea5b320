// patchrun: loads a patch text through the same path as the built-in patch,
// runs its load pass, renders blocks from its sink and writes them to a WAV file.
//
//   patchrun [--blocks N] [--block-size B] [--sample-rate SR] [--wav OUT.wav] [--midi EVENTS] PATCHFILE
//
// With --midi the audio processor is built on the patch instead and every block
// goes through its processBlock, with the events of EVENTS ("block offset bytes...",
// bytes in hex, one event a line); the peak of each channel is printed at the end.
//
// The log goes to standard output as the program writes it. Exit status 0 on
// success, 2 with one line on standard error for bad arguments or an unreadable file.

#include "MidiPlayer.h"
#include "PatchRunner.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
int usage (const char* problem)
{
    std::fprintf (stderr, "patchrun: %s\nusage: patchrun [--blocks N] [--block-size B] [--sample-rate SR] [--wav OUT.wav] [--midi EVENTS] PATCHFILE\n",
                  problem);
    return 2;
}

bool parseNumber (const char* text, double low, double high, double& out)
{
    char* end = nullptr;
    const double v = std::strtod (text, &end);

    if (end == text || *end != 0 || ! (v >= low && v <= high))
        return false;

    out = v;
    return true;
}
float peakOf (const std::vector<float>& samples)
{
    float peak = 0.0f;

    for (float x : samples)
        peak = std::max (peak, std::abs (x));

    return peak;
}

int playWithMidi (const lumetra::PatchRunner::Options& options, const std::vector<std::string>& patchLines, const std::string& midiFile)
{
    std::vector<std::string> eventLines;

    if (! lumetra::PatchRunner::readLines (midiFile, eventLines))
    {
        std::fprintf (stderr, "patchrun: cannot read MIDI file %s\n", midiFile.c_str());
        return 2;
    }

    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;

    if (! lumetra::MidiPlayer::parseEvents (eventLines, options.blockSize, events, error))
    {
        std::fprintf (stderr, "patchrun: %s: %s\n", midiFile.c_str(), error.c_str());
        return 2;
    }

    // The processor needs JUCE's message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<float> left, right;
    lumetra::MidiPlayer::Options playerOptions;
    playerOptions.blocks = options.blocks;
    playerOptions.blockSize = options.blockSize;
    playerOptions.sampleRate = options.sampleRate;
    lumetra::MidiPlayer::render (patchLines, events, playerOptions, left, right);

    std::printf ("patchrun: peak left %.6f right %.6f\n", (double) peakOf (left), (double) peakOf (right));
    std::fflush (stdout);

    if (! options.wavFile.empty() && ! lumetra::PatchRunner::writeStereoWav (options.wavFile, options.sampleRate, left, right))
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", options.wavFile.c_str());
        return 1;
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    lumetra::PatchRunner::Options options;
    std::string patchFile;
    std::string midiFile;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double v = 0;

        if (arg == "--blocks" && hasValue)
        {
            if (! parseNumber (argv[++i], 0, 1.0e7, v))
                return usage ("--blocks takes a whole number from 0");
            options.blocks = (int) v;
        }
        else if (arg == "--block-size" && hasValue)
        {
            if (! parseNumber (argv[++i], 1, 4096, v))
                return usage ("--block-size takes a number from 1 to 4096");
            options.blockSize = (int) v;
        }
        else if (arg == "--sample-rate" && hasValue)
        {
            if (! parseNumber (argv[++i], 1000, 768000, v))
                return usage ("--sample-rate takes a number from 1000 to 768000");
            options.sampleRate = v;
        }
        else if (arg == "--wav" && hasValue)
        {
            options.wavFile = argv[++i];
        }
        else if (arg == "--midi" && hasValue)
        {
            midiFile = argv[++i];
        }
        else if (! arg.empty() && arg[0] == '-' && arg != "-")
        {
            return usage (("unknown or incomplete option " + arg).c_str());
        }
        else if (patchFile.empty())
        {
            patchFile = arg;
        }
        else
        {
            return usage ("only one patch file");
        }
    }

    if (patchFile.empty())
        return usage ("no patch file given");

    std::vector<std::string> lines;

    if (! lumetra::PatchRunner::readLines (patchFile, lines))
    {
        std::fprintf (stderr, "patchrun: cannot read patch file %s\n", patchFile.c_str());
        return 2;
    }

    if (! midiFile.empty())
        return playWithMidi (options, lines, midiFile);

    lumetra::PatchRunner runner (options);
    runner.load (lines);
    runner.render();
    std::printf ("patchrun: peak left %.6f right %.6f\n", (double) peakOf (runner.left()), (double) peakOf (runner.right()));
    std::fflush (stdout);

    if (! options.wavFile.empty() && ! runner.writeWav (options.wavFile))
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", options.wavFile.c_str());
        return 1;
    }

    return 0;
}
