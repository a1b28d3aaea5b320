#pragma once

#include "PatchRunner.h"
#include "PresetSteps.h"
#include "TimedActions.h"

#include <string>
#include <vector>

namespace lumetra
{

/** What patchrun's command line asks for. */
struct RunSettings
{
    PatchRunner::Options render;
    std::string patchFile;
    std::string midiFile;
    /** The built-in patch in place of a patch file. */
    bool builtIn = false;
    /** Build the processor as the standalone application, not as a plug-in. */
    bool standalone = false;
    /** Skip loading the default preset (the factory preset whose "alpha" is 1). */
    bool noPreset = false;
    bool printParameters = false;
    bool printVariables = false;
    bool printWiring = false;
    bool dumpText = false;
    bool printVectorLevel = false;
    /** Steps on the processor's preset store, in command-line order, before block 0. */
    PresetSteps presetSteps;
    /** Where to write a picture of the patch's views; empty for none. */
    std::string snapshotFile;
    std::vector<std::string> traceKeys;
    /** Attribute keys whose holders --attrs prints after the run; empty for none. */
    std::vector<std::string> attributeKeys;
    /** Timed options in command-line order. */
    std::vector<TimedAction> timed;
    /** Whether an option needs the audio processor rather than the bare controller. */
    bool needsProcessor = false;
};

/** One command-line option: its name, the name of its value (nullptr for a flag),
    one line of help, and what it does to the settings; apply returns false with a
    one-line message when the value is bad. */
struct CommandLineOption
{
    const char* name;
    const char* valueName;
    const char* help;
    bool (*apply) (RunSettings& settings, const std::string& value, std::string& error);
};

/** Every option patchrun knows, in the order the usage lists them. */
const std::vector<CommandLineOption>& commandLineOptions();

/** Reads the arguments (after the program name). False with a one-line message for
    an unknown or incomplete option, a bad value, a second patch file, no patch at
    all, or a timed option later than the end of the run. */
bool parseCommandLine (const std::vector<std::string>& arguments, RunSettings& settings, std::string& error);

/** The one-line usage summary. */
std::string usageLine();

} // namespace lumetra
