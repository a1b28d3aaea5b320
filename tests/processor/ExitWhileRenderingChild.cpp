// A host whose process exits while its audio thread renders: the instrument's
// processor plays a chord on a thread of its own, and the main thread calls exit()
// with the chord sounding. The last thing exit does, after every static destructor
// of the program and its libraries has run, is to wait until the audio thread has
// rendered three more blocks; then it prints "rendered while exiting" and the
// process ends with 0. A block that reads what exit has destroyed faults (or, under
// AddressSanitizer, is reported) first.
//
//   exit_while_rendering_child

#include "processor/KestroTestAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The processor is never freed (a host that exits does not free it): no leak report.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}

namespace
{
std::atomic<unsigned> blocksRendered { 0 };

void waitForBlocksAfterTheDestructors()
{
    const unsigned start = blocksRendered.load();

    while (blocksRendered.load() < start + 3)
        std::this_thread::yield();

    std::printf ("rendered while exiting\n");
    std::fflush (stdout);
}

// Registered before any static object is built, so it runs after all are destroyed.
__attribute__ ((constructor (101))) void registerTheLastExitStep()
{
    std::atexit (waitForBlocksAfterTheDestructors);
}
} // namespace

int main()
{
    // Neither is ever destroyed: exit() leaves main's frame as it stands.
    juce::ScopedJuceInitialiser_GUI juce;
    auto* processor = new KestroTestAudioProcessor();

    constexpr int blockSize = 256;
    processor->setRateAndBufferSizeDetails (48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);

    std::thread audio ([processor]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (const int note : { 48, 55, 60, 64, 67, 71, 72, 76 })
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        for (;;)
        {
            buffer.clear();
            processor->processBlock (buffer, midi);
            midi.clear();
            blocksRendered.fetch_add (1);
        }
    });
    audio.detach();

    while (blocksRendered.load() < 20)
        std::this_thread::yield();

    std::exit (0);
}
