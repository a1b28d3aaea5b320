#include "objects/voice/VoiceHandling.h"

#include "engine/NumericHelpers.h"

#include <cmath>

namespace
{
/** The voice count of "arg1": the tables hold 16 voices, and a negative count makes none. */
int32_t voiceCountOf (float a) noexcept
{
    const int32_t n = numeric::truncateSaturating (a, 0);
    return n < 0 ? 0 : (n > PolyVoiceHandler::maxVoices ? PolyVoiceHandler::maxVoices : n);
}

enum PolyInlet
{
    noteInlet = 0,
    velocityInlet = 1,
    channelInlet = 2,
    aftertouchChannelInlet = 3,
    aftertouchValueInlet = 4,
    inputStyleInlet = 5,
    pitchBendChannelInlet = 6,
    pitchBendValueInlet = 7,
    offsetInlet = 8
};

enum VoiceOutlet
{
    noteOut = 0,
    velocityOut = 1,
    aftertouchOut = 2,
    pitchBendOut = 3,
    offsetOut = 4
};

constexpr int legatoStyle = 2;
constexpr int32_t freeVoice = -1;

/*  The held-key stack of "mono" and of the mono styles of "poly": the keys down,
    oldest first, the newest sounding (last-note priority). A slot holding the
    stack's free mark is empty. Both stacks hold ten keys. */
static_assert (PolyVoiceHandler::stackSize == MonoVoiceHandler::stackSize, "one stack size");
constexpr int heldKeySlots = MonoVoiceHandler::stackSize;

/** A key-down: key goes into the first empty slot and is counted; with no empty
    slot it is dropped. */
template <size_t N>
void pushHeldKey (std::array<int32_t, N>& slots, int32_t& count, int32_t key, int32_t freeMark) noexcept
{
    static_assert (N >= (size_t) heldKeySlots, "the stack fits");

    for (int k = 0; k < heldKeySlots; ++k)
    {
        if (slots[(size_t) k] == freeMark)
        {
            slots[(size_t) k] = key;
            ++count;
            return;
        }
    }
}

/** A key-up: the first slot holding note is taken out, the keys above it move
    down and the top slot becomes empty. Only a key found lowers the count (a key
    that was never stored must not make the fallback read the wrong slot).
    Where the free mark is itself a key (0 in "mono"), empty slots match it. */
template <size_t N>
void removeHeldKey (std::array<int32_t, N>& slots, int32_t& count, float note, int32_t freeMark,
                    bool freeMarkIsAKey) noexcept
{
    for (int k = 0; k < heldKeySlots; ++k)
    {
        const int32_t held = slots[(size_t) k];

        if ((held == freeMark && ! freeMarkIsAKey) || (float) held != note)
            continue;

        for (int j = k; j + 1 < heldKeySlots; ++j)
            slots[(size_t) j] = slots[(size_t) j + 1];

        slots[(size_t) heldKeySlots - 1] = freeMark;

        if (count > 0)
            --count;

        return;
    }
}
} // namespace

//==============================================================================
PolyVoiceHandler::PolyVoiceHandler (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("poly");
    setDescription ("polyphonic voice handler (min 4)");
    setNotificationFlagText ("allnotesoff");

    notes.fill (freeVoice);
    velocities.fill (0);
    channels.fill (-1);
    started.fill (false);

    voiceCount = voiceCountOf (getFloatAttribute ("arg1"));

    addInlet ("note (midi input 0-127)", CONTYPE_FLOAT);
    addInlet ("velocity (midi input 0-127)", CONTYPE_FLOAT);
    addInlet ("channel", CONTYPE_FLOAT);
    addInlet ("aftertouch channel", CONTYPE_FLOAT);
    addInlet ("aftertouch value", CONTYPE_FLOAT);
    addInlet ("input style - poly/mono/legato (0-1-2)", CONTYPE_FLOAT);
    addInlet ("polypitcbend channel", CONTYPE_FLOAT);
    addInlet ("polypitchbend value;", CONTYPE_FLOAT);
    addInlet ("midi sample offset", CONTYPE_FLOAT);

    for (int i = 1; i <= voiceCount; ++i)
    {
        const auto number = std::to_string (i);
        addInlet ("reset" + number, CONTYPE_FLOAT);
        addOutlet ("note" + number, CONTYPE_FLOAT);
        addOutlet ("velocity" + number, CONTYPE_FLOAT);
        addOutlet ("aftertouch" + number, CONTYPE_FLOAT);
        addOutlet ("pitchbend" + number, CONTYPE_FLOAT);
        addOutlet ("offset" + number, CONTYPE_FLOAT);
    }
}

int PolyVoiceHandler::getNoteOfVoice (int k) const noexcept
{
    return k >= 0 && k < maxVoices ? notes[(size_t) k] : freeVoice;
}

int PolyVoiceHandler::getVelocityOfVoice (int k) const noexcept
{
    return k >= 0 && k < maxVoices ? velocities[(size_t) k] : 0;
}

int PolyVoiceHandler::getChannelOfVoice (int k) const noexcept
{
    return k >= 0 && k < maxVoices ? channels[(size_t) k] : -1;
}

//==============================================================================
void PolyVoiceHandler::floatvalue (int inlet, const float* value)
{
    if (value == nullptr || inlet < 0)
        return;

    if (inlet >= firstResetInlet)
    {
        bang (inlet);
        return;
    }

    const float x = *value;

    switch (inlet)
    {
        case noteInlet:
            currentNote = x;

            if (isPolyStyle())
                chooseVoice (x);
            break;

        case velocityInlet:          takeVelocity (x); break;

        case channelInlet:
            if (isPolyStyle() && chosenVoice >= 0 && currentVelocity > 0.0f)
                channels[(size_t) chosenVoice] = numeric::truncateSaturating (x, -1);
            break;

        case aftertouchChannelInlet: setAftertouchChannel (x); break;
        case aftertouchValueInlet:   sendAftertouch (x); break;
        case inputStyleInlet:        setInputStyle (x); break;
        case pitchBendChannelInlet:  setPitchBendChannel (x); break;
        case pitchBendValueInlet:    sendPitchBend (x); break;

        case offsetInlet:
            if (isPolyStyle())
                sendNoteOn (x);
            break;

        default: break;
    }
}

void PolyVoiceHandler::bang (int inlet)
{
    const int k = inlet - firstResetInlet;

    if (! isPolyStyle() || k < 0 || k >= voiceCount)
        return;

    notes[(size_t) k] = freeVoice;
    started[(size_t) k] = false;
}

void PolyVoiceHandler::notify (const std::string&, void*)
{
    allNotesOff();
}

//==============================================================================
void PolyVoiceHandler::chooseVoice (float note) noexcept
{
    if (aftertouchPending)
    {
        // the note of a polyphonic aftertouch, not a key
        aftertouchNote = true;
        return;
    }

    chosenVoice = -1;

    // -1 marks a free voice in the table, so such a note (or one that is no number)
    // could never be told apart from silence: dropped.
    if (voiceCount <= 0 || numeric::truncateSaturating (note, freeVoice) == freeVoice)
        return;

    for (int i = 0; i < voiceCount; ++i)
    {
        if (notes[(size_t) i] != freeVoice && (float) notes[(size_t) i] == note)
        {
            chosenVoice = i;
            return;
        }
    }

    for (int i = 0; i < voiceCount; ++i)
    {
        if (notes[(size_t) i] == freeVoice)
        {
            chosenVoice = i;
            roundRobin = i;
            return;
        }
    }

    roundRobin = roundRobin + 1 >= voiceCount ? roundRobin + 1 - voiceCount : roundRobin + 1;

    for (int k = 0; k < voiceCount; ++k)
    {
        const int i = (roundRobin + k) % voiceCount;

        // releasing: still sounding, but its key is up
        if (velocities[(size_t) i] == 0 && notes[(size_t) i] != freeVoice)
        {
            chosenVoice = i;
            return;
        }
    }
}

void PolyVoiceHandler::takeVelocity (float v) noexcept
{
    // All notes off ends every voice in every style, the mono stack included.
    if (v == -1.0f)
    {
        allNotesOff();
        return;
    }

    if (! isPolyStyle())
    {
        if (v > 0.0f)
            monoKeyDown (v);
        else
            monoKeyUp (v);

        return;
    }

    if (! (v > 0.0f))
    {
        releaseNote();
        return;
    }

    if (chosenVoice < 0)
        return;

    const auto c = (size_t) chosenVoice;
    notes[c] = numeric::truncateSaturating (currentNote, freeVoice);
    currentVelocity = v;
    // A velocity below 1 still holds its voice: a 0 here would let the voice be taken.
    velocities[c] = v < 1.0f ? 1 : numeric::truncateSaturating (v, 1);
    started[c] = false;
}

void PolyVoiceHandler::releaseNote() noexcept
{
    currentVelocity = 0.0f;

    for (int i = 0; i < voiceCount; ++i)
    {
        const auto k = (size_t) i;

        if (notes[k] == freeVoice || (float) notes[k] != currentNote)
            continue;

        velocities[k] = 0;

        if (! started[k])
        {
            // Its note-on never went out, so no end-of-sound report will free it.
            notes[k] = freeVoice;
            continue;
        }

        sendFloat (outletOf (i, velocityOut), 0.0f);
    }
}

void PolyVoiceHandler::sendNoteOn (float offset) noexcept
{
    if (chosenVoice < 0 || ! (currentVelocity > 0.0f))
        return;

    started[(size_t) chosenVoice] = true;
    sendFloat (outletOf (chosenVoice, noteOut), currentNote);
    sendFloat (outletOf (chosenVoice, velocityOut), currentVelocity);
    sendFloat (outletOf (chosenVoice, offsetOut), offset);
}

void PolyVoiceHandler::allNotesOff() noexcept
{
    heldCount = 0;

    for (int i = 0; i < voiceCount; ++i)
        sendFloat (outletOf (i, velocityOut), -1.0f);

    notes.fill (freeVoice);
    velocities.fill (0);
    channels.fill (-1);
    started.fill (false);
    currentNote = -1.0f;
    lastSentNote = -1.0f;
    currentVelocity = 0.0f;
    noteOnVelocity = 0.0f;
    chosenVoice = -1;
    roundRobin = 0;
}

//==============================================================================
void PolyVoiceHandler::setInputStyle (float s) noexcept
{
    // The style forgets every note it holds, so those notes are ended first.
    endSoundingNotes();

    inputStyle = numeric::truncateSaturating (s, 1);
    aftertouchChannel = 0;
    notes.fill (freeVoice);
    started.fill (false);
    heldCount = 0;
}

void PolyVoiceHandler::endSoundingNotes() noexcept
{
    if (! isPolyStyle())
    {
        if (heldCount > 0)
            sendFloat (outletOf (0, velocityOut), 0.0f);

        return;
    }

    for (int i = 0; i < voiceCount; ++i)
    {
        const auto k = (size_t) i;

        if (notes[k] != freeVoice && velocities[k] > 0 && started[k])
            sendFloat (outletOf (i, velocityOut), 0.0f);

        if (notes[k] != freeVoice)
            velocities[k] = 0;
    }
}

void PolyVoiceHandler::monoKeyDown (float v) noexcept
{
    currentVelocity = v;
    noteOnVelocity = v;

    // A note that would read as an empty slot (or is no number) sounds without being kept.
    const int32_t stored = numeric::truncateSaturating (currentNote, freeVoice);

    if (stored != freeVoice)
        pushHeldKey (notes, heldCount, stored, freeVoice);

    sendFloat (outletOf (0, noteOut), currentNote);
    lastSentNote = currentNote;

    if (inputStyle != legatoStyle || heldCount == 1)
        sendFloat (outletOf (0, velocityOut), currentVelocity);
}

void PolyVoiceHandler::monoKeyUp (float v) noexcept
{
    currentVelocity = std::isnan (v) ? 0.0f : v;

    removeHeldKey (notes, heldCount, currentNote, freeVoice, false);

    if (heldCount > 0)
    {
        const float t = (float) notes[(size_t) heldCount - 1];

        if (t == lastSentNote)
            return;

        currentNote = t;
        sendFloat (outletOf (0, noteOut), t);
        lastSentNote = t;

        if (inputStyle != legatoStyle)
            sendFloat (outletOf (0, velocityOut), noteOnVelocity);

        return;
    }

    currentNote = -1.0f;
    sendFloat (outletOf (0, velocityOut), currentVelocity);
}

//==============================================================================
int32_t PolyVoiceHandler::usableChannel (float c) const noexcept
{
    return isPolyStyle() && c >= 0.0f ? numeric::truncateSaturating (c, -1) : -1;
}

void PolyVoiceHandler::sendToChannel (const int32_t& channel, int kind, float value, const bool& onlyCurrentNote) noexcept
{
    // channel and onlyCurrentNote are members, read again after every send: a
    // receiver may change them from inside it.
    for (int i = 0; i < voiceCount; ++i)
    {
        const auto k = (size_t) i;

        if (channels[k] != channel || (onlyCurrentNote && (float) notes[k] != currentNote))
            continue;

        sendFloat (outletOf (i, kind), value);
    }
}

void PolyVoiceHandler::setAftertouchChannel (float c) noexcept
{
    aftertouchChannel = usableChannel (c);

    // Only a usable channel waits for its value: a pending flag that no value clears
    // would take the next key for an aftertouch note and reuse a held voice for it.
    if (aftertouchChannel != -1)
        aftertouchPending = true;
}

void PolyVoiceHandler::sendAftertouch (float a) noexcept
{
    if (aftertouchChannel == -1)
        return;

    aftertouchValue = a;
    sendToChannel (aftertouchChannel, aftertouchOut, a, aftertouchNote);
    aftertouchNote = false;
    aftertouchPending = false;
}

void PolyVoiceHandler::setPitchBendChannel (float c) noexcept
{
    pitchBendChannel = usableChannel (c);
}

void PolyVoiceHandler::sendPitchBend (float b) noexcept
{
    if (pitchBendChannel == -1)
        return;

    pitchBendValue = b;
    constexpr bool everyNote = false;
    sendToChannel (pitchBendChannel, pitchBendOut, b, everyNote);
}

//==============================================================================
MonoVoiceHandler::MonoVoiceHandler (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("mono");
    setDescription ("monophonic voice handler");
    setNotificationFlagText ("allnotesoff");

    addInlet ("note", CONTYPE_FLOAT);
    addInlet ("velocity", CONTYPE_FLOAT);
    addInlet ("mono/legato", CONTYPE_FLOAT);
    addInlet ("sample offset", CONTYPE_FLOAT);

    addOutlet ("pitch", CONTYPE_FLOAT);
    addOutlet ("velocity", CONTYPE_FLOAT);
    addOutlet ("numkeysdown", CONTYPE_FLOAT);
    addOutlet ("sample offset", CONTYPE_FLOAT);
}

namespace
{
enum MonoPort
{
    monoNote = 0,
    monoVelocity = 1,
    monoLegato = 2,
    monoOffset = 3,

    pitchOut = 0,
    monoVelocityOut = 1,
    keysDownOut = 2,
    monoOffsetOut = 3
};
} // namespace

void MonoVoiceHandler::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    switch (inlet)
    {
        case monoNote:     currentNote = *value; break;
        case monoVelocity: takeVelocity (*value); break;
        case monoLegato:   legato = *value != 0.0f; break;
        case monoOffset:   sendOnOffset (*value); break;
        default: break;
    }
}

void MonoVoiceHandler::notify (const std::string& name, void*)
{
    if (name != "allnotesoff")
        return;

    // The keys held now are over: none of them may come back on a later key-up.
    held.fill (0);
    heldCount = 0;
    currentNote = 0.0f;
    sendFloat (monoVelocityOut, -1.0f);
    sendFloat (monoOffsetOut, 0.0f);
}

void MonoVoiceHandler::takeVelocity (float v) noexcept
{
    // a velocity that is no number is a key-up with velocity 0
    velocity = std::isnan (v) ? 0.0f : v;

    if (v > 0.0f)
    {
        if (heldCount >= stackSize)
            return;

        noteOnVelocity = v;
        pushHeldKey (held, heldCount, numeric::truncateSaturating (currentNote, 0), 0);
        return;
    }

    removeHeldKey (held, heldCount, currentNote, 0, true);
}

void MonoVoiceHandler::sendOnOffset (float offset) noexcept
{
    if (heldCount >= stackSize)
        return;

    if (velocity > 0.0f)
    {
        sendFloat (keysDownOut, (float) heldCount);
        sendFloat (pitchOut, currentNote);
        lastSentPitch = currentNote;

        if (! legato || heldCount == 1)
            sendFloat (monoVelocityOut, velocity);

        sendFloat (monoOffsetOut, offset);
        return;
    }

    if (heldCount == 0)
    {
        currentNote = 0.0f;
        sendFloat (monoVelocityOut, velocity);
        sendFloat (monoOffsetOut, offset);
        return;
    }

    const float t = (float) held[(size_t) heldCount - 1];

    if (t == lastSentPitch)
        return;

    currentNote = t;
    sendFloat (pitchOut, t);
    lastSentPitch = t;

    if (! legato)
    {
        sendFloat (monoVelocityOut, noteOnVelocity);
        sendFloat (monoOffsetOut, offset);
    }
}
