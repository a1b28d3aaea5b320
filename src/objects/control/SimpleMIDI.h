#pragma once

#include "engine/SimpleObject.h"

/** Mix-in of the MIDI input objects. The five hooks are never called: the objects
    receive MIDI as notifications. lastEvent and learnMode serve "midiin" only. */
class SimpleMidiObject
{
public:
    virtual ~SimpleMidiObject() = default;
    virtual void midiin (int, int, int, int) {}
    virtual void midipb (int, int, int, int) {}
    virtual void midicc (int, int, int, int) {}
    virtual void midipp (int, int, int, int) {}
    virtual void midicp (int, int, int) {}

    /** Note, velocity, channel and sample offset of the last "midiin" notification.
        Written and read where the notifications arrive: audio thread. */
    float lastEvent[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    /** Written and read by the learn inlets: message thread. */
    bool learnMode = false;
};

/** "midiin": sends note, velocity, channel and offset of every note event (outlet 0
    first). Inlet 0 sets (number) or toggles (bang) MIDI-learn mode for the whole
    instrument; a bang on inlet 1 forgets every learned controller. Notifications
    arrive on the audio thread; the learn inlets are driven on the message thread. */
class SimpleMidiIn final : public SimpleObject, public SimpleMidiObject
{
public:
    SimpleMidiIn (int argc, const std::string* argv);
    ~SimpleMidiIn() override = default;

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void notify (const std::string& name, void* payload) override;

private:
    void setLearnMode (bool on, bool clearSelection);
    void clearAssignments();
};

/** Base of "midicc", "midipb", "midipp" and "midicp": sends the integers of its
    notification as numbers, outlet 0 first. Messages do nothing. */
class SimpleMidiForwarder : public SimpleObject, public SimpleMidiObject
{
public:
    SimpleMidiForwarder (const char* name, const char* text, const char* const* outletNames, int count,
                         int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
    /** The name is not tested: the object is subscribed to its own name only. */
    void notify (const std::string& name, void* payload) override;
};

/** "midicc": channel, controller number, value, offset. */
class SimpleMidiCC final : public SimpleMidiForwarder
{
public:
    SimpleMidiCC (int argc, const std::string* argv);
};

/** "midipb": channel, bend value (0 to 16383), 0, offset. */
class SimpleMidiPB final : public SimpleMidiForwarder
{
public:
    SimpleMidiPB (int argc, const std::string* argv);
};

/** "midipp": channel, key, pressure, offset. */
class SimpleMidiPP final : public SimpleMidiForwarder
{
public:
    SimpleMidiPP (int argc, const std::string* argv);
};

/** "midicp": channel, pressure, offset. */
class SimpleMidiCP final : public SimpleMidiForwarder
{
public:
    SimpleMidiCP (int argc, const std::string* argv);
};
