// Feeds arbitrary bytes as MIDI through processBlock of a processor on the
// built-in patch. The input is a list of events: a sample offset byte, a length
// byte and that many message bytes (cut short at the end of the input). Any crash,
// hang or sanitizer report is a bug.

#include "FuzzProcessor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The processor is built before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::processor();
    return 0;
}

namespace
{
// Shorter than the 64 samples the processor is prepared for, as hosts often send:
// every event still lands inside its block and takes the same paths, while the
// patch's render loops, the same for every input, run a quarter as long.
constexpr int blockSize = 16;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();
    static juce::AudioBuffer<float> buffer (2, blockSize);
    static juce::MidiBuffer midi;

    midi.clear();
    size_t k = 0;

    while (k + 2 <= size)
    {
        const int offset = data[k] % blockSize;
        const size_t length = std::min<size_t> (data[k + 1], size - k - 2);
        k += 2;

        if (length > 0)
            midi.addEvent (data + k, (int) length, offset);

        k += length;
    }

    processor.processBlock (buffer, midi);

    // A second block without events lets notes and controllers play out.
    midi.clear();
    processor.processBlock (buffer, midi);
    processor.runMessageThreadWork();
    return 0;
}
