#pragma once

#include <cstddef>

/** Whether the first floats samples of block, a signal outlet's own block from the
    pool, were never written since the pool handed it out zeroed. True only when the
    system can tell without reading the block (reading it would bring its pages in);
    false when unsure, and for memory the pool did not hand out. */
bool signalPoolBlockNeverWritten (const float* block, size_t floats) noexcept;

/** The same for count blocks at once, into result[0 .. count): cheaper than asking for
    each, since one look at the system's page table answers for many blocks. */
void signalPoolBlocksNeverWritten (const float* const* blocks, size_t count, size_t floats, bool* result) noexcept;
