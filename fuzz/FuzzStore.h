#pragma once

// One processor with the product's preset store per fuzzing process, for the targets
// that feed the store's own files. The factory folder lies at a fixed place and
// holds a few presets, so that seeds can name real preset files; the user's folders
// and the settings live in the process's fresh HOME (see FuzzProcessor.h).

#include "FuzzFiles.h"
#include "FuzzProcessor.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"

#include <cstdlib>

namespace fuzzsupport
{
/** The factory folder of the fuzzing store: "Alpha.xml" (the default preset),
    "Beta.xml" and "Gamma.xml" in the collection "Seeds". */
inline juce::File storeFactoryFolder()
{
    return juce::File ("/tmp/lumetra-fuzz-presets/Factory");
}

inline void writePresetIfMissing (const juce::File& file, const juce::String& name, bool alpha)
{
    if (file.existsAsFile())
        return;

    const juce::String text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<patch>\n  <metadata name=\"" + name
        + "\" author=\"\" collection=\"Seeds\" notes=\"\" category=\"\" types=\"Pad,\" timbres=\"Warm,\""
          " favourite=\"0\" instrument=\"Lumetra FM\"" + (alpha ? juce::String (" alpha=\"1\"") : juce::String())
        + "/>\n  <parameter_data data=\"\"/>\n</patch>\n";

    // Written aside and renamed into place: processes fuzzing side by side share the folder.
    const juce::TemporaryFile temporary (file);

    if (! temporary.getFile().replaceWithText (text) || ! temporary.overwriteTargetFileWithTemporary())
        std::abort();
}

/** Drops the product's log lines for the rest of the process. Nearly every input is
    a damaged file, which the reader reports in the log: written out, that is a line
    and a write to the fuzzer's log per input (gigabytes in an hour's run). */
inline void quietLog()
{
    struct QuietLogger final : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    static QuietLogger quiet;
    juce::Logger::setCurrentLogger (&quiet);
}

/** The shared processor with its store, prepared for 64-sample blocks; the library
    was scanned from the factory folder at construction. */
inline KestroTestAudioProcessor& processorWithStore()
{
    static KestroTestAudioProcessor* shared = []
    {
        fuzzHome();
        static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI(); // kept for the whole process
        (void) juceRunning;

        const auto factory = storeFactoryFolder();

        if (! factory.createDirectory().wasOk())
            std::abort();

        writePresetIfMissing (factory.getChildFile ("Alpha.xml"), "Alpha", true);
        writePresetIfMissing (factory.getChildFile ("Beta.xml"), "Beta", false);
        writePresetIfMissing (factory.getChildFile ("Gamma.xml"), "Gamma", false);

        KestroTestAudioProcessor::Options options;
        options.standalone = false;
        options.makePatchManager = lumetra::makePatchManager (factory);
        auto* made = new KestroTestAudioProcessor (std::move (options)); // kept: teardown is not what is fuzzed
        made->setPlayConfigDetails (0, 2, 44100.0, 64);
        made->prepareToPlay (44100.0, 64);

        if (made->getPatchManager() == nullptr)
            std::abort();

        return made;
    }();

    return *shared;
}

} // namespace fuzzsupport
