/*
 * Carries MIDI controller assignments between the controller's table and a property file, one key
 * per controller number. Parameters are stored by name and matched against the declared ones on
 * reading.
 */
#include "processor/MidiLearn.h"

#include "engine/SimpleUtility.h"
#include "presets/KV_DurablePropertiesFile.h"

#include <juce_data_structures/juce_data_structures.h>

namespace MidiLearn
{
void makeLists (SimpleObjectController& controller)
{
    controller.getMidiLearn().makeLists ((size_t) SimpleObjectController::numParameterSlots);
}

void read (SimpleObjectController& controller, const juce::PropertySet& file)
{
    std::vector<std::vector<std::string>> names ((size_t) numControllers);

    for (int n = 0; n < numControllers; ++n)
    {
        const auto text = file.getValue ("cc" + juce::String (n)).toStdString();

        // A missing key reads as empty text too, so that controller's list of names stays empty.
        if (text.empty())
            continue;

        KestroStringArray words;
        stringToList (&words, text);
        names[(size_t) n].assign (words.data, words.data + words.count);
    }

    controller.getMidiLearn().assignByName (names, controller.getDeclaredByName());
}

void write (const SimpleObjectController& controller, KV_DurablePropertiesFile& file)
{
    const auto names = controller.getMidiLearn().namesByController();

    for (int n = 0; n < numControllers; ++n)
    {
        juce::String value;

        for (const auto& name : names[(size_t) n])
            value << juce::String (name) << " ";

        // Names a and b give "a b ", which read splits into words again. An empty list is written
        // as well, replacing names stored earlier.
        file.setValue ("cc" + juce::String (n), value);
    }

    file.saveIfNeeded();
}
} // namespace MidiLearn
