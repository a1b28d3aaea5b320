// The one place that chooses the wide paths: a limit holds every loop below it,
// never lifts a loop above what the processor has, and ends with its scope.
#include "engine/VectorPaths.h"

#include <gtest/gtest.h>

using lumetra::vectorPaths::Level;
namespace vp = lumetra::vectorPaths;

TEST (VectorPaths, ALimitHoldsTheLevelAtOrBelowWhatTheProcessorHas)
{
    struct Case
    {
        Level limit;
    };

    const Case cases[] = { { Level::plain }, { Level::avx512 } };

    for (const auto& c : cases)
    {
        const vp::ScopedLimit limit (c.limit);
        const Level expected = (int) c.limit < (int) vp::detected() ? c.limit : vp::detected();
        SCOPED_TRACE (vp::name (c.limit));
        EXPECT_EQ (vp::current(), expected);
        EXPECT_EQ (vp::avx512(), expected >= Level::avx512);
    }

    EXPECT_EQ (vp::current(), vp::detected());
}

TEST (VectorPaths, ScopedLimitsNestAndRestoreTheLevelBefore)
{
    {
        const vp::ScopedLimit outer (Level::plain);
        {
            const vp::ScopedLimit inner (Level::avx512);
            EXPECT_EQ (vp::current(), vp::detected());
        }
        EXPECT_EQ (vp::current(), Level::plain);
    }

    EXPECT_EQ (vp::current(), vp::detected());
}

TEST (VectorPaths, TheDetectedLevelIsWhatTheProcessorHas)
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    __builtin_cpu_init();
    const bool has512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                     && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    EXPECT_EQ (vp::detected() == Level::avx512, has512);
#else
    EXPECT_EQ (vp::detected(), Level::plain);
#endif
    EXPECT_STREQ (vp::name (Level::avx512), "avx512");
    EXPECT_STREQ (vp::name (Level::plain), "plain");
}
