// The settled loops' table, by what a chunk needs, and the level that picks them.
#include "objects/voice/qm7voiceSettledLoops.h"

#include "engine/VectorPaths.h"

namespace qm7settled
{
namespace
{
// Each table in the order of Loop, its entries named by the loop they stand for.
constexpr SettledChunk plainChunks[settledLoopCount] = {
    /* farReads */ renderSettledChunk<true, false, false, false>,
    /* introMoving */ renderSettledChunk<false, false, false, false>,
    /* quiet */ renderSettledChunk<false, true, false, false>,
    /* noisyEverySample */ renderSettledChunk<false, true, true, true>,
    /* noisyHeld */ renderSettledChunk<false, true, true, false>,
    /* quietApart */ renderSettledChunk<false, true, false, false, true>,
};

constexpr SettledPair plainPairs[settledLoopCount] = {
    /* farReads */ renderSettledPair<true, false, false, false>,
    /* introMoving */ renderSettledPair<false, false, false, false>,
    /* quiet */ renderSettledPair<false, true, false, false>,
    /* noisyEverySample */ renderSettledPair<false, true, true, true>,
    /* noisyHeld */ renderSettledPair<false, true, true, false>,
    /* quietApart */ renderSettledPair<false, true, false, false, true>,
};

// quietApart is AVX-512's alone: its LFOs are stepped by the lanes
constexpr SettledFour plainFours[settledLoopCount] = {
    /* farReads */ renderSettledFour<true, false, false, false>,
    /* introMoving */ renderSettledFour<false, false, false, false>,
    /* quiet */ renderSettledFour<false, true, false, false>,
    /* noisyEverySample */ renderSettledFour<false, true, true, true>,
    /* noisyHeld */ renderSettledFour<false, true, true, false>,
    /* quietApart */ nullptr,
};

#if LUMETRA_WIDE_PATHS
constexpr SettledChunk wideChunks[settledLoopCount] = {
    /* farReads */ renderSettledChunkWide<true, false, false, false>,
    /* introMoving */ renderSettledChunkWide<false, false, false, false>,
    /* quiet */ renderSettledChunkWide<false, true, false, false>,
    /* noisyEverySample */ renderSettledChunkWide<false, true, true, true>,
    /* noisyHeld */ renderSettledChunkWide<false, true, true, false>,
    /* quietApart */ renderSettledChunkWide<false, true, false, false, true>,
};

constexpr SettledPair widePairs[settledLoopCount] = {
    /* farReads */ renderSettledPairWide<true, false, false, false>,
    /* introMoving */ renderSettledPairWide<false, false, false, false>,
    /* quiet */ renderSettledPairWide<false, true, false, false>,
    /* noisyEverySample */ renderSettledPairWide<false, true, true, true>,
    /* noisyHeld */ renderSettledPairWide<false, true, true, false>,
    /* quietApart */ renderSettledPairWide<false, true, false, false, true>,
};
#endif
} // namespace

SettledFour settledFour (Loop loop) noexcept
{
    const auto level = lumetra::vectorPaths::current();
    return level == lumetra::vectorPaths::Level::plain ? plainFours[(int) loop] : nullptr;
}

#if LUMETRA_WIDE_PATHS
bool wideRegisters() noexcept { return lumetra::vectorPaths::avx512(); }
SettledPair settledPair (Loop loop) noexcept { return (wideRegisters() ? widePairs : plainPairs)[(int) loop]; }
SettledChunk settledChunk (Loop loop) noexcept { return (wideRegisters() ? wideChunks : plainChunks)[(int) loop]; }
#else
SettledPair settledPair (Loop loop) noexcept { return plainPairs[(int) loop]; }
SettledChunk settledChunk (Loop loop) noexcept { return plainChunks[(int) loop]; }
#endif
} // namespace qm7settled
