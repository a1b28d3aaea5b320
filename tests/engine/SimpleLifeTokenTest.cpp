#include "engine/RealtimeEventQueue.h"
#include "engine/SimpleLifeToken.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** Counts into a total that outlives it, through closures it queues. */
struct Counter
{
    explicit Counter (int& t) : total (t) {}
    void queueAdd (RealtimeEventQueue& queue, int n) { queue.push (life.guard ([this, n] { total += n; })); }

    int& total;
    SimpleLife life;
};
} // namespace

TEST (SimpleLife, QueuedWorkRunsOnlyWhileItsOwnerLives)
{
    RealtimeEventQueue queue (8);
    int total = 0;
    auto kept = std::make_unique<Counter> (total);
    auto gone = std::make_unique<Counter> (total);

    kept->queueAdd (queue, 1);
    gone->queueAdd (queue, 10);
    gone.reset(); // before the next block

    queue.process();
    EXPECT_EQ (total, 1);

    // Retiring early (an owner's destructor tearing down what its work touches) stops it too.
    kept->queueAdd (queue, 100);
    kept->life.retire();
    kept->life.retire(); // twice is fine
    queue.process();
    EXPECT_EQ (total, 1);
}
