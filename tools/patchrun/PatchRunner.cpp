#include "PatchRunner.h"

#include "engine/SimpleObject.h"
#include "objects/ObjectTable.h"
#include "patch/InstrumentPatch.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <fstream>

namespace lumetra
{

PatchRunner::PatchRunner (Options o) : options (std::move (o))
{
    installObjectTable();
    installBuiltInPatch();
    ctrl = std::make_unique<SimpleObjectController>();
    ctrl->prepare (options.sampleRate, options.blockSize);
}

bool PatchRunner::readLines (const std::string& file, std::vector<std::string>& lines)
{
    std::ifstream in (file);

    if (! in)
        return false;

    for (std::string line; std::getline (in, line);)
    {
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        lines.push_back (line);
    }

    return ! in.bad();
}

void PatchRunner::load (const std::vector<std::string>& lines)
{
    ctrl->loadPatchLines (lines);
}

void PatchRunner::render()
{
    const int n = std::clamp (options.blockSize, 1, kMaxBlockSize);
    leftChannel.reserve ((size_t) (options.blocks * n));
    rightChannel.reserve ((size_t) (options.blocks * n));

    for (int b = 0; b < options.blocks; ++b)
    {
        // The sink writes into the block's slice of each channel; silence while loading.
        const auto start = leftChannel.size();
        leftChannel.resize (start + (size_t) n, 0.0f);
        rightChannel.resize (start + (size_t) n, 0.0f);
        float* outputs[] = { leftChannel.data() + start, rightChannel.data() + start };
        ctrl->process (n, outputs, 2);
        ctrl->runMessageThreadWork();
    }
}

bool PatchRunner::writeWav (const std::string& file) const
{
    return writeStereoWav (file, options.sampleRate, leftChannel, rightChannel);
}

bool PatchRunner::writeStereoWav (const std::string& file, double sampleRate, const std::vector<float>& leftChannel,
                                  const std::vector<float>& rightChannel)
{
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (file));
    target.deleteFile();
    auto stream = target.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now

    const float* channels[] = { leftChannel.data(), rightChannel.data() };
    return writer->writeFromFloatArrays (channels, 2, (int) std::min (leftChannel.size(), rightChannel.size()));
}

} // namespace lumetra
