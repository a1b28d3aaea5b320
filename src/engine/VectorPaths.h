#pragma once

#include <string>

/** Which wide paths the signal code takes: chosen in this one place from what the
    processor has, so that every wide loop agrees on it. The loops read the level
    when they run (a relaxed load), so a test can hold every loop to a narrower
    level and compare its output with the wide one.

    The wide paths give the same bits as the reference loops (each object's scalar
    loop, which tests hold them to) and as the plain level's; only their speed differs.

    Building them, too, is decided here. LUMETRA_WIDE_PATHS is 1 where the compiler
    builds the wide loops (GCC on x86-64; clang builds the plain loops only), and
    every wide loop is inside #if LUMETRA_WIDE_PATHS: a build without them has no
    wide function, and nothing dispatches to one. Each wide function carries
    LUMETRA_WIDE_TARGET (or sits between LUMETRA_WIDE_REGION_BEGIN and _END), the
    features Level::avx512 stands for. Those features include FMA, so the files with
    wide loops are built with contraction off (src/objects/CMakeLists.txt): every
    product and sum rounds on its own, as in the plain loops. */
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define LUMETRA_WIDE_PATHS 1
    #define LUMETRA_WIDE_TARGET __attribute__ ((target ("avx512f,avx512vl,avx512dq,avx512bw")))
    // the same target for every function of a region, register width preferred at 512 bits
    #define LUMETRA_WIDE_REGION_BEGIN                                                               \
        _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx512f,avx512vl,avx512dq,avx512bw,prefer-vector-width=512\")")
    #define LUMETRA_WIDE_REGION_END _Pragma ("GCC pop_options")
#else
    #define LUMETRA_WIDE_PATHS 0
#endif

namespace lumetra::vectorPaths
{
enum class Level : int
{
    // The reference loops: each object's loop that the tests hold every faster path to
    // (the voice renders every busy chunk in its reference chunk); otherwise as plain.
    reference = -1,
    // The SSE2 loops every x86-64 processor runs (and every other processor's). An AVX2
    // processor stays here too: voice lanes eight floats wide ran slower than these loops.
    plain = 0,
    avx512 = 1 // AVX-512 F, VL, DQ and BW: sixteen floats or eight doubles to a register
};

/** The name of the environment variable that holds the level from outside:
    LUMETRA_VECTOR_LEVEL=plain, or the name of another level this build has. */
constexpr const char* environmentVariable = "LUMETRA_VECTOR_LEVEL";

/** What the processor has, found once as the program (or plug-in) loads, so the audio
    thread never waits on a first-use guard; plain on a processor other than x86-64 and in
    builds whose compiler does not build the wide loops (clang here). Held lower by
    LUMETRA_VECTOR_LEVEL where it names a lower level, read at the same time, so that
    the program, the plug-ins, patchrun and the benchmarks all follow it. */
Level detected() noexcept;

/** What a setting of LUMETRA_VECTOR_LEVEL makes of the level the processor has. */
struct Choice
{
    enum class Note
    {
        none,           // no setting (unset or empty), or one the processor has
        unknown,        // not the name of a level of this build: ignored
        aboveProcessor, // a level of this build the processor does not have: it keeps its own
    };

    Level level;
    Note note;
};

/** The level a setting (nullptr when unset) names, never above `processor`. */
Choice choose (const char* setting, Level processor) noexcept;

/** The one line said on standard error for a setting choose() noted (empty for none). */
std::string noteFor (const char* setting, const Choice& choice);

/** The level the loops take: detected(), or lower while a test holds it down. */
Level current() noexcept;

inline bool avx512() noexcept { return current() >= Level::avx512; }

/** Whether the faster paths run at all: false only at the reference level. */
inline bool aboveReference() noexcept { return current() > Level::reference; }

/** Holds every wide loop to at most `limit` (never above detected()); a test runs
    the same render at several levels. Call between renders, never while one runs. */
void limitTo (Level limit) noexcept;

/** While it lives, the loops take at most `limit`; the level before comes back after. */
class ScopedLimit
{
public:
    explicit ScopedLimit (Level limit) noexcept;
    ~ScopedLimit();
    ScopedLimit (const ScopedLimit&) = delete;
    ScopedLimit& operator= (const ScopedLimit&) = delete;

private:
    Level before;
};

const char* name (Level level) noexcept;

/** Every level this build has, lowest first (the names LUMETRA_VECTOR_LEVEL takes). */
constexpr Level levels[] = {
    Level::reference,
    Level::plain,
#if LUMETRA_WIDE_PATHS
    Level::avx512,
#endif
};
} // namespace lumetra::vectorPaths
