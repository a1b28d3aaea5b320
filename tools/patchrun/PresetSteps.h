#pragma once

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
      --remove-preset PATH     trashes that preset's file and drops its node
      --delete-collection NAME trashes every preset of the collection

    The removals rewrite the library cache. */
class PresetSteps
{
public:
    /** Appends a step: the option's name and its value (empty for a flag). */
    void add (const std::string& option, const std::string& value) { steps.push_back ({ option, value }); }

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
    };

    std::vector<Step> steps;
};

} // namespace lumetra
