#pragma once

#include "engine/SimpleObjectController.h"

#include <string>
#include <vector>

namespace juce { class PropertySet; }
class KV_DurablePropertiesFile;

/** The processor's side of MIDI learn: making the controller table and keeping it
    in "midi.xml". The table, learning and following belong to the controller's
    SimpleMidiLearn. Everything here runs on the message thread while no audio runs
    (construction and destruction), since the table belongs to the audio side. */
namespace MidiLearn
{
constexpr int numControllers = SimpleMidiLearn::numControllers;

/** Makes the 128 empty lists, each with room for every parameter a patch can
    declare, so that learning on the audio thread never allocates. Message thread. */
void makeLists (SimpleObjectController& controller);

/** Position of a controller value on a parameter's range: exactly 0.5 for 64, else v / 127. */
inline float positionFor (int value) noexcept { return SimpleMidiLearn::positionFor (value); }

/** Reads "cc0".."cc127": for each declared parameter named there, assigns it. */
void read (SimpleObjectController& controller, const juce::PropertySet& file);

/** Writes "cc0".."cc127", each the names of its list followed by a blank, then saves when changed. */
void write (const SimpleObjectController& controller, KV_DurablePropertiesFile& file);
} // namespace MidiLearn
