#pragma once

#include "engine/SimpleObjectController.h"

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

    /** Renders options.blocks blocks, or nothing when the patch has no sink. */
    void render();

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
    std::unique_ptr<SimpleObjectController> ctrl;
    std::vector<float> leftChannel, rightChannel;
};

} // namespace lumetra
