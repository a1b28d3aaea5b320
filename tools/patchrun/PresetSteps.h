#pragma once

#include "TimedActions.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kelvane::zbr { class PatchManager; }

namespace lumetra
{

/** patchrun's preset-store steps, run in command-line order on the processor's
    store before the first block:

      --factory DIR            DIR becomes the factory folder (folder 0)
      --rescan                 rebuilds the library from the preset folders
      --list-presets           "preset PATH NAME COLLECTION", then "invalid PATH"
                               and "duplicate PATH" of the last rescan, tab-separated
      --remove-preset PATH     trashes that preset's file and drops its node (a
                               factory preset is kept, and the step fails)
      --delete-collection NAME trashes every preset of the collection
      --meta KEY=VALUE         a metadata property for the next --save-preset
      --overwrite              the next --save-preset overwrites
      --save-preset NAME       saves the current sound as NAME in the user folder
      --load-preset PATH       loads a preset file
      --assign-slot N=PATH     assigns the preset to program-change slot N (1 to 128)
      --export-collection NAME=FILE  writes the collection file of the library's
                               presets of collection NAME whose files exist
      --import-collection FILE imports a collection file into the user folder; prints
                               "import RESULT IMPORTED INVALID DUPLICATES", tab-
                               separated, then the report's title and text; a
                               refusal, a preset not written or presets left out
                               for want of a free file name fail the step
      --set NAME=VALUE         (without @BLOCK) sets a parameter, in its place among the steps

    The removals and saves rewrite the library cache. */
class PresetSteps
{
public:
    /** Appends a step: the option's name and its value (empty for a flag). */
    void add (const std::string& option, const std::string& value) { steps.push_back ({ option, value, {} }); }

    /** Appends an untimed --set or --var, run in its place among the steps. */
    void addAction (TimedAction action) { steps.push_back ({ "--set", action.text, std::move (action) }); }

    /** The --set actions among the steps, for checking their names. */
    std::vector<TimedAction> actions() const;

    bool empty() const noexcept { return steps.empty(); }

    /** The factory folder of the last --factory, or empty. */
    std::string factoryFolder() const;

    /** Runs every step, even after one failed; listings go to out, one line per
        failure to err. False when any step failed. Message thread. */
    bool run (kelvane::zbr::PatchManager& store, std::FILE* out, std::FILE* err) const;

private:
    struct Step
    {
        std::string option, value;
        TimedAction action;
    };

    std::vector<Step> steps;
};

} // namespace lumetra
