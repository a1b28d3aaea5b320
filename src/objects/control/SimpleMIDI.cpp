/*
 * Brings MIDI notifications into the patch as numbers and runs the MIDI-learn switch. An object
 * names the notification it wants in its constructor, and notify then reads the payload as an
 * array of 32-bit integers and sends one per outlet. SimpleMidiIn reorders its four integers and
 * handles the learn inlets, while the other four types share SimpleMidiForwarder and differ just
 * in name, description and outlets.
 */
#include "objects/control/SimpleMIDI.h"

#include "engine/SimpleObjectController.h"

#include <cstdint>

SimpleMidiIn::SimpleMidiIn (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("midiin");
    setDescription ("midi input device - outputs pitch/key, velocity, and channel");
    setCategories ("MIDI");
    // Must stay the same text that notify compares with, or every event is dropped there.
    setNotificationFlagText ("midiin");
    addOutlet ("note", CONTYPE_FLOAT);
    addOutlet ("velocity", CONTYPE_FLOAT);
    addOutlet ("channel", CONTYPE_FLOAT);
    addOutlet ("offset", CONTYPE_FLOAT);
    addInlet ("learn mode", CONTYPE_FLOAT);
    addInlet ("clear midi cc assignments", CONTYPE_FLOAT);
}

void SimpleMidiIn::notify (const std::string& name, void* payload)
{
    if (name != "midiin" || payload == nullptr)
        return;

    // The payload must hold four integers with the channel first: { 1, 60, 100, 0 } is sent as
    // note 60, velocity 100, channel 1, offset 0.
    const auto* event = static_cast<const int32_t*> (payload);
    lastEvent[0] = (float) event[1];
    lastEvent[1] = (float) event[2];
    lastEvent[2] = (float) event[0];
    lastEvent[3] = (float) event[3];

    // Each send runs its whole downstream chain before the next: the note arrives first.
    for (int k = 0; k < 4; ++k)
        sendFloat (k, lastEvent[k]);
}

void SimpleMidiIn::bang (int inlet)
{
    if (inlet == 0)
    {
        const bool wasOn = learnMode;
        // Switching off also drops the selection; switching on keeps it.
        setLearnMode (! wasOn, wasOn);
    }
    else if (inlet == 1)
    {
        clearAssignments();
    }
}

void SimpleMidiIn::floatvalue (int inlet, const float* value)
{
    // A number on inlet 1 is ignored: clearing takes a bang.
    if (inlet != 0 || value == nullptr)
        return;

    // A value that is not a number counts as "on"; exactly 0 also drops the selection.
    setLearnMode (! (*value == 0.0f), *value == 0.0f);
}

void SimpleMidiIn::setLearnMode (bool on, bool clearSelection)
{
    // Kept even without a controller, so the next bang still toggles from the right state.
    learnMode = on;

    if (getController() == nullptr)
        return;

    getController()->setMidiLearnActive (on);

    if (clearSelection)
        getController()->setMidiLearnSelection (nullptr);

    // Each object is handed the new state itself, so one that missed an earlier change still ends
    // up in step.
    for (auto* object : getController()->getObjects())
        if (object != nullptr)
            object->toggleMidiLearn (on);
}

void SimpleMidiIn::clearAssignments()
{
    if (getController() == nullptr)
        return;

    // The table is cleared on the audio side, at the start of the next block.
    getController()->getMidiLearn().clear();
    getController()->redrawUIRecursive (nullptr);
}

//==============================================================================
SimpleMidiForwarder::SimpleMidiForwarder (const char* name, const char* text, const char* const* outletNames, int count,
                                          int argc, const std::string* argv)
    : SimpleObject (name, 0, count, argc, argv)
{
    setDescription (text);
    setCategories ("MIDI");
    setNotificationFlagText (name);

    // outletNames must have at least count entries.
    for (int k = 0; k < count; ++k)
        setupOutlet (CONTYPE_FLOAT, k, outletNames[k]);
}

void SimpleMidiForwarder::notify (const std::string&, void* payload)
{
    if (payload == nullptr)
        return;

    const auto* values = static_cast<const int32_t*> (payload);

    // The outlet count sets how many integers are read, so the payload must hold at least that
    // many. They go out in payload order: for "midicc", { 1, 7, 100, 0 } sends channel 1,
    // controller 7, value 100, offset 0.
    for (int k = 0; k < numOutlets; ++k)
        sendFloat (k, (float) values[k]);
}

namespace
{
// Position matters: the name at index k labels the payload's integer k, and each constructor below
// passes the length of its table as the count.
const char* const ccOutlets[] = { "channel", "control change", "value", "offset" };
const char* const pbOutlets[] = { "channel", "p1", "p2", "offset" };
const char* const ppOutlets[] = { "channel", "key", "value", "offset" };
const char* const cpOutlets[] = { "channel", "value", "offset" };
} // namespace

SimpleMidiCC::SimpleMidiCC (int argc, const std::string* argv)
    : SimpleMidiForwarder ("midicc", "midi control change", ccOutlets, 4, argc, argv)
{
}

SimpleMidiPB::SimpleMidiPB (int argc, const std::string* argv)
    : SimpleMidiForwarder ("midipb", "midi pitch bend", pbOutlets, 4, argc, argv)
{
}

SimpleMidiPP::SimpleMidiPP (int argc, const std::string* argv)
    : SimpleMidiForwarder ("midipp", "midi polyphonic pressure", ppOutlets, 4, argc, argv)
{
}

SimpleMidiCP::SimpleMidiCP (int argc, const std::string* argv)
    : SimpleMidiForwarder ("midicp", "midi channel pressure", cpOutlets, 3, argc, argv)
{
}
