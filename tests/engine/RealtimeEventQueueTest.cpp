/*
 * Exercises a bounded queue of closures that push() fills and process() runs in order. Most tests
 * use a single thread and pin down what happens at the capacity, over many small drains, for a
 * push made inside a drain and for discarded events, while one runs a producer against a consumer
 * thread. The last test follows the captured state instead of the results, because a closure
 * outlives its run.
 */
#include "engine/RealtimeEventQueue.h"

#include "AllocationGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST (RealtimeEventQueue, FillsToCapacityThenDrops)
{
    RealtimeEventQueue q (1);
    // This replaces the capacity of 1 given to the constructor, so 65536 of the 65537 pushes fit
    // and one is refused.
    q.setCapacity (65536);
    std::vector<int> ran;
    ran.reserve (65537);

    int dropped = 0;

    for (int i = 0; i < 65537; ++i)
        if (! q.push ([&ran, i] { ran.push_back (i); }))
            ++dropped;

    EXPECT_EQ (dropped, 1);
    EXPECT_EQ (q.size(), 65536);
    q.process();
    ASSERT_EQ (ran.size(), 65536u);

    // Finding i at index i also shows which event was lost: the last push was refused, and no
    // older event was overwritten.
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ (ran[(size_t) i], i);

    EXPECT_EQ (q.size(), 0);
    q.process(); // an empty drain does nothing
    EXPECT_EQ (ran.size(), 65536u);
}

TEST (RealtimeEventQueue, OrderHoldsAcrossTheWrap)
{
    // Five events a round do not divide 7, so counted modulo 7 the rounds start at 0, 5, 3, 1 and
    // so on, and batches straddle the end.
    RealtimeEventQueue q (7);
    std::vector<int> ran;
    int next = 0;

    for (int round = 0; round < 50; ++round)
    {
        for (int k = 0; k < 5; ++k)
        {
            // Each closure needs its own copy, since next has moved on by the time the drain runs.
            const int value = next++;
            ASSERT_TRUE (q.push ([&ran, value] { ran.push_back (value); }));
        }

        q.process();
    }

    ASSERT_EQ (ran.size(), 250u);

    for (int i = 0; i < 250; ++i)
        ASSERT_EQ (ran[(size_t) i], i);
}

TEST (RealtimeEventQueue, EventsPushedDuringADrainWaitForTheNext)
{
    RealtimeEventQueue q (16);
    int ran = 0;
    // The inner push happens while the outer closure runs. A first drain that also ran it would
    // give 11 instead of 1.
    q.push ([&] { ++ran; q.push ([&] { ran += 10; }); });
    q.process();
    EXPECT_EQ (ran, 1);
    q.process();
    EXPECT_EQ (ran, 11);
}

TEST (RealtimeEventQueue, DrainDoesNotAllocate)
{
    RealtimeEventQueue q (64);
    std::vector<double> big (8, 1.0); // a capture too large for std::function's local buffer
    double sum = 0;

    // Copying the vector into each closure allocates here, outside the guarded call, so the guard
    // measures the drain alone.
    for (int i = 0; i < 32; ++i)
        q.push ([big, &sum] { sum += big[0]; });

    EXPECT_NO_ALLOCATION (q.process());
    EXPECT_EQ (sum, 32.0);
}

TEST (RealtimeEventQueue, OneProducerOneConsumer)
{
    RealtimeEventQueue q (256);
    constexpr int total = 200000;
    std::atomic<bool> done { false };
    std::vector<int> received;
    received.reserve (total);

    std::thread consumer ([&]
    {
        // The flag has to be read before the size: done is set after the last push, so an empty
        // queue seen after it is finally empty.
        while (! done.load() || q.size() > 0)
            q.process();
    });

    // A full ring refuses the push, so the same i is tried again until the consumer has made room.
    // Only the consumer touches received before the join, so it needs no lock.
    for (int i = 0; i < total; ++i)
        while (! q.push ([&received, i] { received.push_back (i); }))
            std::this_thread::yield();

    done.store (true);
    consumer.join();

    ASSERT_EQ (received.size(), (size_t) total);

    for (int i = 0; i < total; ++i)
        ASSERT_EQ (received[(size_t) i], i);
}

TEST (RealtimeEventQueue, DiscardedEventsNeverRun)
{
    RealtimeEventQueue q (4);
    int ran = 0;
    q.push ([&] { ++ran; });
    q.push ([&] { ++ran; });
    q.discardPending();
    EXPECT_EQ (q.size(), 0);
    q.process();
    EXPECT_EQ (ran, 0);

    for (int i = 0; i < 4; ++i) // the whole ring is usable again
        EXPECT_TRUE (q.push ([&] { ++ran; }));

    q.process();
    EXPECT_EQ (ran, 4);
}

TEST (RealtimeEventQueue, EveryHeldClosureIsFreedOnce)
{
    // A closure stays in its slot after it ran; the queue must still free it, once,
    // however its slot ends.
    struct Case { const char* name; void (*end) (std::unique_ptr<RealtimeEventQueue>&); long heldAfter; int ran; };
    // heldAfter is how many closures still hold the token after the step, and ran is how often it
    // was incremented. Discarding leaves 2 held: the waiting pair is freed unrun, the pair that
    // ran stays in its slots.
    const Case cases[] = {
        { "queue destroyed", [] (std::unique_ptr<RealtimeEventQueue>& q) { q.reset(); }, 0, 2 },
        { "capacity changed", [] (std::unique_ptr<RealtimeEventQueue>& q) { q->setCapacity (8); }, 0, 2 },
        { "pending discarded", [] (std::unique_ptr<RealtimeEventQueue>& q) { q->discardPending(); }, 2, 2 },
        { "every slot overwritten", [] (std::unique_ptr<RealtimeEventQueue>& q)
          {
              // Runs the two waiting events, which brings the token to 4; the empty closures then
              // replace all four that hold it.
              q->process();

              // The ring holds at most four, so the fifth slot is written after a drain.
              for (int k = 0; k < 5; ++k)
              {
                  ASSERT_TRUE (q->push ([] {}));
                  q->process();
              }
          }, 0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto token = std::make_shared<int> (0);
        auto q = std::make_unique<RealtimeEventQueue> (4);

        // Two events run and stay in their slots, two wait.
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE (q->push ([token] { ++*token; }));

        q->process();

        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE (q->push ([token] { ++*token; }));

        // One reference is the local token, two belong to the closures that ran and two to those
        // waiting.
        EXPECT_EQ (token.use_count(), 5);
        c.end (q);
        EXPECT_EQ (token.use_count() - 1, c.heldAfter);
        EXPECT_EQ (*token, c.ran);
        q.reset();
        EXPECT_EQ (token.use_count(), 1);
    }
}
