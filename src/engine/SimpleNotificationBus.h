#pragma once

#include "engine/KestroData.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class SimpleObject;

/** The patch's named notifications, its named data records and the work queued
    for the end of a load. Part of SimpleObjectController, which forwards to it.

    Subscriptions and named data are written on the message thread while the audio
    side is kept out of the graph (a load, or an object made or destroyed); notify
    runs on the caller's thread, the audio thread included. */
class SimpleNotificationBus final
{
public:
    SimpleNotificationBus() = default;
    SimpleNotificationBus (const SimpleNotificationBus&) = delete;
    SimpleNotificationBus& operator= (const SimpleNotificationBus&) = delete;

    /** Delivers a named notification to every subscriber, synchronously, on the
        caller's thread. A name without subscribers costs one lookup and stores
        nothing; allocates nothing. */
    void notify (const std::string& name, const void* payload);

    /** Adds the object to the name's subscribers. */
    void subscribe (const std::string& name, SimpleObject* object);
    /** Clears the object's entries under the name; the list keeps its length, so a
        notification walking it meanwhile stays in step. */
    void unsubscribe (const std::string& name, SimpleObject* object);
    /** The name's subscribers (with cleared entries), or null when it has none. */
    const std::vector<SimpleObject*>* findSubscribers (const std::string& name) const;
    /** Forgets every subscription (a new load). */
    void clearSubscribers() { subscribers.clear(); }

    /** Sees every notification before the subscribers do, whatever its name; it is
        not a subscriber and survives patch loads. For tools that trace a run. Set
        on the message thread while no block runs. */
    void setTap (SimpleObject* object) noexcept { tap = object; }
    SimpleObject* getTap() const noexcept { return tap; }

    KestroData* findNamedData (const std::string& name) const;
    /** Registers a record under a name; the caller keeps ownership. */
    void registerNamedData (const std::string& name, KestroData* record);
    /** Forgets the record when it is the one registered under its name. */
    void unregisterNamedData (KestroData* record);
    void clearNamedData() { namedData.clear(); }

    /** Queues work for the end of the current load. */
    void queueAfterLoad (std::function<void()> work) { afterLoad.push_back (std::move (work)); }
    /** Runs the queued work in order; a task may queue more, which runs too. */
    void runAfterLoad();
    void clearAfterLoad() { afterLoad.clear(); }

private:
    // Written on the message thread with the audio side kept out; read by notify on
    // any thread.
    std::map<std::string, std::vector<SimpleObject*>> subscribers;
    // Written on the message thread with the audio side kept out (or no block
    // running); read by notify on any thread.
    SimpleObject* tap = nullptr;
    // Message thread only (loads, and objects that share a record by name).
    std::map<std::string, KestroData*> namedData;
    // Message thread only, during a load.
    std::vector<std::function<void()>> afterLoad;
};
