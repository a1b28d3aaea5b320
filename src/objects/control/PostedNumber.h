#pragma once

#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"

#include <atomic>
#include <string>

/** Writes a number into an object's attribute and asks its view to repaint, on
    the message thread: at once when called there, otherwise on the next tick
    of the request timer (the attribute store keeps one writer). The latest
    number wins when several arrive before the tick. Construct and destroy on
    the message thread. */
class PostedNumber final
{
public:
    PostedNumber (SimpleObject& o, const char* k) : owner (o), key (k) {}

    /** Any thread; off the message thread it only stores and flags. */
    void post (float x) noexcept
    {
        latest.store (x);
        request.request();
    }

private:
    void write()
    {
        owner.setAttribute (key, std::to_string (latest.load()));

        if (owner.getView() != nullptr)
            owner.getView()->requestRefresh();
    }

    SimpleObject& owner;
    const char* key;
    std::atomic<float> latest { 0.0f };
    SimpleAsyncRequest request { [this] { write(); } };
};
