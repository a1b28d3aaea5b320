#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** A model's text as characters. The models' texts are UTF-8 (names come from
    files and the browser as such); bytes that are not valid UTF-8 are taken
    one byte a character, as 8-bit text, so such a text still shows what it
    holds. Plain ASCII reads the same either way. Any thread. */
juce::String viewTextOf (const char* bytes);
juce::String viewTextOf (const std::string& bytes);
