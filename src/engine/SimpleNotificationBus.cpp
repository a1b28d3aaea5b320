/*
 * Delivers named notifications straight to the objects subscribed to them, maps names to data
 * records it does not own, and runs queued work in order. Unsubscribing only nulls entries, so
 * delivery skips nulls.
 */
#include "engine/SimpleNotificationBus.h"

#include "engine/SimpleObject.h"

void SimpleNotificationBus::notify (const std::string& name, const void* payload)
{
    if (tap != nullptr)
        tap->notify (name, const_cast<void*> (payload));

    const auto found = subscribers.find (name);

    if (found == subscribers.end())
        return;

    auto& list = found->second;

    // The index and the size, read again each time, stay valid if a subscriber adds another under
    // this name and the vector reallocates; the newcomer is then notified too.
    for (size_t k = 0; k < list.size(); ++k)
    {
        if (auto* object = list[k])
        {
            const MessageDepthGuard guard (*object);

            if (guard.allows())
                object->notify (name, const_cast<void*> (payload));
        }
    }
}

void SimpleNotificationBus::subscribe (const std::string& name, SimpleObject* object)
{
    subscribers[name].push_back (object);
}

void SimpleNotificationBus::unsubscribe (const std::string& name, SimpleObject* object)
{
    const auto found = subscribers.find (name);

    if (found == subscribers.end())
        return;

    // No early exit: an object subscribed twice has two entries, and both must go.
    for (auto& entry : found->second)
        if (entry == object)
            entry = nullptr;
}

const std::vector<SimpleObject*>* SimpleNotificationBus::findSubscribers (const std::string& name) const
{
    const auto found = subscribers.find (name);
    return found != subscribers.end() ? &found->second : nullptr;
}

KestroData* SimpleNotificationBus::findNamedData (const std::string& name) const
{
    const auto found = namedData.find (name);
    return found != namedData.end() ? found->second : nullptr;
}

void SimpleNotificationBus::registerNamedData (const std::string& name, KestroData* record)
{
    if (record != nullptr)
        namedData[name] = record;
}

void SimpleNotificationBus::unregisterNamedData (KestroData* record)
{
    if (record == nullptr)
        return;

    const auto found = namedData.find (record->name);

    // A later record may have taken over the name; comparing pointers keeps that one registered.
    if (found != namedData.end() && found->second == record)
        namedData.erase (found);
}

void SimpleNotificationBus::runAfterLoad()
{
    // Index loop: a task may queue more.
    for (size_t k = 0; k < afterLoad.size(); ++k)
    {
        // Moved out first, because a task that queues more can reallocate the vector and would
        // otherwise destroy itself while running.
        auto work = std::move (afterLoad[k]);
        work();
    }

    afterLoad.clear();
}
