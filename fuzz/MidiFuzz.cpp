// Feeds arbitrary bytes as MIDI through processBlock of a processor on the
// built-in patch. The input is a list of events: a sample offset byte, a length
// byte and that many message bytes (cut short at the end of the input). Any crash,
// hang or sanitizer report is a bug.
//
// The blocks run on a thread of their own, as a host's audio thread does: on the
// message thread the objects would take each message for a change made in the
// face and queue it for the audio thread, a path no MIDI ever takes. After each
// input the message thread does what its timer does between blocks.

#include "FuzzProcessor.h"

#include "engine/SimpleAsyncRequest.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>

namespace
{
// Shorter than the 64 samples the processor is prepared for, as hosts often send:
// every event still lands inside its block and takes the same paths, while the
// patch's render loops, the same for every input, run a quarter as long.
constexpr int blockSize = 16;

/** The host's audio thread: runs one input's blocks at a time while the fuzzing
    thread waits, so the two never touch the processor at once. */
class AudioThread
{
public:
    AudioThread() : thread ([this] { run(); }) {}

    /** Runs work on the audio thread and returns when it is done. */
    template <typename Work>
    void call (Work&& work)
    {
        std::unique_lock<std::mutex> lock (mutex);
        job = &work;
        runJob = [] (void* w) { (*static_cast<std::remove_reference_t<Work>*> (w))(); };
        changed.notify_one();
        changed.wait (lock, [this] { return job == nullptr; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);

        for (;;)
        {
            changed.wait (lock, [this] { return job != nullptr; });
            runJob (job);
            job = nullptr;
            changed.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable changed;
    void* job = nullptr;
    void (*runJob) (void*) = nullptr;
    std::thread thread;
};
} // namespace

// The processor is made before the first input, so that input's time limit
// covers the input alone.
extern "C" int LLVMFuzzerInitialize (int*, char***);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::processor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzsupport::processor();
    static auto* audioThread = new AudioThread(); // kept: the process ends with it running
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

    // One block: every event lands in it, and it renders what they start. What
    // they leave playing renders in the next input's block, as the processor and
    // its state carry over from one input to the next anyway; a further block of
    // this input's own would only render the same objects again.
    audioThread->call ([&] { processor.processBlock (buffer, midi); });

    // What the message thread's timer runs between blocks, the processor's own
    // poll (parked loads, program changes) among it.
    SimpleAsyncRequest::runPending();
    return 0;
}
