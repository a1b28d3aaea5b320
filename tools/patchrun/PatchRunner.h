#pragma once

#include "engine/KV_DurableWriter.h"
#include "engine/SimpleObjectController.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumetra
{

/** Loads a patch text the way the program loads its built-in patch and pulls
    blocks from its sink ("dac~"), collecting the sink's two signal inputs as the
    left and right channels. Used by the patchrun tool, its tests and benchmarks. */
class PatchRunner
{
public:
    struct Options
    {
        int blocks = 0;
        int blockSize = 512;
        double sampleRate = 44100.0;
        std::string wavFile;
    };

    explicit PatchRunner (Options options);

    /** Reads a text file into lines (line ends stripped). False when it cannot be read. */
    static bool readLines (const std::string& file, std::vector<std::string>& lines);

    void load (const std::vector<std::string>& lines);

    /** Renders options.blocks blocks and keeps them (left(), right()). */
    void render();

    /** Receives each rendered block; returning false ends the run. */
    using BlockReceiver = std::function<bool (const float* left, const float* right, int n)>;

    /** Renders options.blocks blocks into one block of memory, handing each block to
        receive and keeping nothing; false when receive ended the run. Flush-to-zero and
        denormals-are-zero are on while it renders, as in the audio processor. */
    bool renderEach (const BlockReceiver& receive);

    /** Writes what was rendered as a 32-bit float stereo WAV file. */
    bool writeWav (const std::string& file) const;

    /** Writes two equally long channels as a 32-bit float stereo WAV file. */
    static bool writeStereoWav (const std::string& file, double sampleRate, const std::vector<float>& left,
                                const std::vector<float>& right);

    SimpleObjectController& controller() { return *ctrl; }
    const std::vector<float>& left() const { return leftChannel; }
    const std::vector<float>& right() const { return rightChannel; }

private:
    Options options;
    std::vector<float> blockLeft, blockRight;
    std::unique_ptr<SimpleObjectController> ctrl;
    std::vector<float> leftChannel, rightChannel;
};

/** A 32-bit float stereo WAV file written block by block through the durable
    writer: the blocks go to a temporary beside the file as they come (a long
    render is never held in memory), and only a file written whole replaces what
    was there. A full disk, a failed write or a run that ends before close leaves
    the old file as it was. */
class StereoWavFile
{
public:
    StereoWavFile();
    ~StereoWavFile();
    StereoWavFile (const StereoWavFile&) = delete;
    StereoWavFile& operator= (const StereoWavFile&) = delete;

    /** Starts the file (nothing at it changes yet); false when it cannot be written. */
    bool open (const std::string& file, double sampleRate);
    /** Appends n frames; false when the file is not open or a write failed. */
    bool write (const float* left, const float* right, int n);
    /** Completes the header and puts the file in place; false when anything failed,
        the old file then left as it was. */
    bool close();

private:
    std::unique_ptr<KV_DurableWriter::Stream> stream;
    std::unique_ptr<juce::AudioFormatWriter> writer; // writes into stream: goes first
};

} // namespace lumetra
