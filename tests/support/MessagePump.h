#pragma once

namespace test
{
/** Runs the messages waiting on the message thread's queue (callAsync, async
    updates, timers that are due), then the pending asynchronous requests, as
    their timer's next tick would. Call on the message thread. */
void pumpMessages (int maxMessages = 1000);
} // namespace test
