/*
 * Builds the surroundings for preset tests: a throwaway home folder, a processor with a parameter
 * tree, and preset XML files. The environment is changed for the whole process until the home
 * object dies, so overlapping homes must be destroyed in reverse order. Metadata pairs go to the
 * writer as they are, or altered first.
 */
#include "PresetTestSupport.h"

#include <cstdlib>

namespace test
{

ScopedPresetHome::ScopedPresetHome()
{
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME" })
    {
        const char* value = std::getenv (name);
        // Copied into a string because the pointer from getenv may not survive the setenv and
        // unsetenv calls below.
        saved.emplace_back (name, value != nullptr ? value : "\x01");
    }

    home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("preset-home-" + juce::Uuid().toString());
    home.createDirectory();
    factory().createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_DATA_HOME");
    unsetenv ("XDG_CONFIG_HOME");
}

ScopedPresetHome::~ScopedPresetHome()
{
    // "\x01" marks a variable that was not set.
    for (const auto& [name, value] : saved)
    {
        if (value == "\x01")
            unsetenv (name);
        else
            setenv (name, value.c_str(), 1);
    }

    home.deleteRecursively();
}

// The empty layout gives a tree with no parameters; undoManager is declared before treeState, so
// it exists when its address is passed.
TreeStateHost::TreeStateHost() : treeState (*this, &undoManager, "VALUETREESTATE", {})
{
}

std::vector<std::pair<std::string, std::string>> fullMetadata (const std::string& name)
{
    return { { "name", name }, { "author", "Ann" }, { "collection", "Pads" }, { "notes", "" }, { "category", "Pad" },
             { "types", "Warm, Wide" }, { "timbres", "Soft" }, { "favourite", "0" }, { "instrument", "Lumetra FM" } };
}

juce::File writePreset (const juce::File& file, const std::vector<std::pair<std::string, std::string>>& metadata, bool withParameterData)
{
    juce::XmlElement patch ("patch");
    auto* meta = patch.createNewChildElement ("metadata");

    for (const auto& [key, value] : metadata)
        meta->setAttribute (juce::Identifier (key), juce::String (value));

    // Without this child the file holds metadata only.
    if (withParameterData)
        patch.createNewChildElement ("parameter_data")->setAttribute ("data", "AAAA");

    file.getParentDirectory().createDirectory();
    patch.writeTo (file);
    return file;
}

} // namespace test
