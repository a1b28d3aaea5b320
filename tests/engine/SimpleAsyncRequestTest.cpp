#include "AllocationGuard.h"
#include "MessagePump.h"
#include "engine/SimpleAsyncRequest.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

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
                           EXPECT_NO_ALLOCATION (request.request());
                       });
    audio.join();

    EXPECT_EQ (runs, 0);
    EXPECT_TRUE (request.isPending());

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
    EXPECT_FALSE (request.isPending());

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 1);
}

TEST (SimpleAsyncRequest, TheMessageThreadRunsAtOnce)
{
    int runs = 0;
    SimpleAsyncRequest request ([&] { ++runs; });

    std::thread audio ([&] { request.request(); });
    audio.join();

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

    request.cancel();
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (runs, 0);
}

TEST (SimpleAsyncRequest, WorkMayDestroyAndCreateRequests)
{
    int laterRuns = 0, createdRuns = 0;
    std::unique_ptr<SimpleAsyncRequest> later, created;
    SimpleAsyncRequest first ([&]
                              {
                                  later.reset();
                                  created = std::make_unique<SimpleAsyncRequest> ([&] { ++createdRuns; });
                              });
    later = std::make_unique<SimpleAsyncRequest> ([&] { ++laterRuns; }); // served after first

    std::thread audio ([&] { first.request(); later->request(); });
    audio.join();

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (later, nullptr);
    EXPECT_EQ (laterRuns, 0); // destroyed before its turn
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
        std::thread audio ([&] { earlier.request(); });
        audio.join();
    });

    std::thread audio ([&] { later.request(); });
    audio.join();

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (earlierRuns, 0);
    EXPECT_TRUE (earlier.isPending());

    SimpleAsyncRequest::runPending();
    EXPECT_EQ (earlierRuns, 1);
    EXPECT_FALSE (earlier.isPending());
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

    EXPECT_EQ (runs, 1);
}

TEST (SimpleAsyncRequest, EveryTickWorkRunsAtEachRunAskedOrNot)
{
    int polls = 0, asked = 0;
    SimpleAsyncRequest request ([&] { ++asked; });

    {
        SimpleAsyncRequest poll ([&] { ++polls; }, SimpleAsyncRequest::EveryTick {});
        SimpleAsyncRequest::runPending();
        SimpleAsyncRequest::runPending();
        EXPECT_EQ (polls, 2);
        EXPECT_EQ (asked, 0) << "the others still wait for their flag";

        std::thread audio ([&] { request.request(); });
        audio.join();
        SimpleAsyncRequest::runPending();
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
    auto flagElsewhere = [&]
    {
        std::thread audio ([&] { request.request(); });
        audio.join();
    };

    flagElsewhere();
    SimpleAsyncRequest::pump();
    EXPECT_EQ (runs, 1);
    EXPECT_EQ (SimpleAsyncRequest::getTimerIntervalMs(), SimpleAsyncRequest::watchMs);

    flagElsewhere();
    SimpleAsyncRequest::pump();
    EXPECT_EQ (runs, 2);

    // No pump any more: the timer notices and serves the next request itself.
    flagElsewhere();
    for (int i = 0; i < 200 && runs == 2; ++i)
        juce::dispatchNextMessageOnSystemQueue (false);

    EXPECT_EQ (runs, 3);
    EXPECT_EQ (SimpleAsyncRequest::getTimerIntervalMs(), 1000 / SimpleAsyncRequest::timerHz);
}
} // namespace
