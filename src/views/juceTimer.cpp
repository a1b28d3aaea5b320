/*
 * Each tick sets the attribute to an empty text, then asks the view to refresh if it has a host.
 */
#include "views/juceTimer.h"

#include "engine/SimpleObject.h"

juceTimer::juceTimer (SimpleObject* o, int intervalMs, bool shouldRepeat, std::string name)
    : object (o), interval (intervalMs), repeat (shouldRepeat), attribute (std::move (name))
{
}

juceTimer::~juceTimer()
{
    stopTimer();
}

void juceTimer::timerCallback()
{
    // Stopping comes before the null check, so a one-shot timer ends even without an object.
    if (! repeat)
        stopTimer();

    if (object == nullptr)
        return;

    object->setAttribute (attribute.c_str(), "");

    if (object->getView() != nullptr && object->getView()->getHost() != nullptr)
        object->getView()->requestRefresh();
}
