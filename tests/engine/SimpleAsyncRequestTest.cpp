/*
 * Exercises requests whose work runs on the message thread, which here is the thread running the
 * tests. A call from another thread only sets a flag, and the work is done later by runPending(),
 * pump() or the timer. These act on all live requests together, so a test's requests can affect
 * one another's turn. Flags are set from short-lived threads that are joined before the outcome is
 * checked, which makes the results exact.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "engine/SimpleAsyncRequest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's own per-message dispatch (see MessagePump.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
TEST (SimpleAsyncRequest, OtherThreadsOnlyFlagAndOneRunServesThemAll)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });

    std::thread audio ([&]
                       {
                           EXPECT_NO_ALLOCATION (request.request());
                           // The second call meets a flag that is already set. It must not
                           // allocate either, and it adds no second run.
                           EXPECT_NO_ALLOCATION (request.request());
                       });
    audio.join();

    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (request.isPending());

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (request.isPending());

    // The first run cleared the flag, so this one finds nothing to do.
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
}

TEST (SimpleAsyncRequest, TheMessageThreadRunsAtOnce)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });

    std::thread audio ([&] { request.request(); });
    audio.join();

    // On the message thread the work runs inside this call. It also uses up the earlier flag, so
    // the runPending() below leaves the count at 1, not 2.
    request.request(); // serves the flag from the other thread too
    EXPECT_EQ (runs, 1);
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
}

TEST (SimpleAsyncRequest, CancelDropsAPendingRequest)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });
    std::thread audio ([&] { request.request(); });
    audio.join();

    // The flag is already set when the cancel comes, so the run below has to find it withdrawn.
    request.cancel();
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 0);
}

TEST (SimpleAsyncRequest, WorkMayDestroyAndCreateRequests)
{
    int laterRuns = 0, createdRuns = 0;
    std::unique_ptr<SimpleAsyncRequest> later, created;
    // The work captures both pointers by reference because they are still null here; later is
    // filled in below, before anything is flagged.
    SimpleAsyncRequest first ([&]
                              {
                                  // At this point later is flagged and waiting for its turn in the
                                  // same run, so the run must not reach for it once this returns.
                                  later.reset();
                                  created = std::make_unique<SimpleAsyncRequest> ([&] { ++createdRuns; });
                              });
    later = std::make_unique<SimpleAsyncRequest> ([&] { ++laterRuns; }); // served after first

    std::thread audio ([&] { first.request(); later->request(); });
    audio.join();

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (later, nullptr);
    EXPECT_EQ (laterRuns, 0); // destroyed before its turn
    // An assertion, not an expectation, because the next thread dereferences created.
    ASSERT_NE (created, nullptr);

    std::thread again ([&] { created->request(); });
    again.join();
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (createdRuns, 1);
}

TEST (SimpleAsyncRequest, AFlagSetDuringARunBehindItsPlaceIsServedByTheNext)
{
    // earlier is walked before later; later's work flags earlier from another thread,
    // after the run has passed it.
    int earlierRuns = 0;
    SimpleAsyncRequest earlier ([&] { ++earlierRuns; });
    SimpleAsyncRequest later ([&]
    {
        // The flag has to come from another thread, since a request() made here on the message
        // thread would run the work at once. The join makes sure it is set before the run goes on.
        std::thread audio ([&] { earlier.request(); });
        audio.join();
    });

    std::thread audio ([&] { later.request(); });
    audio.join();

    // The run does not go back for a flag set behind it, so earlier stays pending until the next
    // call.
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (earlierRuns, 0);
    EXPECT_TRUE (earlier.isPending());

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (earlierRuns, 1);
    EXPECT_FALSE (earlier.isPending());
}

TEST (SimpleAsyncRequest, FlaggedRequestsRunInTheOrderTheyWereMade)
{
    // Flagged in several orders from another thread; a run serves them in the order
    // they were made, whatever order the flags came in.
    const std::vector<std::vector<int>> flagOrders { { 0, 1, 2, 3 }, { 3, 2, 1, 0 }, { 2, 0, 3, 1 }, { 1, 3 } };

    for (const auto& flagOrder : flagOrders)
    {
        std::vector<int> ran;
        std::vector<std::unique_ptr<SimpleAsyncRequest>> requests;

        // Each request records its own index, so ran lists the requests by when they were made.
        for (int k = 0; k < 4; ++k)
            requests.push_back (std::make_unique<SimpleAsyncRequest> ([&ran, k] { ran.push_back (k); }));

        std::thread audio ([&]
        {
            for (int k : flagOrder)
                requests[(size_t) k]->request();
        });
        audio.join();

        SimpleAsyncRequest::runPending();

        // Indexes follow the order of creation, so sorting gives the expected order: { 2, 0, 3, 1
        // } becomes { 0, 1, 2, 3 }, and { 1, 3 } stays as it is, with requests 0 and 2 not run.
        auto expected = flagOrder;
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (ran, expected) << "flagged " << ::testing::PrintToString (flagOrder);
    }
}

TEST (SimpleAsyncRequest, ARequestDestroyedWhileFlaggedLeavesTheOthersServed)
{
    // Three requests flagged in a row; one goes away before the run, wherever it sits
    // among the flagged ones (newest, middle, oldest flag).
    for (int gone = 0; gone < 3; ++gone)
    {
        std::vector<int> ran;
        std::vector<std::unique_ptr<SimpleAsyncRequest>> requests;

        for (int k = 0; k < 3; ++k)
            requests.push_back (std::make_unique<SimpleAsyncRequest> ([&ran, k] { ran.push_back (k); }));

        std::thread audio ([&]
        {
            for (auto& r : requests)
                r->request();
        });
        audio.join();

        // The flags were set in index order, so gone = 0 removes the oldest flag and gone = 2 the
        // newest. With gone = 1 the run should give { 0, 2 }.
        requests[(size_t) gone].reset();
        SimpleAsyncRequest::runPending();

        std::vector<int> expected;
        for (int k = 0; k < 3; ++k)
            if (k != gone)
                expected.push_back (k);

        EXPECT_EQ (ran, expected) << "destroyed request " << gone;

        // The list is sound afterwards: the survivors can be flagged and served again.
        ran.clear();
        std::thread again ([&]
        {
            // The destroyed request leaves a null pointer in the vector, which has to be skipped.
            for (auto& r : requests)
                if (r != nullptr)
                    r->request();
        });
        again.join();
        SimpleAsyncRequest::runPending();
        EXPECT_EQ (ran, expected) << "after destroying request " << gone;
    }
}

TEST (SimpleAsyncRequest, ACancelledRequestFlaggedAgainRunsOnce)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });

    // Flag, cancel, flag, flag: the cancel must not swallow the flags after it, and together they
    // still give one run.
    std::thread audio ([&]
    {
        request.request();
        request.cancel();
        EXPECT_NO_ALLOCATION (request.request());
        request.request();
    });
    audio.join();

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);

    // Cancelled and never flagged again: the run passes it by, and a later flag is served.
    std::thread cancelled ([&] { request.request(); request.cancel(); });
    cancelled.join();
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);

    std::thread later ([&] { request.request(); });
    later.join();
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 2);
}

TEST (SimpleAsyncRequest, FlagsFromSeveralThreadsAtOnceAreAllServed)
{
    // Each thread flags its own requests and every other thread's, over and over, so
    // links into the list race; every request runs exactly once per run.
    constexpr int threads = 4, perThread = 64, rounds = 3;
    // Plain ints are enough: the work runs on this thread, after the flaggers have been joined.
    std::vector<int> runs ((size_t) (threads * perThread), 0);
    std::vector<std::unique_ptr<SimpleAsyncRequest>> requests;

    for (size_t k = 0; k < runs.size(); ++k)
        requests.push_back (std::make_unique<SimpleAsyncRequest> ([&runs, k] { ++runs[k]; }));

    for (int round = 1; round <= rounds; ++round)
    {
        std::vector<std::thread> flaggers;

        for (int t = 0; t < threads; ++t)
            flaggers.emplace_back ([&, t]
            {
                // Thread t starts at request t * 64 and wraps at 256, so the threads begin at 0,
                // 64, 128 and 192 and then move into each other's ranges.
                for (int pass = 0; pass < 4; ++pass)
                    for (size_t k = 0; k < requests.size(); ++k)
                        requests[(k + (size_t) (t * perThread)) % requests.size()]->request();
            });

        for (auto& f : flaggers)
            f.join();

        SimpleAsyncRequest::runPending();

        // Each request was flagged 16 times in the round, by four threads in four passes, yet its
        // count may rise by only one.
        for (size_t k = 0; k < runs.size(); ++k)
            ASSERT_EQ (runs[k], round) << "request " << k << " in round " << round;
    }
}

TEST (SimpleAsyncRequest, TheTimerServesRequestsWithoutHelp)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });
    std::thread audio ([&] { request.request(); });
    audio.join();

    // Waits for the timer's message (blocking on the queue, no sleep); bounded.
    for (int i = 0; i < 200 && runs == 0; ++i)
        juce::dispatchNextMessageOnSystemQueue (false);

    // Nothing here calls runPending(), so the count can only come from work done while messages
    // were dispatched. The loop is bounded by 200 messages, not by time.
    EXPECT_EQ (runs, 1);
}

TEST (SimpleAsyncRequest, EveryTickWorkRunsAtEachRunAskedOrNot)
{
    int polls = 0, asked = 0;
    SimpleAsyncRequest request ([&] { ++asked; });

    {
        // The tag makes this work run at each run without a flag. The inner block ends its life
        // before the last check.
        SimpleAsyncRequest poll ([&] { ++polls; }, SimpleAsyncRequest::EveryTick {});
        SimpleAsyncRequest::runPending();
        SimpleAsyncRequest::runPending();
        EXPECT_EQ (polls, 2);
        EXPECT_EQ (asked, 0) << "the others still wait for their flag";

        std::thread audio ([&] { request.request(); });
        audio.join();
        SimpleAsyncRequest::runPending();
        // The third run serves both kinds: poll for the third time, and request for the first
        // because it is now flagged.
        EXPECT_EQ (polls, 3);
        EXPECT_EQ (asked, 1);
    }

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (polls, 3) << "gone with its request";
    EXPECT_EQ (asked, 1);
}

TEST (SimpleAsyncRequest, APumpServesRequestsUntilItStopsThenTheTimerAgain)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });
    // Flags from a thread of its own, because on the message thread request() would do the work
    // itself and leave nothing for the pump or the timer.
    auto flagElsewhere = [&]
    {
        std::thread audio ([&] { request.request(); });
        audio.join();
    };

    flagElsewhere();
    // Besides serving the flag, a pump moves the timer to the watchMs interval, as checked below.
    SimpleAsyncRequest::pump();
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (SimpleAsyncRequest::getTimerIntervalMs(), SimpleAsyncRequest::watchMs);

    flagElsewhere();
    SimpleAsyncRequest::pump();
    EXPECT_EQ (runs, 2);

    // No pump any more: the timer notices and serves the next request itself.
    flagElsewhere();
    // The loop stops as soon as the count moves from 2 to 3. By then the timer must also be back
    // at its usual interval, 1000 / timerHz.
    for (int i = 0; i < 200 && runs == 2; ++i)
        juce::dispatchNextMessageOnSystemQueue (false);

    EXPECT_EQ (runs, 3);
    EXPECT_EQ (SimpleAsyncRequest::getTimerIntervalMs(), 1000 / SimpleAsyncRequest::timerHz);
}
} // namespace
