/*
 * An on-screen keyboard's message side, which forwards note, velocity and channel and records the
 * held notes for the view. A velocity applies to the last note received, so the note must arrive
 * first.
 */
#include "objects/control/Keyboard.h"

#include <cmath>

Keyboard::Keyboard (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("keyboardui");
    setDescription ("gui keyboard object");
    setCategories ("UI");
    addInlet ("note (midi 0-127)", CONTYPE_FLOAT);
    addInlet ("velocity (midi)", CONTYPE_FLOAT);
    addInlet ("channel", CONTYPE_FLOAT);
    addOutlet ("note", CONTYPE_FLOAT);
    addOutlet ("velocity", CONTYPE_FLOAT);
    addOutlet ("channel", CONTYPE_FLOAT);
    initAttribute ("size_width", "500");
    initAttribute ("size_height", "90");

    // 0 is a valid note number, so free slots are marked with -1.
    for (auto& slot : held)
        slot.store (-1.0f);
}

void Keyboard::floatvalue (int inlet, const float* value)
{
    const float x = *value;

    if (inlet == 0)
    {
        currentNote = (int) x;
        sendFloat (0, x);
    }
    else if (inlet == 1)
    {
        const float note = (float) currentNote;

        // Cut to a whole number first: a velocity of 0.5 counts as a release.
        if ((int) x != 0)
        {
            for (auto& slot : held)
            {
                // Set anew for each slot, because a failed exchange overwrites it with the slot's
                // content. A note struck twice takes two slots, and each release frees one; with
                // all 16 taken it is sent but not recorded.
                float expected = -1.0f;

                if (slot.compare_exchange_strong (expected, note))
                    break;
            }
        }
        else
        {
            for (auto& slot : held)
            {
                float expected = note;

                if (slot.compare_exchange_strong (expected, -1.0f))
                    break;
            }
        }

        sendFloat (1, x);

        if (getView() != nullptr)
            getView()->requestRefresh();
    }
    else if (inlet == 2)
    {
        sendFloat (2, x);
    }
}
