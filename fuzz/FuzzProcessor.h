#pragma once

// One processor per fuzzing process, made on first use on the calling thread,
// which becomes JUCE's message thread. Its settings live in a fresh HOME of its
// own, so no input ever touches a real settings folder.

#include "processor/KestroTestAudioProcessor.h"

#include <cstdlib>
#include <string>

namespace fuzzsupport
{
/** The fresh HOME (made and set on first use, removed when the process exits).
    In memory where the system has one: the settings writers sync each file they
    write, which on a disk costs more than all the rest an input does. */
inline const char* fuzzHome()
{
    // Plain storage: still there for the exit handler.
    static char inMemory[] = "/dev/shm/lumetra-fuzz-XXXXXX";
    static char onDisk[] = "/tmp/lumetra-fuzz-XXXXXX";

    static const char* path = []
    {
        const char* made = mkdtemp (inMemory);

        if (made == nullptr)
            made = mkdtemp (onDisk);

        if (made == nullptr)
            std::abort();

        setenv ("HOME", made, 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        std::atexit ([] { juce::File (path).deleteRecursively(); });
        return made;
    }();

    return path;
}

/** The shared processor, on the built-in patch, prepared for 64-sample blocks. */
inline KestroTestAudioProcessor& processor()
{
    static KestroTestAudioProcessor* shared = []
    {
        fuzzHome();
        static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI(); // kept for the whole process
        (void) juceRunning;
        KestroTestAudioProcessor::Options options;
        options.standalone = false;
        auto* made = new KestroTestAudioProcessor (std::move (options)); // kept: teardown is not what is fuzzed
        made->setPlayConfigDetails (0, 2, 44100.0, 64);
        made->prepareToPlay (44100.0, 64);
        return made;
    }();

    return *shared;
}
} // namespace fuzzsupport
