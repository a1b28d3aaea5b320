#include "engine/VectorPaths.h"

#include <atomic>

namespace lumetra::vectorPaths
{
namespace
{
Level find() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    __builtin_cpu_init();

    if (__builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl") && __builtin_cpu_supports ("avx512dq")
        && __builtin_cpu_supports ("avx512bw"))
        return Level::avx512;

    if (__builtin_cpu_supports ("avx2"))
        return Level::avx2;
#endif
    return Level::plain;
}

std::atomic<int>& limitInForce() noexcept
{
    static std::atomic<int> limit { (int) Level::avx512 };
    return limit;
}
} // namespace

Level detected() noexcept
{
    static const Level level = find();
    return level;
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
        case Level::avx2: return "avx2";
        case Level::plain: break;
    }

    return "plain";
}
} // namespace lumetra::vectorPaths
