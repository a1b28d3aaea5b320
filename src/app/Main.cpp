#include "app/PluginStandalone.h"

// juce_CreateApplication and main: exactly one PluginStandalone for the process.
START_JUCE_APPLICATION (PluginStandalone)
