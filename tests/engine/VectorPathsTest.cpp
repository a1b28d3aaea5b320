// The one place that chooses the wide paths: a limit holds every loop below it,
// never lifts a loop above what the processor has, and ends with its scope.
#include "engine/VectorPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

using lumetra::vectorPaths::Level;
namespace vp = lumetra::vectorPaths;

TEST (VectorPaths, ALimitHoldsTheLevelAtOrBelowWhatTheProcessorHas)
{
    struct Case
    {
        Level limit;
    };

    const Case cases[] = { { Level::reference }, { Level::plain }, { Level::avx512 } };

    for (const auto& c : cases)
    {
        const vp::ScopedLimit limit (c.limit);
        const Level expected = (int) c.limit < (int) vp::detected() ? c.limit : vp::detected();
        SCOPED_TRACE (vp::name (c.limit));
        EXPECT_EQ (vp::current(), expected);
        EXPECT_EQ (vp::avx512(), expected >= Level::avx512);
        EXPECT_EQ (vp::aboveReference(), expected != Level::reference);
    }

    EXPECT_EQ (vp::current(), vp::detected());
}

TEST (VectorPaths, ScopedLimitsNestAndRestoreTheLevelBefore)
{
    {
        const vp::ScopedLimit outer (Level::plain);
        {
            const vp::ScopedLimit inner (Level::avx512);
            EXPECT_EQ (vp::current(), vp::detected());
        }
        EXPECT_EQ (vp::current(), Level::plain);
    }

    EXPECT_EQ (vp::current(), vp::detected());
}

TEST (VectorPaths, TheDetectedLevelIsWhatTheProcessorHasHeldByTheVariable)
{
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    __builtin_cpu_init();
    const bool has512 = __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512vl")
                     && __builtin_cpu_supports ("avx512dq") && __builtin_cpu_supports ("avx512bw");
    const Level processor = has512 ? Level::avx512 : Level::plain;
#else
    const Level processor = Level::plain;
#endif
    // held lower where the suite itself runs under LUMETRA_VECTOR_LEVEL
    EXPECT_EQ (vp::detected(), vp::choose (std::getenv (vp::environmentVariable), processor).level);
    EXPECT_STREQ (vp::name (Level::avx512), "avx512");
    EXPECT_STREQ (vp::name (Level::plain), "plain");
    EXPECT_STREQ (vp::name (Level::reference), "reference");
}

// LUMETRA_VECTOR_LEVEL names a level of this build: it holds the level down to it,
// never above what the processor has; an unknown name is noted and ignored.
TEST (VectorPaths, TheVariableHoldsTheLevelNeverAboveTheProcessor)
{
    using Note = vp::Choice::Note;
    struct Case
    {
        const char* setting;
        Level processor;
        Level level;
        Note note;
        const char* said; // part of the note's line, or nullptr for none
    };

    const Case cases[] = {
        { nullptr, Level::avx512, Level::avx512, Note::none, nullptr },
        { "", Level::avx512, Level::avx512, Note::none, nullptr },
        { "plain", Level::avx512, Level::plain, Note::none, nullptr },
        { "plain", Level::plain, Level::plain, Note::none, nullptr },
        { "reference", Level::avx512, Level::reference, Note::none, nullptr },
#if LUMETRA_WIDE_PATHS
        { "avx512", Level::avx512, Level::avx512, Note::none, nullptr },
        { "avx512", Level::plain, Level::plain, Note::aboveProcessor,
          "LUMETRA_VECTOR_LEVEL=avx512 is above what this processor has; the level is plain" },
        { "fast", Level::avx512, Level::avx512, Note::unknown,
          "LUMETRA_VECTOR_LEVEL=fast is not a level of this build (reference, plain, avx512); it is ignored, and the level is avx512" },
#else
        { "avx512", Level::plain, Level::plain, Note::unknown, "is not a level of this build (reference, plain)" },
#endif
        { "Plain", Level::plain, Level::plain, Note::unknown, "LUMETRA_VECTOR_LEVEL=Plain is not a level" },
        { "plain ", Level::plain, Level::plain, Note::unknown, "LUMETRA_VECTOR_LEVEL=plain  is not a level" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting != nullptr ? c.setting : "(unset)");
        const vp::Choice choice = vp::choose (c.setting, c.processor);
        EXPECT_EQ (choice.level, c.level);
        EXPECT_EQ (choice.note, c.note);
        const std::string said = vp::noteFor (c.setting, choice);

        if (c.said == nullptr)
            EXPECT_EQ (said, "");
        else
            EXPECT_NE (said.find (c.said), std::string::npos) << said;
    }

    // every level this build has is found by its own name
    for (const Level level : vp::levels)
        EXPECT_EQ (vp::choose (vp::name (level), Level::avx512).level, level);
}
