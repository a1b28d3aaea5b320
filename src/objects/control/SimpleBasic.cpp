/*
 * Implements the general message objects of a patch: named sends and receives, patch variables,
 * stored values, load and console helpers, and triggers that reach the undo manager, host and
 * editor. Notifications carry an untyped pointer, so sends put a typed record on a per-thread
 * chain while they notify, and listeners ask kindOfPayload() how to read the pointer. That record
 * and its payload are valid only during the notification, so anything kept for later has to be
 * copied. Work on variables and the editor is moved off the audio thread, through a request or
 * refresh(), before it is carried out.
 */
#include "objects/control/SimpleBasic.h"

#include "engine/MessageDelivery.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleUtility.h"
#include "objects/control/SimpleArithmetic.h"
#include "engine/SimpleHost.h"

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace
{
/** A payload a "send" has on the bus right now. The pointer carries no type, so
    the sending thread keeps this record (on its stack) for the length of the
    notification; nested sends chain their records. */
struct BusMessage
{
    // Compared by address to recognise the message; the pointer is not followed through this
    // record.
    const void* payload;
    BusPayload kind;
    // The send that was already in progress on this thread when this one began, or nullptr for the
    // outermost.
    const BusMessage* outer;
};

// One chain per thread: a send on the audio thread and one on the message thread can overlap
// without seeing or unlinking each other's stack records. It is nullptr while this thread has no
// send in progress.
thread_local const BusMessage* currentBusMessage = nullptr;

bool isOneOf (const std::string& name, std::initializer_list<const char*> names)
{
    for (const auto* n : names)
        if (name == n)
            return true;

    return false;
}
} // namespace

// Passes the caller's own pointer to the outlet instead of taking a number by value as sendFloat()
// does. A k of -1 turns into 4294967295 in the unsigned test, so it fails the same comparison as a
// k that is too large.
void sendFloatPointer (SimpleObject& sender, int k, const float* value)
{
    // numOutlets is never negative: one unsigned test bounds k.
    if ((uint32_t) k >= (uint32_t) sender.getNumOutlets())
        return;

    deliverFloat (*sender.getOutlets()[(size_t) k], value);
}

// Decides how a notification's pointer may be read, from the surest evidence to the weakest: null,
// then the records of sends in progress, then conventions tied to the name. Callers cast the
// pointer by the answer, so a new notification with a float or integer payload needs its name
// added here, or it is read as text.
BusPayload kindOfPayload (const std::string& name, const void* payload, const SimpleObject& receiver)
{
    if (payload == nullptr)
        return BusPayload::none;

    // The chain comes before the names because a patch may send any kind of payload under any
    // name. The search runs from the innermost send outwards and matches by address, so a
    // notification raised by some other object in the middle of a send, with its own payload,
    // falls through to the name rules.
    for (auto* m = currentBusMessage; m != nullptr; m = m->outer)
        if (m->payload == payload)
            return m->kind;

    // Under these names the payload is read as a float.
    if (isOneOf (name, { "tempo", "allnotesoff", "togglemidicc", "midiccclear" }))
        return BusPayload::number;

    // Under these names the payload is read as an int32_t.
    if (isOneOf (name, { "midiin", "midipp", "midipb", "midicc", "midicp" }))
        return BusPayload::integer;

    // Array objects notify under the array's name with the address of an element index, as
    // TabWrite does.
    if (receiver.getController() != nullptr && receiver.getController()->findNamedData (name) != nullptr)
        return BusPayload::integer;

    // The remaining names, such as a patch variable's or "currentpatch", are taken to carry a
    // zero-terminated string.
    return BusPayload::text;
}

//==============================================================================
SimpleSetVariable::SimpleSetVariable (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("setvariable");
    setDescription ("set a variable value");
    setCategories ("Basic");
    addInlet ("var value", CONTYPE_FLOAT);
    variableName = getAttribute ("arg1");
}

void SimpleSetVariable::floatvalue (int inlet, const float* value)
{
    if (inlet != 0 || value == nullptr)
        return;

    // On the message thread the variable can be set at once, text conversion included.
    if (isMessageThread())
    {
        setNumber (*value);
        return;
    }

    // Audio thread: no text is made here. A number equal to the last one stops at once,
    // so a value coming round a loop does not wake the message thread again.
    if (*value == lastNumber.load())
        return;

    // Both numbers are stored before the request, so whoever it wakes finds the new value. A
    // further number that arrives before then overwrites this one, and the variable gets the
    // latest.
    lastNumber.store (*value);
    handedOver.store (*value);
    setOnMessageThread.request();
}

// Sets the variable from a number on the message thread, skipping repeats.
void SimpleSetVariable::setNumber (float value)
{
    // Recorded here too, so that the audio thread's repeat test also knows numbers that were set
    // on this thread.
    lastNumber.store (value);
    auto text = std::to_string (value);

    // Compared with what this object set last, not with the variable's current value.
    if (text == lastValue)
        return;

    // std::to_string() writes six decimals: 0.5 becomes "0.500000", and 0.0000001 gives the same
    // text as 0 and counts as a repeat. The text is remembered before the variable is set, so if
    // the change leads back here with the same number, the comparison above ends the loop.
    lastValue = std::move (text);
    setVariableValue (variableName, lastValue);
}

void SimpleSetVariable::stringvalue (int inlet, const char* text)
{
    if (inlet != 0 || text == nullptr)
        return;

    // NaN compares unequal to every number, itself included. Without this, sending 0.5, then a
    // text, then 0.5 from the audio thread would drop the last number and leave the text in the
    // variable.
    lastNumber.store (std::numeric_limits<float>::quiet_NaN());
    lastValue = text;
    setVariableValue (variableName, lastValue);
}

//==============================================================================
SimpleGetVariable::SimpleGetVariable (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("getvariable");
    setDescription ("get a variable value");
    setCategories ("Basic");
    addOutlet ("variable string", CONTYPE_FLOAT);
    variableName = getAttribute ("arg1");
    // The variable's name is also the name of the notification this object answers to.
    setNotificationFlagText (variableName);
}

void SimpleGetVariable::notify (const std::string& name, void* payload)
{
    // A copy: whatever runs downstream may set the variable again.
    std::string text;

    // Whatever the payload was, the outlet gets text: a float 0.5 leaves as "0.500000" and an
    // integer 7 as "7". A null payload sends nothing.
    switch (kindOfPayload (name, payload, *this))
    {
        case BusPayload::none:    return;
        case BusPayload::bang:    text = "bang"; break;
        case BusPayload::number:  text = std::to_string (*static_cast<const float*> (payload)); break;
        case BusPayload::integer: text = std::to_string (*static_cast<const int32_t*> (payload)); break;
        case BusPayload::text:    text = static_cast<const char*> (payload); break;
    }

    sendString (0, text);
}

//==============================================================================
SimpleSend::SimpleSend (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("send");
    setDescription ("wirelessly send data");
    setCategories ("Basic");
    addInlet ("data", CONTYPE_FLOAT);
    busName = getAttribute ("arg1");
}

// Announces a payload under the bus name, with its kind on the chain for as long as notifyParent()
// runs. Payload and record belong to this call, so a listener must not keep the pointer.
void SimpleSend::sendOnBus (BusPayload kind, const void* payload)
{
    // A loop back into this send is bounded by the engine's message depth limit.
    const BusMessage message { payload, kind, currentBusMessage };
    // Linked in before notifying, because listeners call kindOfPayload() from inside the
    // notification.
    currentBusMessage = &message;
    notifyParent (busName, const_cast<void*> (payload));
    // Unlinks this record before it leaves the stack. If a receiver of send A triggers send B, the
    // chain is B then A during B, and A alone again here, so later listeners of A still find their
    // kind.
    currentBusMessage = message.outer;
}

void SimpleSend::bang (int inlet)
{
    // Real text rather than a bare marker, so a listener that treats the payload as a string reads
    // "bang". Nested bangs share this address, which does no harm because their records hold the
    // same kind.
    static const char bangText[] = "bang";

    if (inlet == 0)
        sendOnBus (BusPayload::bang, bangText);
}

// A null value is passed on as well; kindOfPayload() reports it as none, and "receive" answers
// that with a bang.
void SimpleSend::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
        sendOnBus (BusPayload::number, value);
}

void SimpleSend::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    // Text starting with '@' changes this object's own attributes, on whichever inlet it arrives,
    // and does not go onto the bus. The name is read again because the change may have been to the
    // first argument. An empty text has its terminator here and is sent like any other.
    if (text[0] == '@')
    {
        attributeChange (text);
        busName = getAttribute ("arg1");
        return;
    }

    if (inlet == 0)
        sendOnBus (BusPayload::text, text);
}

//==============================================================================
SimpleReceive::SimpleReceive (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("receive");
    setDescription ("wirelessly receive data");
    setCategories ("Basic");
    addOutlet ("data", CONTYPE_FLOAT);
    addOutlet ("string", CONTYPE_FLOAT);
    busName = getAttribute ("arg1");
    setNotificationFlagText (busName);
}

// Turns a bus payload back into outlet messages. A payload-less notification and a real bang both
// fire outlet 0, but only the real one also sends "bang" as text.
void SimpleReceive::notify (const std::string& name, void* payload)
{
    switch (kindOfPayload (name, payload, *this))
    {
        case BusPayload::none:
            sendBang (0);
            break;

        case BusPayload::bang:
            sendBang (0);
            sendString (1, "bang");
            break;

        case BusPayload::number:
            // The sender's pointer goes on unchanged, without a detour through a local copy.
            sendFloatPointer (*this, 0, static_cast<const float*> (payload));
            break;

        case BusPayload::integer:
            sendFloat (0, (float) *static_cast<const int32_t*> (payload));
            break;

        case BusPayload::text:
        {
            // Outlet 0 carries the number whose four bytes are the text's first four, so
            // that whatever listens there (the randomiser chains) hears a text as it hears
            // a number. A shorter text: its bytes, then zeros; nothing past its end is read.
            const auto* text = static_cast<const char*> (payload);
            // Starts as four zero bytes, and the copy stops after the terminator. "hello" has 6
            // bytes with its terminator, so 4 are copied ("hell"); "ok" has 3, so the fourth keeps
            // its zero.
            char bytes[sizeof (float)] = {};
            std::memcpy (bytes, text, std::min (sizeof (bytes), std::strlen (text) + 1));
            float number = 0.0f;
            std::memcpy (&number, bytes, sizeof (number));
            // The number goes out before the text, so whatever hangs on outlet 0 has run by the
            // time outlet 1 sends.
            sendFloat (0, number);
            sendString (1, text);
            break;
        }
    }
}

//==============================================================================
SimpleLoadbang::SimpleLoadbang (int argc, const std::string* argv) : SimpleObject ("loadbang", 0, 1, argc, argv)
{
    setupOutlet (CONTYPE_BANG, 0, "");
}

// The callback handed to the controller captures this object by pointer, so the object has to
// exist when the callback runs.
void SimpleLoadbang::activate()
{
    // Fires once the whole load has ended, after the parameter defaults, so every
    // target is connected and initialised; created at run time it fires at once.
    if (getController() != nullptr)
        getController()->whenLoaded ([this] { sendBang (0); });
    else
        sendBang (0);
}

void SimpleLoadbang::bang (int)
{
    sendBang (0);
}

//==============================================================================
SimplePrint::SimplePrint (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("print");
    setDescription ("print value to console for debug");
    addInlet ("", CONTYPE_FLOAT);
    label = getAttribute ("arg1");
}

void SimplePrint::output (const std::string& value)
{
    // With the label "freq", a value of 0.5 prints as "freq: 0.500000"; without one the line
    // starts with "print: ".
    const auto line = (label.empty() ? std::string ("print") : label) + ": " + value;

    // The value is data, never a format: a percent sign prints as itself.
    print ("%s", line.c_str());
}

void SimplePrint::bang (int)
{
    output ("bang");
}

void SimplePrint::floatvalue (int, const float* value)
{
    output (std::to_string (*value));
}

void SimplePrint::stringvalue (int, const char* text)
{
    // A null text still prints a line, with nothing after the label, which shows that a message
    // arrived.
    output (text != nullptr ? text : "");
}

//==============================================================================
SimpleBang::SimpleBang (int argc, const std::string* argv) : SimpleObject ("bang", 1, 1, argc, argv)
{
    setupInlet (CONTYPE_BANG, 0, "");
    setupOutlet (CONTYPE_BANG, 0, "");
    setDescription ("output a bang message when it receives");
    setCategories ("Basic");
}

void SimpleBang::bang (int)
{
    sendBang (0);
}

// The number is not looked at: 0 fires the bang just as 1 does.
void SimpleBang::floatvalue (int, const float*)
{
    sendBang (0);
}

void SimpleBang::stringvalue (int, const char*)
{
    sendBang (0);
}

//==============================================================================
SimpleFloat::SimpleFloat (int argc, const std::string* argv) : SimpleObject ("float", 2, 1, argc, argv)
{
    setupInlet (CONTYPE_BANG, 0, "output value");
    setupInlet (CONTYPE_FLOAT, 1, "store value");
    setupOutlet (CONTYPE_FLOAT, 0, "");
    setDescription ("store and recall a number");
    setCategories ("Basic");
}

// Delivers the address of the member, which is why the outlet is checked here first: outlets[0]
// must exist before it is dereferenced.
void SimpleFloat::bang (int)
{
    if (numOutlets > 0)
        deliverFloat (*outlets[0], &stored);
}

// Only the right inlet stores. A number on the left is a trigger and its value is dropped: with 3
// stored, an 8 on inlet 0 sends 3.
void SimpleFloat::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        stored = *value;
    else
        bang (0);
}

//==============================================================================
SimpleInt::SimpleInt (int argc, const std::string* argv) : SimpleObject ("int", 2, 1, argc, argv)
{
    setupInlet (CONTYPE_BANG, 0, "output value");
    setupInlet (CONTYPE_FLOAT, 1, "store value");
    setupOutlet (CONTYPE_FLOAT, 0, "");
    setDescription ("store and recall an integer");
    setCategories ("Basic");
}

// The integer becomes a float again on the way out, since outlets carry floats.
void SimpleInt::bang (int)
{
    sendFloat (0, (float) stored);
}

void SimpleInt::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        stored = numeric::truncateToInt32 (*value);
    else
        bang (0);
}

//==============================================================================
SimpleSymbol::SimpleSymbol (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("symbol");
    setDescription ("store a string and output when needed");
    addInlet ("bang - output stored string", CONTYPE_FLOAT);
    addInlet ("store a new string", CONTYPE_FLOAT);
    addOutlet ("output string", CONTYPE_FLOAT);
}

void SimpleSymbol::bang (int inlet)
{
    if (inlet == 0)
        sendString (0, stored.c_str());
}

// A number on either inlet sends the stored string; neither its value nor its inlet is looked at.
void SimpleSymbol::floatvalue (int, const float*)
{
    bang (0);
}

// Copies the text, because the caller's pointer need not outlive the call. Storing does not send,
// and text on the left inlet is ignored.
void SimpleSymbol::stringvalue (int inlet, const char* text)
{
    if (inlet == 1 && text != nullptr)
        stored = text;
}

//==============================================================================
namespace
{
/** The made-up words a randomised patch takes its name from, as written by
    tools/wordlist/generate.py. Plain character data: ten thousand string
    initialisers in one function would cost the compiler far more than the loop below. */
constexpr const char* wordListText[] = {
#include "objects/control/WordList.inc"
};
// The loop below runs to numWords and indexes this list with the same counter, so a list of
// another length must stop the build.
static_assert (std::size (wordListText) == SimpleRandomWord::numWords, "the word list has a fixed size");

/** Filled in index order before main and never changed. */
const std::array<std::string, SimpleRandomWord::numWords> kestro_wordlist = []
{
    std::array<std::string, SimpleRandomWord::numWords> words;

    for (size_t i = 0; i < words.size(); ++i)
        words[i] = wordListText[i];

    return words;
}();
} // namespace

//==============================================================================
SimpleUndoRedo::SimpleUndoRedo (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("undoredo");
    setDescription ("manages undo and redo");
    setCategories ("Basic");
    addInlet ("undo (bang)", CONTYPE_FLOAT);
    addInlet ("redo (bang)", CONTYPE_FLOAT);
}

// Asks the controller for its manager on each bang and does nothing without one. Bangs on inlets
// other than 0 and 1 have no effect.
void SimpleUndoRedo::bang (int inlet)
{
    auto* manager = getController() != nullptr ? getController()->getUndoManager() : nullptr;

    if (manager == nullptr)
        return;

    if (inlet == 0)
        manager->undo();
    else if (inlet == 1)
        manager->redo();
}

//==============================================================================
SimpleTempo::SimpleTempo (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("tempo");
    setDescription ("manages tempo");
    setCategories ("Basic");
    // The object has no inlet: its numbers arrive as notifications under this name.
    setNotificationFlagText ("tempo");
    addOutlet ("tempo", CONTYPE_FLOAT);
}

void SimpleTempo::floatvalue (int, const float* value)
{
    sendFloatPointer (*this, 0, value);
}

// Takes the payload to be a float, as the name rule in kindOfPayload() does for "tempo", and hands
// the pointer on without copying the number.
void SimpleTempo::notify (const std::string&, void* payload)
{
    if (payload != nullptr)
        floatvalue (0, static_cast<const float*> (payload));
}

//==============================================================================
SimplePluginFormat::SimplePluginFormat (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("pluginformat");
    setDescription ("outputs the plugin format for specific functionality (1=standalone, 2=au, 3=vst, 4=aax)");
    setCategories ("Basic");
    addInlet ("trigger output", CONTYPE_FLOAT);
    addOutlet ("output (1=st 0=everything else)", CONTYPE_FLOAT);
}

void SimplePluginFormat::bang (int)
{
    const auto* host = getController() != nullptr ? getController()->getHost() : nullptr;
    // Sends 1 when the host says it runs standalone and 0 otherwise, so a missing controller or
    // host looks the same as running as a plugin.
    sendFloat (0, host != nullptr && host->runsStandalone() ? 1.0f : 0.0f);
}

//==============================================================================
SimpleAudioSettings::SimpleAudioSettings (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("audiosettings");
    setDescription ("tells the standalone to display audio settings");
    setCategories ("Basic");
    addInlet ("show window", CONTYPE_FLOAT);
}

//==============================================================================
PluginBatchStart::PluginBatchStart (int argc, const std::string* argv)
    : SimpleUIBaseClass (argc, argv)
{
    setTypeName ("batchstart");
    setDescription ("tell object controller to start or end a batch (1/0)");
    setCategories ("Basic");
    addInlet ("start or end batch (1/0)", CONTYPE_FLOAT);
}

// Only decides whether a batch starts. The work is left to handleAsyncUpdate(), since it reaches
// the editor, which belongs to the message thread.
void PluginBatchStart::floatvalue (int, const float* value)
{
    // Not above 0 (NaN included) ends nothing: there is no batch to end.
    if (value != nullptr && *value > 0.0f)
        refresh();
}

void PluginBatchStart::handleAsyncUpdate()
{
    // Closes the current undo step, so changes made for the new batch are not undone together with
    // those before it. This happens even when no editor is open, while the steps below need one.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    auto* editor = getController() != nullptr ? getController()->getEditor() : nullptr;

    if (editor == nullptr)
        return;

    // The controller needs no second null test, because the editor found above came from it. The
    // host starts its fresh patch before the browser is cleared.
    if (auto* host = getController()->getHost())
        host->startFreshPatch();

    editor->clearBrowserForNewBatch();
}

//==============================================================================
SimplePatchChanged::SimplePatchChanged (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("patchchanged");
    setDescription ("tells the controller that patch has changed using notification system");
    setCategories ("Basic");
    setNotificationFlagText ("currentpatch");
    addInlet ("changed patch name", CONTYPE_FLOAT);
}

// Announces the text under this object's own notification name. The payload parameter is not
// const, hence the cast; listeners are expected to read the text, not write to it, and
// kindOfPayload() treats this name as text.
void SimplePatchChanged::stringvalue (int, const char* text)
{
    if (text != nullptr)
        notifyParent (getNotificationFlagText(), const_cast<char*> (text));
}

//==============================================================================
SimpleRandomWord::SimpleRandomWord (int argc, const std::string* argv)
    : SimpleUIBaseClass (argc, argv)
{
    setTypeName ("randomword");
    setDescription ("tell me a random word");
    setCategories ("Basic");
    addInlet ("do it", CONTYPE_FLOAT);
    addOutlet ("ok", CONTYPE_FLOAT);
    // Seeds the C library generator that handleAsyncUpdate() draws from; unseeded, std::rand()
    // would give the same words in the same order on every run.
    std::srand ((unsigned int) std::time (nullptr));
}

// Requests a word without choosing one; the draw and the output both happen in
// handleAsyncUpdate().
void SimpleRandomWord::bang (int)
{
    refresh();
}

void SimpleRandomWord::handleAsyncUpdate()
{
    const std::string word = wordForRandomValue (std::rand());
    sendString (0, word);
}

// The index is not checked, so it must lie between 0 and numWords - 1; a negative one would turn
// into a huge size_t. The returned reference stays valid until the program ends, because the list
// is constant and static.
const std::string& SimpleRandomWord::wordAt (int index) noexcept
{
    return kestro_wordlist[(size_t) index];
}
