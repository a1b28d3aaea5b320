// The voice lanes in AVX-512 registers: eight doubles or eight floats to one.
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>

LUMETRA_WIDE_REGION_BEGIN

namespace
{
    #include "objects/voice/qm7voiceLaneBody.inc"
    #include "objects/voice/qm7voiceAloneBody.inc"
} // namespace

void qm7lanes::renderAvx512 (const Block* blocks, int count, int n) noexcept
{
    renderLanes (blocks, count, n);
}

void qm7lanes::renderAloneAvx512 (const Alone& chunk) noexcept
{
    renderAlone (chunk);
}

void qm7lanes::exp2ToFloatAvx512 (const double* x, float* out) noexcept
{
    exp2Lanes (x, out);
}
LUMETRA_WIDE_REGION_END
#endif
