#pragma once

#include <string>
#include <vector>

/** The factory presets as a table: each row names a sound, tags it for the
    browser's filter columns and lists the parameters that differ from its
    starting point. The row order is the factory order ("alpha" 1, 2, ...); the
    first row, "Init", is the instrument as it was designed and changes nothing. */
namespace lumetra::factory
{
struct Preset
{
    std::string name, collection, category;
    std::vector<std::string> types, timbres;
    std::string notes;
    /** "parameter=value" pairs separated by blanks, values in the parameter's own range. */
    std::string settings;
    /** Where the settings start from: every parameter at its default, or at the value
        the patch text stores for it (the sound the instrument was designed with). */
    enum class Start { defaults, storedValues };
    Start start = Start::defaults;
};

const std::vector<Preset>& presets();

/** The settings as pairs, in their order (later pairs win); a word that is not
    "name=number" gives a value that is not a number. */
std::vector<std::pair<std::string, float>> parseSettings (const std::string& settings);
} // namespace lumetra::factory
