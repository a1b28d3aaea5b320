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

namespace
{
/** The stream a JUCE writer writes into: the durable writer's, which checks every write. */
class DurableOutput final : public juce::OutputStream
{
public:
    explicit DurableOutput (KV_DurableWriter::Stream& s) : stream (s) {}

    void flush() override {}
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t size) override { return stream.write (data, size); }

private:
    KV_DurableWriter::Stream& stream;
};
} // namespace

StereoWavFile::StereoWavFile() = default;
StereoWavFile::~StereoWavFile() = default;

bool StereoWavFile::open (const std::string& file, double sampleRate)
{
    writer.reset();
    const juce::File target = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (file));
    stream = std::make_unique<KV_DurableWriter::Stream> (target);

    if (! stream->result().ok())
        return false;

    auto output = std::make_unique<DurableOutput> (*stream);
    juce::WavAudioFormat wav;
    writer.reset (wav.createWriterFor (output.get(), sampleRate, 2, 32, {}, 0));

    if (writer == nullptr)
        return false;

    output.release(); // the writer owns it now
    return stream->result().ok();
}

bool StereoWavFile::write (const float* left, const float* right, int n)
{
    const float* channels[] = { left, right };
    return writer != nullptr && writer->writeFromFloatArrays (channels, 2, n) && stream->result().ok();
}

bool StereoWavFile::close()
{
    if (writer == nullptr)
        return false;

    // The writer puts the final sizes in the header as it goes.
    writer.reset();
    auto staged = stream->finish();
    stream.reset();
    return staged.result().ok() && staged.commit().ok();
}

bool PatchRunner::writeWav (const std::string& file) const
{
    return writeStereoWav (file, options.sampleRate, leftChannel, rightChannel);
}

bool PatchRunner::writeStereoWav (const std::string& file, double sampleRate, const std::vector<float>& leftChannel,
                                  const std::vector<float>& rightChannel)
{
    StereoWavFile wav;
    const auto frames = std::min (leftChannel.size(), rightChannel.size());
    bool written = wav.open (file, sampleRate);

    // In pieces a JUCE writer can count (an int of frames at a time).
    for (size_t done = 0; written && done < frames;)
    {
        const auto n = std::min<size_t> (frames - done, 1 << 20);
        written = wav.write (leftChannel.data() + done, rightChannel.data() + done, (int) n);
        done += n;
    }

    // A file not written whole is never put in place: the unclosed one is discarded.
    return written && wav.close();
}

} // namespace lumetra
