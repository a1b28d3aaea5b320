#pragma once

#include <juce_core/juce_core.h>

/** Where the program keeps its per-user files: one folder for all of them. */
namespace Paths
{
/** <user application data>/Kelvane/Lumetra FM ($XDG_CONFIG_HOME or ~/.config on Linux).
    Read afresh on every call, so a changed environment (as in tests) takes effect. */
juce::File getSettingsFolder();

/** "browser_props.kelvane" in the settings folder. */
juce::File getBrowserPropertiesFile();
} // namespace Paths
