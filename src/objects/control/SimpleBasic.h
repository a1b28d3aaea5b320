#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "objects/control/SimpleUIBaseClass.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

/** Sends a number through outlet k by the pointer given, not a copy, so a
    receiver sees the very value the sender holds (a stored field, or the
    number that arrived). Dropped when the outlet has no target. */
void sendFloatPointer (SimpleObject& sender, int k, const float* value);

/** What a notification's untyped payload holds. */
enum class BusPayload { none, bang, number, integer, text };

/** Tells the kind of a payload delivered under a name: what a "send" put on the
    bus on this thread, else the kind the name always carries (numbers for
    "tempo" and the like, 32-bit integers for MIDI and array writes), else text. */
BusPayload kindOfPayload (const std::string& name, const void* payload, const SimpleObject& receiver);

//==============================================================================
/** "setvariable": sets a patch variable to the number (as six-decimal text) or
    text arriving at its inlet. A number equal to the last one this object set
    is not set again. The variable is set on the message thread: storing its
    text allocates and the controller may write settings. A number arriving on
    another thread (the audio thread) is kept in an atomic and set by the next
    run of the message thread's deferred work; only the last one counts. */
class SimpleSetVariable final : public SimpleObject
{
public:
    SimpleSetVariable (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

private:
    void setNumber (float value);

    std::string variableName, lastValue;
    // The last number set or handed over; NaN after a text, so any number differs.
    std::atomic<float> lastNumber { std::numeric_limits<float>::quiet_NaN() };
    std::atomic<float> handedOver { 0.0f };
    SimpleAsyncRequest setOnMessageThread { [this] { setNumber (handedOver.load()); } };
};

/** "getvariable": sends each new value of its patch variable as text. */
class SimpleGetVariable final : public SimpleObject
{
public:
    SimpleGetVariable (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
    void notify (const std::string& name, void* payload) override;

private:
    std::string variableName;
};

/** "send": puts a bang, number or text on the notification bus under its name.
    A message may loop back into the same "send" while it is sending: a loop that
    ends by itself runs to its end, a runaway one stops at the message depth limit. */
class SimpleSend final : public SimpleObject
{
public:
    SimpleSend (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

private:
    void sendOnBus (BusPayload kind, const void* payload);

    std::string busName;
};

/** "receive": passes what arrives on the bus under its name on: a bang as a bang
    from outlet 0 and the text "bang" from outlet 1, a number as a number from
    outlet 0, a text as the number of its first four bytes from outlet 0 and then
    as the text from outlet 1. A notification without a payload arrives as a bang
    on outlet 0 only. */
class SimpleReceive final : public SimpleObject
{
public:
    SimpleReceive (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
    void notify (const std::string& name, void* payload) override;

private:
    std::string busName;
};

/** "loadbang": sends one bang when the load pass activates it, once the patch's
    connections exist. */
class SimpleLoadbang final : public SimpleObject
{
public:
    SimpleLoadbang (int argc, const std::string* argv);

    void render (int) override {}
    void activate() override;
    void bang (int inlet) override;
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
};

/** "print": writes each message to the log as "label: value" (the label is the
    first argument; "print" without one). Allocates: never on the audio path. */
class SimplePrint final : public SimpleObject
{
public:
    SimplePrint (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

    void output (const std::string& value);

private:
    std::string label;
};

//==============================================================================
/** "bang": turns anything into a bang. */
class SimpleBang final : public SimpleObject
{
public:
    SimpleBang (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
};

/** "float": stores a number on the right inlet, sends it when the left is triggered. */
class SimpleFloat final : public SimpleObject
{
public:
    SimpleFloat (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float stored = 0.0f;
};

/** "int": as "float", but stores the number truncated toward zero. */
class SimpleInt final : public SimpleObject
{
public:
    SimpleInt (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    int32_t stored = 0;
};

/** "symbol": stores a text on the right inlet, sends it on a bang or a number. */
class SimpleSymbol final : public SimpleObject
{
public:
    SimpleSymbol (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

private:
    std::string stored;
};

//==============================================================================
// Bridges from the patch to the host and the application.

/** "undoredo": inlet 0 undoes and inlet 1 redoes on the controller's undo manager
    (a bang or any number). Meant for the message thread, where the manager lives. */
class SimpleUndoRedo final : public SimpleObject
{
public:
    SimpleUndoRedo (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float*) override { bang (inlet); }
};

/** "tempo": passes the host tempo announced under "tempo" straight on, on the
    thread that announces it (the audio thread). */
class SimpleTempo final : public SimpleObject
{
public:
    SimpleTempo (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void notify (const std::string& name, void* payload) override;
};

/** "pluginformat": 1.0 when the processor runs as the standalone application,
    else 0.0, on any bang or number. */
class SimplePluginFormat final : public SimpleObject
{
public:
    SimplePluginFormat (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int, const float*) override { bang (0); }
};

/** "audiosettings": kept for patches that use it; it has no effect. */
class SimpleAudioSettings final : public SimpleObject
{
public:
    SimpleAudioSettings (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
};

/** "batchstart": a number above 0 starts a new batch of changes on the message
    thread: a new undo transaction and, with an editor, a fresh preset (template
    metadata, no path) and a cleared save dialogue. */
class PluginBatchStart final : public SimpleUIBaseClass,
                               public SimpleUndoManagerUser
{
public:
    PluginBatchStart (int argc, const std::string* argv);

    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void handleAsyncUpdate() override;

    void setUndoManager (juce::UndoManager* manager) noexcept override { undoManager = manager; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

private:
    juce::UndoManager* undoManager = nullptr;
};

/** "patchchanged": announces a text as the current patch name ("currentpatch") to
    every subscriber, before the call returns. */
class SimplePatchChanged final : public SimpleObject
{
public:
    SimplePatchChanged (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int inlet, const char* text) override;
};

/** "randomword": sends a random entry of the word list on a bang or a number;
    the draw happens on the message thread. */
class SimpleRandomWord final : public SimpleUIBaseClass
{
public:
    SimpleRandomWord (int argc, const std::string* argv);

    void bang (int inlet) override;
    void floatvalue (int, const float*) override { bang (0); }
    void handleAsyncUpdate() override;

    /** The size of the word list, and the modulus of every draw. */
    static constexpr int numWords = 10000;

    /** Entry index of the word list, 0 to numWords - 1. */
    static const std::string& wordAt (int index) noexcept;

    /** The word a value of rand() picks. */
    static const std::string& wordForRandomValue (int value) noexcept { return wordAt (value % numWords); }
};
