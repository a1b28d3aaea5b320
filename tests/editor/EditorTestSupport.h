#pragma once

#include "editor/KestroTestAudioProcessorEditor.h"
#include "processor/KestroTestAudioProcessor.h"

#include <memory>
#include <string>
#include <vector>

namespace test
{
/** A face on a 2700 x 1800 canvas (colour 203040): a gradient container at
    (100, 200) with a knob inside, a knob outside, knobs whose "ui" is "0" or
    absent, the settings button, an option menu, the scope, both canvas-size
    objects and a variable chain (getvariable "alpha" into setvariable "gamma").
    Top-level object order: container 0, knob "2" 1, knob "0" 2, knob without ui 3,
    settings button 4, option menu 5, scope 6, changeuiheight 7, changeuiwidth 8,
    getvariable 9, setvariable 10. */
std::vector<std::string> facePatch();

/** The face patch's lines with the header line replaced. */
std::vector<std::string> facePatchWithHeader (const std::string& header);

/** A processor on the given patch lines (the built-in patch when empty), with a
    preset store whose factory folder is "factory" in the home folder. */
std::unique_ptr<KestroTestAudioProcessor> makeEditorProcessor (std::vector<std::string> lines);

/** An editor made through the processor's factory, as the program does. */
std::unique_ptr<KestroTestAudioProcessorEditor> makeEditor (KestroTestAudioProcessor& processor);

/** The editor's window opened long ago, as far as its opening-click guard knows:
    the clicks that follow are the user's own, not the rest of the opening gesture. */
void openedLongAgo (KestroTestAudioProcessorEditor& editor);
} // namespace test
