#include "engine/VectorPaths.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumetra::vectorPaths
{
namespace
{
Level processorLevel() noexcept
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

/** What the processor has, held by LUMETRA_VECTOR_LEVEL; a note on it said once here,
    as the program or plug-in loads. */
Level find() noexcept
{
    const char* setting = std::getenv (environmentVariable);
    const Choice choice = choose (setting, processorLevel());

    if (choice.note != Choice::Note::none)
    {
        try
        {
            std::fprintf (stderr, "%s\n", noteFor (setting, choice).c_str());
        }
        catch (...) // no memory for the line: the level holds all the same
        {
        }
    }

    return choice.level;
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

Choice choose (const char* setting, Level processor) noexcept
{
    if (setting == nullptr || *setting == '\0')
        return { processor, Choice::Note::none };

    for (const Level level : levels)
    {
        if (std::strcmp (setting, name (level)) != 0)
            continue;

        if ((int) level > (int) processor)
            return { processor, Choice::Note::aboveProcessor };

        return { level, Choice::Note::none };
    }

    return { processor, Choice::Note::unknown };
}

std::string noteFor (const char* setting, const Choice& choice)
{
    const std::string variable = std::string (environmentVariable) + "=" + (setting != nullptr ? setting : "");
    const std::string kept = name (choice.level);

    switch (choice.note)
    {
        case Choice::Note::unknown:
        {
            std::string known;

            for (const Level level : levels)
                known += (known.empty() ? "" : ", ") + std::string (name (level));

            return variable + " is not a level of this build (" + known + "); it is ignored, and the level is " + kept;
        }
        case Choice::Note::aboveProcessor:
            return variable + " is above what this processor has; the level is " + kept;
        case Choice::Note::none: break;
    }

    return {};
}

const char* name (Level level) noexcept
{
    switch (level)
    {
        case Level::avx512: return "avx512";
        case Level::reference: return "reference";
        case Level::plain: break;
    }

    return "plain";
}
} // namespace lumetra::vectorPaths
