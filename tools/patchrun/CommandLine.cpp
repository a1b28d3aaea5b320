/*
 * Turns patchrun's arguments into a RunSettings. One table holds the name, value name, help text
 * and apply function of the options, and both the parser and the usage line walk it, so a new
 * entry reaches both. parseCommandLine looks an argument up and hands its value to apply, which
 * writes into the settings or reports a message. Options that need the audio processor raise
 * needsProcessor on the way. Checks that involve several options wait until the arguments are all
 * read, so they do not depend on the order of the command line.
 */
#include "CommandLine.h"

#include <cstdlib>

namespace lumetra
{

namespace
{
// Accepts text only when strtod consumes it whole and the value lies in low to high, both ends
// included; otherwise out stays untouched. With 1 to 4096, "512" passes, while "512x" stops at the
// x and is refused.
bool parseNumber (const std::string& text, double low, double high, double& out)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);

    // Empty text leaves end on the terminating zero, just as a full parse does, so it needs its
    // own test. The range is a negated "inside" because comparisons with NaN are false: strtod
    // reads "nan", and v < low || v > high would let it through.
    if (text.empty() || *end != 0 || ! (v >= low && v <= high))
        return false;

    out = v;
    return true;
}

// Returns false so that an apply function can set the message and leave in one return statement.
bool fail (std::string& error, const char* message)
{
    error = message;
    return false;
}

/** For options that only take effect in the audio processor. */
bool viaProcessor (RunSettings& s)
{
    s.needsProcessor = true;
    return true;
}

/** An action given with @BLOCK runs before that block; without it, it takes its
    place among the preset steps. */
bool placeTimedOrStep (RunSettings& s, const std::string& value, TimedAction action)
{
    // Looks at the raw option text, not at the parsed action, whose block does not tell whether it
    // was given or defaulted. "gain=0.5" joins the preset steps; "gain=0.5@8" goes to the timed
    // list, which parseCommandLine checks against the length of the run.
    if (value.find ('@') == std::string::npos)
        s.presetSteps.addAction (std::move (action));
    else
        s.timed.push_back (std::move (action));

    return viaProcessor (s);
}

/** A step on the processor's preset store; the option's own name says which. */
template <const char* name>
bool presetStep (RunSettings& s, const std::string& value, std::string&)
{
    // The name is a template argument because apply is a plain function pointer: an instantiation
    // is a function of its own, with nowhere to keep a captured name.
    s.presetSteps.add (name, value);
    return viaProcessor (s);
}

// Named arrays, since a string literal cannot be a template argument. The table uses the same
// array as the option's name and as presetStep's argument, so the word typed is also the name of
// the recorded step.
constexpr char factoryStep[] = "--factory";
constexpr char rescanStep[] = "--rescan";
constexpr char listStep[] = "--list-presets";
constexpr char removeStep[] = "--remove-preset";
constexpr char deleteCollectionStep[] = "--delete-collection";
constexpr char metaStep[] = "--meta";
constexpr char overwriteStep[] = "--overwrite";
constexpr char saveStep[] = "--save-preset";
constexpr char loadStep[] = "--load-preset";
constexpr char assignStep[] = "--assign-slot";
constexpr char exportCollectionStep[] = "--export-collection";
constexpr char importCollectionStep[] = "--import-collection";
} // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference or pointers to entries. The lambdas must stay free of captures, or they would no
// longer convert to the function pointer in CommandLineOption.
const std::vector<CommandLineOption>& commandLineOptions()
{
    // One line per option; an option that needs the processor says so in its apply.
    static const std::vector<CommandLineOption> options {
        { "--blocks", "N", "render N blocks (default 0)",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              double n = 0;
              // The upper limit of ten million keeps the value well inside int for the cast below.
              if (! parseNumber (v, 0, 1.0e7, n))
                  return fail (e, "--blocks takes a whole number from 0");
              s.render.blocks = (int) n;
              return true;
          } },
        { "--block-size", "B", "samples per block, 1 to 4096 (default 512)",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              double n = 0;
              // A refused value returns before the assignment, so blockSize keeps what it had.
              if (! parseNumber (v, 1, 4096, n))
                  return fail (e, "--block-size takes a number from 1 to 4096");
              s.render.blockSize = (int) n;
              return true;
          } },
        { "--sample-rate", "SR", "sample rate, 1000 to 768000 (default 44100)",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              double n = 0;
              if (! parseNumber (v, 1000, 768000, n))
                  return fail (e, "--sample-rate takes a number from 1000 to 768000");
              s.render.sampleRate = n;
              return true;
          } },
        { "--wav", "OUT.wav", "write what was rendered as a 32-bit float stereo WAV file",
          [] (RunSettings& s, const std::string& v, std::string&) { s.render.wavFile = v; return true; } },
        { "--midi", "EVENTS", "play through the audio processor with the events of EVENTS",
          [] (RunSettings& s, const std::string& v, std::string&) { s.midiFile = v; return viaProcessor (s); } },
        { "--builtin", nullptr, "the built-in patch instead of a patch file, in the audio processor",
          [] (RunSettings& s, const std::string&, std::string&) { s.builtIn = true; return viaProcessor (s); } },
        { "--standalone", nullptr, "build the audio processor as the standalone application does (\"pluginformat\" answers 1)",
          [] (RunSettings& s, const std::string&, std::string&) { s.standalone = true; return viaProcessor (s); } },
        { "--no-preset", nullptr, "do not load the default preset",
          [] (RunSettings& s, const std::string&, std::string&) { s.noPreset = true; return viaProcessor (s); } },
        { "--set", "NAME=VALUE[@BLOCK]", "set a parameter before block BLOCK (default 0), as a host would",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              TimedAction action;
              // The && keeps a value that fails to parse out of both lists: placeTimedOrStep runs
              // only once parseSetOption has accepted it.
              return parseSetOption (v, action, e) && placeTimedOrStep (s, v, std::move (action));
          } },
        { "--var", "NAME=VALUE[@BLOCK]", "set the patch variable NAME to the text VALUE before block BLOCK (default 0)",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              TimedAction action;
              return parseVarOption (v, action, e) && placeTimedOrStep (s, v, std::move (action));
          } },
        { "--notify", "KEY[=TEXT][@BLOCK]", "publish KEY on the patch's bus before block BLOCK (default 0): a number, a text or a bang",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              TimedAction action;

              if (! parseNotifyOption (v, action, e))
                  return false;

              // Unlike --set and --var, a notification without @BLOCK does not become a preset
              // step. It joins the timed list too, so its block is also checked against the run.
              s.timed.push_back (std::move (action));
              return viaProcessor (s);
          } },
        { "--params", nullptr, "print the parameters (with their float bits in hex), host parameters and groups after the run",
          [] (RunSettings& s, const std::string&, std::string&) { s.printParameters = true; return viaProcessor (s); } },
        { "--vars", nullptr, "print the patch variables after the run",
          [] (RunSettings& s, const std::string&, std::string&) { s.printVariables = true; return viaProcessor (s); } },
        { "--wiring", nullptr, "print every connection after the run",
          [] (RunSettings& s, const std::string&, std::string&) { s.printWiring = true; return viaProcessor (s); } },
        { "--attrs", "KEY[,KEY...]", "print each object's attributes of these keys after the run",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              size_t from = 0;

              // Cuts v at the commas. For "a,bc" the first pass finds the comma at 1 and takes
              // "a", then from becomes 2; the second finds no comma, takes the rest, "bc", and
              // leaves the loop.
              for (;;)
              {
                  const auto comma = v.find (',', from);
                  const auto key = v.substr (from, comma == std::string::npos ? std::string::npos : comma - from);

                  // Catches an empty value, a leading or doubled comma, and a trailing one: after
                  // "a," from equals the length, where substr is still valid and gives an empty
                  // key.
                  if (key.empty())
                      return fail (e, "--attrs takes KEY[,KEY...] without empty keys");

                  // Appends, so a repeated --attrs adds its keys to the earlier ones.
                  s.attributeKeys.push_back (key);

                  if (comma == std::string::npos)
                      break;

                  from = comma + 1;
              }

              return viaProcessor (s);
          } },
        { factoryStep, "DIR", "preset step: DIR becomes the factory preset folder", presetStep<factoryStep> },
        { rescanStep, nullptr, "preset step: rebuild the preset library from the preset folders", presetStep<rescanStep> },
        { listStep, nullptr, "preset step: print the library, then the last rescan's invalid and duplicate files", presetStep<listStep> },
        { removeStep, "PATH", "preset step: move the preset's file to the trash and drop it from the library", presetStep<removeStep> },
        { deleteCollectionStep, "NAME", "preset step: the same for every preset of the collection NAME", presetStep<deleteCollectionStep> },
        { metaStep, "KEY=VALUE", "preset step: a metadata property of the next --save-preset", presetStep<metaStep> },
        { overwriteStep, nullptr, "preset step: the next --save-preset overwrites its file", presetStep<overwriteStep> },
        { saveStep, "NAME", "preset step: save the sound as NAME in the user preset folder", presetStep<saveStep> },
        { loadStep, "PATH", "preset step: load the preset file PATH", presetStep<loadStep> },
        { assignStep, "N=PATH", "preset step: assign the preset file PATH to program-change slot N (1 to 128)", presetStep<assignStep> },
        { exportCollectionStep, "NAME=FILE", "preset step: write the collection NAME of the library to the collection file FILE", presetStep<exportCollectionStep> },
        { importCollectionStep, "FILE", "preset step: import the collection file FILE into the user preset folder", presetStep<importCollectionStep> },
        { "--snapshot", "OUT.png", "paint the views of the objects with a non-zero \"ui\" after the run and write a PNG",
          [] (RunSettings& s, const std::string& v, std::string& e)
          {
              // An empty snapshotFile means no snapshot, so an empty name would otherwise drop the
              // option without a word.
              if (v.empty())
                  return fail (e, "--snapshot takes a file name");
              s.snapshotFile = v;
              return true;
          } },
        { "--trace", "KEY", "print every notification under KEY as it happens (repeatable)",
          [] (RunSettings& s, const std::string& v, std::string&) { s.traceKeys.push_back (v); return viaProcessor (s); } },
        { "--dump-text", nullptr, "write the built-in patch text and do nothing else",
          [] (RunSettings& s, const std::string&, std::string&) { s.dumpText = true; return true; } },
        { "--vector-level", nullptr, "print the level of the vector paths the signal loops take (at most what the "
                                     "processor has, held lower by LUMETRA_VECTOR_LEVEL) and do nothing else",
          [] (RunSettings& s, const std::string&, std::string&) { s.printVectorLevel = true; return true; } },
    };

    return options;
}

// The first bad argument ends the parse. Settings applied before it stay in place, so after a
// false return the settings may be half filled.
bool parseCommandLine (const std::vector<std::string>& arguments, RunSettings& settings, std::string& error)
{
    const auto& options = commandLineOptions();

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& arg = arguments[i];
        const CommandLineOption* option = nullptr;

        // The match is exact: "--blocks=8" finds no entry and is reported as unknown.
        for (const auto& candidate : options)
            if (arg == candidate.name)
                option = &candidate;

        // An option that takes a value counts as found only if another argument follows; without
        // one it falls through to the next branch, whose message therefore also says "incomplete".
        if (option != nullptr && (option->valueName == nullptr || i + 1 < arguments.size()))
        {
            // Advancing i makes the loop skip the value. The value is taken as it stands, even
            // with a leading dash: "--wav --midi" names the output file "--midi". A flag gets an
            // empty string.
            const std::string value = option->valueName != nullptr ? arguments[++i] : std::string();

            if (! option->apply (settings, value, error))
                return false;
        }
        else if (! arg.empty() && arg[0] == '-' && arg != "-")
        {
            error = "unknown or incomplete option " + arg;
            return false;
        }
        else if (settings.patchFile.empty())
        {
            // A lone "-" also arrives here, as the test above exempts it, and is kept as the patch
            // file name.
            settings.patchFile = arg;
        }
        else
        {
            error = "only one patch file";
            return false;
        }
    }

    // These two modes do nothing else, so they need no patch and skip the checks below. Bad
    // arguments have still been refused by the loop.
    if (settings.dumpText || settings.printVectorLevel)
        return true;

    if (settings.builtIn && ! settings.patchFile.empty())
        return fail (error, "--builtin takes no patch file");

    if (! settings.builtIn && settings.patchFile.empty())
        return fail (error, "no patch file given");

    // needsProcessor stands for the whole group of processor options, --builtin included, so a new
    // one that goes through viaProcessor is refused here without a change.
    if (! settings.snapshotFile.empty() && settings.needsProcessor)
        return fail (error, "--snapshot paints a patch file without the audio processor; drop the processor options");

    for (const auto& action : settings.timed)
    {
        // A block equal to the count passes: with --blocks 4, blocks 0 to 4 are accepted and 5 is
        // refused. That also lets an action at block 0 through when no blocks are rendered, the
        // default.
        if (action.block > settings.render.blocks)
        {
            error = action.text + ": block " + std::to_string (action.block) + " lies after the end of the run (--blocks "
                  + std::to_string (settings.render.blocks) + ")";
            return false;
        }
    }

    return true;
}

std::string usageLine()
{
    // Built from the table, in table order: a valued option gives " [--blocks N]", a flag "
    // [--builtin]".
    std::string line = "usage: patchrun";

    for (const auto& option : commandLineOptions())
        line += std::string (" [") + option.name + (option.valueName != nullptr ? std::string (" ") + option.valueName : std::string()) + "]";

    return line + " [PATCHFILE]";
}

} // namespace lumetra
