#pragma once

#include "engine/SimpleObjectController.h"

#include <atomic>
#include <string>
#include <vector>

namespace juce { class PropertiesFile; }

/** The controller table of MIDI learn: 128 lists of parameters, one per controller
    number, kept in the graph controller. Learning and following run on the audio
    thread; the file is read and written while no audio runs. */
namespace MidiLearn
{
constexpr int numControllers = 128;

/** Makes the 128 empty lists, each with room for every parameter a patch can
    declare, so that learning on the audio thread never allocates. Message thread. */
void makeLists (SimpleObjectController& controller);

/** Position of a controller value on a parameter's range: exactly 0.5 for 64, else v / 127. */
float positionFor (int value) noexcept;

/** One control change: assigns the selected parameter when learn mode is on, then
    drives every parameter on that controller number. The host parameters are not
    told. A newly assigned parameter is stored in learned, for the message thread
    to turn off its views' highlight. Audio thread. */
void handleControlChange (SimpleObjectController& controller, int number, int value,
                          std::atomic<KFParameter*>& learned) noexcept;

/** The names of the parameters on each controller number, in list order. */
std::vector<std::vector<std::string>> namesByController (const SimpleObjectController& controller);

/** Appends every declared parameter named under a controller number to its list;
    other names are ignored. Message thread. */
void assignByName (SimpleObjectController& controller, const std::vector<std::vector<std::string>>& names);

/** Reads "cc0".."cc127": for each declared parameter named there, assigns it. */
void read (SimpleObjectController& controller, juce::PropertiesFile& file);

/** Writes "cc0".."cc127", each the names of its list followed by a blank, then saves when changed. */
void write (const SimpleObjectController& controller, juce::PropertiesFile& file);
} // namespace MidiLearn
