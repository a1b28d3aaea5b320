#pragma once

// One processor per fuzzing process, made on first use on the calling thread,
// which becomes JUCE's message thread. Its settings live in a fresh HOME of its
// own, so no input ever touches a real settings folder.

#include "processor/KestroTestAudioProcessor.h"

#include <cstdlib>
#include <string>

namespace fuzzsupport
{
/** The fresh HOME (made and set on first use, removed when the process exits). */
inline const char* fuzzHome()
{
    static char path[] = "/tmp/lumetra-fuzz-XXXXXX"; // plain storage: still there for the exit handler

    static const bool made = []
    {
        if (mkdtemp (path) == nullptr)
            std::abort();

        setenv ("HOME", path, 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
        std::atexit ([] { juce::File (path).deleteRecursively(); });
        return true;
    }();

    (void) made;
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
