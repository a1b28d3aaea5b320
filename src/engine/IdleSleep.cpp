#include "engine/IdleSleep.h"

#include <atomic>

namespace lumetra::idleSleep
{
namespace
{
std::atomic<int> awakeHolders { 0 };
} // namespace

bool allowed() noexcept
{
    return awakeHolders.load (std::memory_order_relaxed) == 0;
}

ScopedAwake::ScopedAwake() noexcept
{
    awakeHolders.fetch_add (1, std::memory_order_relaxed);
}

ScopedAwake::~ScopedAwake()
{
    awakeHolders.fetch_sub (1, std::memory_order_relaxed);
}
} // namespace lumetra::idleSleep
