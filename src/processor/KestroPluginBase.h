#pragma once

#include <map>
#include <string>

namespace juce { class AudioProcessor; }

/** The framework's handle on its host, reached by patch objects through the
    controller. The processor sets the pointer, the float and whether it runs
    as the standalone application; the map and the texts stay empty in this
    program. */
struct KestroPluginBase
{
    juce::AudioProcessor* processor = nullptr;
    std::map<std::string, std::string> properties;
    std::string firstText;
    std::string secondText;
    float value = -1.0f;
    /** Read by "pluginformat". */
    bool standalone = false;
};
