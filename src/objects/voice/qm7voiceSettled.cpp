// The settled loops' table, by what a chunk needs, and the level that picks them.
#include "objects/voice/qm7voiceSettledLoops.h"

#include "engine/VectorPaths.h"

namespace qm7settled
{
/** The settled loops, by what the chunk needs: far reads; the LFO's intro still
    moving; no noise; noise renewed every sample; noise with sample-and-hold; no
    noise, with the LFO stepped apart beforehand (a batch only). */
using SettledChunk = decltype (&renderSettledChunk<true, false, false, false>);
constexpr SettledChunk plainChunks[] = { renderSettledChunk<true, false, false, false>,
                                         renderSettledChunk<false, false, false, false>,
                                         renderSettledChunk<false, true, false, false>,
                                         renderSettledChunk<false, true, true, true>,
                                         renderSettledChunk<false, true, true, false>,
                                         renderSettledChunk<false, true, false, false, true> };

using SettledPair = decltype (&renderSettledPair<true, false, false, false>);
constexpr SettledPair plainPairs[] = { renderSettledPair<true, false, false, false>,
                                       renderSettledPair<false, false, false, false>,
                                       renderSettledPair<false, true, false, false>,
                                       renderSettledPair<false, true, true, true>,
                                       renderSettledPair<false, true, true, false>,
                                       renderSettledPair<false, true, false, false, true> };

#if QM7_WIDE_REGISTERS
constexpr SettledPair widePairs[] = { renderSettledPairWide<true, false, false, false>,
                                      renderSettledPairWide<false, false, false, false>,
                                      renderSettledPairWide<false, true, false, false>,
                                      renderSettledPairWide<false, true, true, true>,
                                      renderSettledPairWide<false, true, true, false>,
                                      renderSettledPairWide<false, true, false, false, true> };

constexpr SettledChunk wideChunks[] = { renderSettledChunkWide<true, false, false, false>,
                                        renderSettledChunkWide<false, false, false, false>,
                                        renderSettledChunkWide<false, true, false, false>,
                                        renderSettledChunkWide<false, true, true, true>,
                                        renderSettledChunkWide<false, true, true, false>,
                                        renderSettledChunkWide<false, true, false, false, true> };

bool wideRegisters() noexcept { return lumetra::vectorPaths::avx512(); }
const SettledPair* settledPairs() noexcept { return wideRegisters() ? widePairs : plainPairs; }
const SettledChunk* settledChunks() noexcept { return wideRegisters() ? wideChunks : plainChunks; }
#else
const SettledPair* settledPairs() noexcept { return plainPairs; }
const SettledChunk* settledChunks() noexcept { return plainChunks; }
#endif
} // namespace qm7settled
