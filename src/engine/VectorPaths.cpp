#include "engine/VectorPaths.h"

#include <atomic>

namespace lumetra::vectorPaths
{
namespace
{
Level find() noexcept
{
#if LUMETRA_WIDE_PATHS
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512bw"))
        return Level::avx512;
#endif
    return Level::plain;
}

std::atomic<int>& limitInForce() noexcept
{
    static std::atomic<int> limit { (int) Level::avx512 };
    return limit;
}

// Found at load time rather than on first use: a first call from the audio thread would
// take the guard of a function-local static. Read before this runs, it is plain.
const Level foundAtLoad = find();
} // namespace

Level detected() noexcept
{
    return foundAtLoad;
}

Level current() noexcept
{
    const int limit = limitInForce().load (std::memory_order_relaxed);
    const int found = (int) detected();
    return (Level) (limit < found ? limit : found);
}

void limitTo (Level limit) noexcept
{
    limitInForce().store ((int) limit, std::memory_order_relaxed);
}

ScopedLimit::ScopedLimit (Level limit) noexcept : before ((Level) limitInForce().load (std::memory_order_relaxed))
{
    limitTo (limit);
}

ScopedLimit::~ScopedLimit()
{
    limitTo (before);
}

const char* name (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::plain: break;
    }

    return "plain";
}
} // namespace lumetra::vectorPaths
