#pragma once

namespace test
{
/** Runs the messages waiting on the message thread's queue (callAsync, async
    updates, timers that are due). Call on the message thread. */
void pumpMessages (int maxMessages = 1000);
} // namespace test
