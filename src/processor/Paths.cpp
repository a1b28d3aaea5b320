/*
 * Composes per-user paths under JUCE's application data directory; nothing is created or checked
 * on disk here.
 */
#include "processor/Paths.h"

namespace Paths
{
juce::File getSettingsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Kelvane").getChildFile ("Lumetra FM");
}

juce::File getBrowserPropertiesFile()
{
    return getSettingsFolder().getChildFile ("browser_props.kelvane");
}
} // namespace Paths
