/*
 * Builds paths by appending fixed names to a base folder that JUCE or an environment variable
 * supplies, without testing whether the result exists. The two settings files hang off
 * getSettingsFolder and the user presets off getUserDataFolder, so a changed base moves what lies
 * beneath it.
 */
#include "presets/Paths.h"

#include <cstdlib>

namespace Paths
{
const char* const userPresetsPlace = "Kelvane/Lumetra FM/Presets";
const char* const factoryPresetsPlace = "Kelvane/Lumetra FM/Patches";

juce::File getSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kelvane").getChildFile ("Lumetra FM");
}

juce::File getBrowserPropertiesFile()
{
    return getSettingsFolder().getChildFile ("browser_props.kelvane");
}

juce::File getMetadataLibraryFile()
{
    return getSettingsFolder().getChildFile ("ZBR_md_lib.kelvane");
}

const char* const factoryPresetsVariable = "LUMETRA_FACTORY_PRESETS";

juce::File getPathToPresetsFolder()
{
    // As for the XDG folders, a relative value is ignored.
    if (const char* folder = std::getenv (factoryPresetsVariable); folder != nullptr && folder[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (folder));

    // Reached when the variable is unset, empty or relative; an absolute value such as /tmp/f has
    // already been returned as it is, without factoryPresetsPlace appended.
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile (factoryPresetsPlace);
}

juce::File getUserDataFolder()
{
    // The XDG base-directory rule: a relative value is to be ignored.
    if (const char* dataHome = std::getenv ("XDG_DATA_HOME"); dataHome != nullptr && dataHome[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (dataHome));

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local").getChildFile ("share");
}

juce::File getUserPresetsFolder()
{
    return getUserDataFolder().getChildFile (userPresetsPlace);
}
} // namespace Paths
