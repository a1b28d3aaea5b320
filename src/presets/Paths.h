#pragma once

#include <juce_core/juce_core.h>

/** Where the program keeps its files: per-user settings and caches, the factory
    presets and the user's own presets. Every function reads the environment
    afresh, so a changed HOME (as in tests) takes effect at once. Nothing here
    creates anything on disk. */
namespace Paths
{
/** <user application data>/Kelvane/Lumetra FM ($XDG_CONFIG_HOME or ~/.config on Linux).
    Read afresh on every call, so a changed environment (as in tests) takes effect. */
juce::File getSettingsFolder();

/** "browser_props.kelvane" in the settings folder. */
juce::File getBrowserPropertiesFile();

/** The metadata library's cache, "ZBR_md_lib.kelvane", beside the browser state. */
juce::File getMetadataLibraryFile();

/** The factory presets: "Kelvane/Lumetra FM/Patches" in the machine-wide
    application data folder ("/opt" on Linux), unless $LUMETRA_FACTORY_PRESETS
    holds an absolute path, which then stands for that folder. The suite sets it,
    so no test reads what an installation put on the machine. */
juce::File getPathToPresetsFolder();

/** The environment variable getPathToPresetsFolder reads: "LUMETRA_FACTORY_PRESETS". */
extern const char* const factoryPresetsVariable;

/** $XDG_DATA_HOME when it holds an absolute path, else ~/.local/share. */
juce::File getUserDataFolder();

/** The user's presets: "Kelvane/Lumetra FM/Presets" in the user data folder. */
juce::File getUserPresetsFolder();

/** Where the user's presets lie inside a data folder and the factory presets inside
    the machine-wide application data folder: "Kelvane/Lumetra FM/Presets" and
    "Kelvane/Lumetra FM/Patches". */
extern const char* const userPresetsPlace;
extern const char* const factoryPresetsPlace;
} // namespace Paths

namespace kelvane::zbr
{
/** The preset store reaches the same functions under its own namespace. */
namespace Paths = ::Paths;
} // namespace kelvane::zbr
