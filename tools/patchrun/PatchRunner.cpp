#include "PatchRunner.h"

#include "engine/SimpleAsyncRequest.h"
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

    // Before the load: a patch that takes all memory still renders (and says so).
    const auto n = (size_t) std::clamp (options.blockSize, 1, kMaxBlockSize);
    blockLeft.resize (n);
    blockRight.resize (n);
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

    // What the load pass asked of the message thread (a word drawn at load) arrives
    // before the first block.
    SimpleAsyncRequest::runPending();
}

void PatchRunner::render()
{
    const auto total = (size_t) options.blocks * (size_t) std::clamp (options.blockSize, 1, kMaxBlockSize);
    leftChannel.reserve (leftChannel.size() + total);
    rightChannel.reserve (rightChannel.size() + total);

    renderEach ([this] (const float* left, const float* right, int n)
    {
        leftChannel.insert (leftChannel.end(), left, left + n);
        rightChannel.insert (rightChannel.end(), right, right + n);
        return true;
    });
}

bool PatchRunner::renderEach (const BlockReceiver& receive)
{
    const int n = std::clamp (options.blockSize, 1, kMaxBlockSize);

    for (int b = 0; b < options.blocks; ++b)
    {
        // The sink writes into the block; silence while loading.
        std::fill (blockLeft.begin(), blockLeft.end(), 0.0f);
        std::fill (blockRight.begin(), blockRight.end(), 0.0f);
        float* outputs[] = { blockLeft.data(), blockRight.data() };

        {
            const juce::ScopedNoDenormals noDenormals;
            ctrl->process (n, outputs, 2);
        }

        ctrl->runMessageThreadWork();

        if (! receive (blockLeft.data(), blockRight.data(), n))
            return false;
    }

    return true;
}

StereoWavFile::~StereoWavFile() = default;

bool StereoWavFile::open (const std::string& file, double sampleRate)
{
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (file));
    target.deleteFile();
    auto stream = target.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns the stream now
    return true;
}

bool StereoWavFile::write (const float* left, const float* right, int n)
{
    const float* channels[] = { left, right };
    return writer != nullptr && writer->writeFromFloatArrays (channels, 2, n);
}

bool StereoWavFile::close()
{
    if (writer == nullptr)
        return false;

    // The writer puts the final sizes in the header as it goes.
    writer.reset();
    return true;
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
