// patchrun: loads a patch text through the same path as the built-in patch,
// runs its load pass, renders blocks from its sink and writes them to a WAV file.
//
//   patchrun [options] PATCHFILE
//   patchrun [options] --builtin
//
// With --midi, --builtin or any option that acts on the audio processor (--set,
// --var, --params, --vars, --wiring, --attrs, --no-preset, --standalone) the processor is built instead, on the
// patch file or on the built-in patch, and every block goes through its processBlock;
// timed options run before their block, then the message thread's due work is
// delivered. The processor is built as a plug-in unless --standalone asks for the
// standalone application's. The peak of each channel is printed at the end, then what was asked.
// --dump-text writes the built-in patch text and does nothing else, --vector-level
// the level of the vector paths (engine/VectorPaths.h) the loops take; --help
// prints the usage and the options on standard output and exits with status 0. --snapshot
// OUT.png builds the views of the patch's objects whose "ui" is non-zero after
// the load, renders, and writes a picture of them (patch files, without the processor).
//
// The processor has the product's preset store. The preset steps (--factory,
// --rescan, --list-presets, --remove-preset, --delete-collection, --meta,
// --overwrite, --save-preset, --load-preset, --assign-slot; PresetSteps.h) run on
// it in command-line order, together with each --set and --var without @BLOCK, before block 0
// and imply the processor. Every change of the current preset prints
// "patchChanged<TAB>PATH".
//
// The log goes to standard output as the program writes it. Exit status 0 on
// success, 2 with one line on standard error for bad arguments, an unknown
// parameter name or an unreadable file, 1 when a preset step failed, the patch
// did not load completely (memory ran out, too many objects or nested too deep;
// after the whole run, with one line on standard error), the WAV file could not be
// written, any file the processor writes (presets, the library cache, settings)
// could not, or memory ran out during the run itself (one line on standard error).

#include "CommandLine.h"
#include "MidiPlayer.h"
#include "PatchRunner.h"
#include "PatchSnapshot.h"
#include "ProcessorSession.h"
#include "Tracer.h"
#include "Reports.h"

#include "engine/KV_DurableWriter.h"
#include "engine/VectorPaths.h"
#include "patch/InstrumentPatch.h"
#include "presets/Lumetra_PatchManager.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>

namespace
{
int usage (const std::string& problem)
{
    std::fprintf (stderr, "patchrun: %s; %s\n", problem.c_str(), lumetra::usageLine().c_str());
    return 2;
}

/** --help: the usage line and one line per option, on standard output. */
int help()
{
    std::printf ("%s\n", lumetra::usageLine().c_str());
    for (const auto& option : lumetra::commandLineOptions())
    {
        const std::string name = std::string (option.name) + (option.valueName != nullptr ? std::string (" ") + option.valueName : "");
        std::printf ("  %-28s %s\n", name.c_str(), option.help);
    }
    return std::fflush (stdout) == 0 ? 0 : 1;
}

/** The largest magnitude of the samples seen so far on each side (NaN is passed over).
    Eight maxima run side by side: a single one waits on itself at every sample. */
class Peaks
{
public:
    void take (const float* left, const float* right, int n) noexcept
    {
        takeSide (left, n, lefts);
        takeSide (right, n, rights);
    }

    void print() const
    {
        std::printf ("patchrun: peak left %.6f right %.6f\n", (double) largest (lefts), (double) largest (rights));
        std::fflush (stdout);
    }

private:
    static constexpr int ways = 8;
    float lefts[ways] {}, rights[ways] {};

    static void takeSide (const float* x, int n, float (&peaks)[ways]) noexcept
    {
        float p[ways];
        std::copy (std::begin (peaks), std::end (peaks), p);
        int i = 0;

        for (; i + ways <= n; i += ways)
            for (int k = 0; k < ways; ++k)
                p[k] = std::max (p[k], std::abs (x[i + k]));

        for (; i < n; ++i)
            p[0] = std::max (p[0], std::abs (x[i]));

        std::copy (std::begin (p), std::end (p), peaks);
    }

    static float largest (const float (&peaks)[ways]) noexcept
    {
        float peak = 0.0f;

        for (float p : peaks)
            peak = std::max (peak, p);

        return peak;
    }
};

void printPeaks (const std::vector<float>& left, const std::vector<float>& right)
{
    Peaks peaks;
    peaks.take (left.data(), right.data(), (int) std::min (left.size(), right.size()));
    peaks.print();
}

int writeWav (const lumetra::RunSettings& settings, const std::vector<float>& left, const std::vector<float>& right)
{
    const auto& file = settings.render.wavFile;

    if (! file.empty() && ! lumetra::PatchRunner::writeStereoWav (file, settings.render.sampleRate, left, right))
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", file.c_str());
        return 1;
    }

    return 0;
}

/** True, with one line on standard error, when the controller's last load did not
    build the whole patch (the log says why). */
bool loadFailed (const SimpleObjectController& controller)
{
    if (! controller.lastLoadFailed())
        return false;

    std::fprintf (stderr, "patchrun: the patch did not load completely\n");
    return true;
}

/** The product's store without the default preset's load (--no-preset). */
class StoreWithoutDefault final : public Lumetra_PatchManager
{
public:
    using Lumetra_PatchManager::Lumetra_PatchManager;
    void loadDefaultPatch() override {}
};

/** Prints "patchChanged<TAB>PATH" for every change of the current preset. */
class ChangePrinter final : public kelvane::zbr::PatchManager::Listener
{
public:
    void patchChanged (kelvane::zbr::PatchManager* store) override
    {
        std::printf ("patchChanged\t%s\n", store->currentPatchPath.toRawUTF8());
        std::fflush (stdout);
    }
};

/** The product's preset store, as the application makes it; with --factory, on that folder. */
KestroTestAudioProcessor::PatchManagerFactory makePresetStore (const lumetra::RunSettings& settings)
{
    const auto folder = settings.presetSteps.factoryFolder();
    const auto factory = folder.empty() ? Paths::getPathToPresetsFolder() : juce::File (folder);

    if (! settings.noPreset)
        return lumetra::makePatchManager (factory);

    return [factory] (juce::AudioProcessorValueTreeState& treeState, const juce::File& browserStateFile)
    {
        return std::unique_ptr<kelvane::zbr::PatchManager> (std::make_unique<StoreWithoutDefault> (treeState, browserStateFile, factory));
    };
}

/** Runs the preset steps before block 0; false when one failed. */
bool runPresetSteps (const lumetra::PresetSteps& steps, KestroTestAudioProcessor& processor)
{
    auto* store = processor.getPatchManager();
    return steps.empty() || (store != nullptr && steps.run (*store, stdout, stderr));
}

int runWithProcessor (const lumetra::RunSettings& settings, std::vector<std::string> patchLines)
{
    std::vector<lumetra::ScheduledMidiEvent> events;

    if (! settings.midiFile.empty())
    {
        std::vector<std::string> eventLines;

        if (! lumetra::PatchRunner::readLines (settings.midiFile, eventLines))
        {
            std::fprintf (stderr, "patchrun: cannot read MIDI file %s\n", settings.midiFile.c_str());
            return 2;
        }

        std::string error;

        if (! lumetra::MidiPlayer::parseEvents (eventLines, settings.render.blockSize, events, error))
        {
            std::fprintf (stderr, "patchrun: %s: %s\n", settings.midiFile.c_str(), error.c_str());
            return 2;
        }
    }

    // The processor needs JUCE's message thread: this one.
    const juce::ScopedJuceInitialiser_GUI juce;

    KestroTestAudioProcessor::Options processorOptions;

    if (! settings.builtIn)
        processorOptions.patchLines = std::move (patchLines);

    processorOptions.standalone = settings.standalone;
    processorOptions.makePatchManager = makePresetStore (settings);

    int traceBlock = -1;
    std::unique_ptr<lumetra::NotificationTracer> tracer;

    if (! settings.traceKeys.empty())
    {
        tracer = std::make_unique<lumetra::NotificationTracer> (settings.traceKeys, traceBlock, stdout);
        processorOptions.beforeLoad = [&tracer] (SimpleObjectController& controller)
        {
            tracer->setController (&controller);
            controller.setNotificationTap (tracer.get());
        };
    }

    // The render goes block by block into the WAV file: nothing of the run is kept.
    const auto& file = settings.render.wavFile;
    lumetra::StereoWavFile wav;
    bool wavOpen = false, wavFailed = false;
    Peaks peaks;

    lumetra::ProcessorSession::Options sessionOptions;
    sessionOptions.blocks = settings.render.blocks;
    sessionOptions.blockSize = settings.render.blockSize;
    sessionOptions.sampleRate = settings.render.sampleRate;
    sessionOptions.currentBlock = &traceBlock;
    sessionOptions.onBlock = [&] (const float* left, const float* right, int n)
    {
        peaks.take (left, right, n);

        if (wavOpen && ! wavFailed)
            wavFailed = ! wav.write (left, right, n);
    };
    // The tracer outlives the session: once the session and its controller are gone,
    // it must not reach back into them from its own destructor.
    const juce::ScopeGuard forgetController { [&tracer]
    {
        if (tracer != nullptr)
            tracer->setController (nullptr);
    } };

    lumetra::ProcessorSession session (std::move (processorOptions), sessionOptions);
    auto& processor = session.getProcessor();

    // Names come from the patch: checked once it is loaded, before anything runs.
    for (const auto& actions : { settings.presetSteps.actions(), settings.timed })
    {
        if (const auto problem = session.checkActions (actions); ! problem.empty())
        {
            std::fprintf (stderr, "patchrun: %s\n", problem.c_str());
            return 2;
        }
    }

    // A file that cannot be written still lets the run play and report; it fails at the end.
    if (! file.empty())
    {
        wavOpen = wav.open (file, settings.render.sampleRate);
        wavFailed = ! wavOpen;
    }

    ChangePrinter changePrinter;

    if (auto* store = processor.getPatchManager())
        store->addListener (&changePrinter);

    const bool stepsOk = runPresetSteps (settings.presetSteps, processor);
    session.play (settings.timed, events);
    peaks.print();

    if (auto* store = processor.getPatchManager())
        store->removeListener (&changePrinter);

    if (settings.printParameters)
        lumetra::Reports::printParameters (processor, stdout);

    if (settings.printVariables)
        lumetra::Reports::printVariables (processor.getController(), stdout);

    if (settings.printWiring)
        lumetra::Reports::printWiring (processor.getController(), stdout);

    if (! settings.attributeKeys.empty())
    {
        // Attributes that the message thread writes (a value, a bound view's state) first.
        session.deliverMessageThreadWork();
        lumetra::Reports::printAttributes (processor.getController(), settings.attributeKeys, stdout);
    }

    std::fflush (stdout);

    if (wavOpen && ! wav.close())
        wavFailed = true;

    if (wavFailed)
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", file.c_str());
        return 1;
    }

    if (loadFailed (processor.getController()))
        return 1;

    return stepsOk ? 0 : 1;
}
/** The bare controller's run with the patch's views built after the load and
    painted after the blocks. */
int runWithSnapshot (const lumetra::RunSettings& settings, const std::vector<std::string>& lines)
{
    // Views are components: they need JUCE's message thread, this one.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::string error;

    lumetra::PatchRunner runner (settings.render);
    runner.load (lines);
    lumetra::PatchSnapshot snapshot (runner.controller());

    if (! snapshot.hasCanvas (error))
    {
        std::fprintf (stderr, "patchrun: %s\n", error.c_str());
        return 2;
    }

    runner.render();
    printPeaks (runner.left(), runner.right());

    if (! snapshot.write (settings.snapshotFile, error))
    {
        std::fprintf (stderr, "patchrun: %s\n", error.c_str());
        return 2;
    }

    const int written = writeWav (settings, runner.left(), runner.right());
    return loadFailed (runner.controller()) ? 1 : written;
}

int run (const lumetra::RunSettings& settings)
{
    if (settings.printVectorLevel)
        return std::printf ("%s\n", lumetra::vectorPaths::name (lumetra::vectorPaths::current())) > 0 && std::fflush (stdout) == 0 ? 0 : 1;

    if (settings.dumpText)
    {
        const auto text = lumetra::builtInPatchText();
        const bool written = std::fwrite (text.data(), 1, text.size(), stdout) == text.size() && std::fflush (stdout) == 0;
        return written ? 0 : 1;
    }

    std::vector<std::string> lines;

    if (! settings.builtIn && ! lumetra::PatchRunner::readLines (settings.patchFile, lines))
    {
        std::fprintf (stderr, "patchrun: cannot read patch file %s\n", settings.patchFile.c_str());
        return 2;
    }

    if (settings.needsProcessor)
    {
        // The processor writes its settings files as it ends, after the run's own report.
        const auto status = runWithProcessor (settings, std::move (lines));

        if (const auto failed = KV_DurableWriter::getNumFailures(); failed > 0 && status == 0)
        {
            std::fprintf (stderr, "patchrun: %d file write%s failed (the log names the files)\n", failed, failed == 1 ? "" : "s");
            return 1;
        }

        return status;
    }

    if (! settings.snapshotFile.empty())
        return runWithSnapshot (settings, lines);

    // Rendered block by block into the WAV file: nothing of the run is kept.
    lumetra::PatchRunner runner (settings.render);
    runner.load (lines);
    const auto& file = settings.render.wavFile;
    lumetra::StereoWavFile wav;

    if (! file.empty() && ! wav.open (file, settings.render.sampleRate))
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", file.c_str());
        return 1;
    }

    Peaks peaks;
    const bool written = runner.renderEach ([&] (const float* left, const float* right, int n)
    {
        peaks.take (left, right, n);
        return file.empty() || wav.write (left, right, n);
    });

    peaks.print();

    if (! written || (! file.empty() && ! wav.close()))
    {
        std::fprintf (stderr, "patchrun: cannot write %s\n", file.c_str());
        return 1;
    }

    return loadFailed (runner.controller()) ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    lumetra::RunSettings settings;
    std::string error;

    if (std::any_of (argv + 1, argv + argc, [] (const char* arg) { return std::string (arg) == "--help"; }))
        return help();

    if (! lumetra::parseCommandLine (std::vector<std::string> (argv + 1, argv + argc), settings, error))
        return usage (error);

    // What the patch leaves of memory may not be enough for the run itself: that ends
    // it with one line, never with an abort.
    try
    {
        return run (settings);
    }
    catch (const std::bad_alloc&)
    {
    }
    catch (const std::length_error&)
    {
    }

    std::fprintf (stderr, "patchrun: not enough memory to run %s\n",
                  settings.builtIn ? "the built-in patch" : settings.patchFile.c_str());
    return 1;
}
