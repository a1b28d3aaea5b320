// AddressSanitizer defaults for every fuzz target (ASAN_OPTIONS still overrides
// them). Measured on the patch reader: with the defaults most of an input's time
// went to page faults and memset, not to our code.
// - The quarantine holds freed memory back (256 MB by default) so that a use after
//   free is caught; with loads that allocate and free a graph per input, every
//   allocation then lands on fresh pages. 16 MB still keeps the frees of several
//   whole inputs, which is where a use after free between inputs would reach.
// - ASan fills the first 4 kB of each allocation with a marker byte, which only
//   makes reads of uninitialised memory stand out; ASan reports none of those.
// - Every allocation and free records its call stack, 30 frames by default; 12 still
//   name the allocating or freeing call in our code and a few of its callers, which is
//   what a report needs. The stack of the faulting access itself stays whole. Measured
//   on the patch reader (replays of one grown corpus, paired on one core): 11 % fewer
//   CPU seconds than with 30.

extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:max_malloc_fill_size=0:malloc_context_size=12";
}
