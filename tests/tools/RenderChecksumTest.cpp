// Every test patch rendered through patchrun's two paths, summed up as a checksum of
// the exact sample bits. The table holds the renders of the engine as it was before
// the render order, the signal blocks and the voice were reworked for speed: those
// changes must not move a single bit.

#include "MidiPlayer.h"
#include "PatchRunner.h"
#include "ProcessorSession.h"

#include "../processor/ProcessorTestSupport.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

namespace
{
/** FNV-1a over the bit patterns of both channels, left then right. */
std::uint64_t checksum (const std::vector<float>& left, const std::vector<float>& right)
{
    std::uint64_t h = 1469598103934665603ull;

    for (const auto* channel : { &left, &right })
    {
        for (float x : *channel)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof bits);

            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    }

    return h;
}

float peak (const std::vector<float>& samples)
{
    float p = 0.0f;

    for (float x : samples)
        p = std::max (p, std::abs (x));

    return p;
}

std::string source (const char* relative)
{
    return std::string (LUMETRA_SOURCE_DIR) + "/" + relative;
}

struct FileCase
{
    const char* file; // nullptr: the lines below
    std::vector<std::string> lines;
    int blocks, blockSize;
    std::uint64_t expected;
};

void PrintTo (const FileCase& c, std::ostream* os)
{
    *os << (c.file != nullptr ? c.file : "inline patch");
}

class PatchFileRender : public ::testing::TestWithParam<FileCase>
{
};

TEST_P (PatchFileRender, KeepsItsChecksum)
{
    const auto& c = GetParam();
    auto lines = c.lines;

    if (c.file != nullptr)
    {
        ASSERT_TRUE (lumetra::PatchRunner::readLines (source (c.file), lines));
    }

    lumetra::PatchRunner::Options options;
    options.blocks = c.blocks;
    options.blockSize = c.blockSize;
    lumetra::PatchRunner runner (options);
    runner.load (lines);
    runner.render();

    ASSERT_EQ (runner.left().size(), (size_t) (c.blocks * c.blockSize));
    EXPECT_NE (peak (runner.left()), 0.0f) << "a silent render checks nothing";
    EXPECT_EQ (checksum (runner.left(), runner.right()), c.expected) << std::hex << checksum (runner.left(), runner.right());
}

// A tone into "reverb", split to both of its inputs, half wet.
const std::vector<std::string> reverbPatch {
    "+ loadbang=\"1\", name=\"message\", text=\"220\",",
    "+ name=\"osc~\",",
    "+ arg1=\"0.3\", name=\"*~\",",
    "+ name=\"split~\",",
    "+ name=\"reverb\",",
    "+ loadbang=\"1\", name=\"message\", text=\"0.5\",",
    "+ name=\"dac~\",",
    "> 0 0 1 0", "> 1 0 2 0", "> 2 0 3 0", "> 3 0 4 0", "> 3 1 4 9", "> 5 0 4 8", "> 4 0 6 0", "> 4 1 6 1",
};

INSTANTIATE_TEST_SUITE_P (
    TestPatches, PatchFileRender,
    ::testing::Values (FileCase { "examples/hello.patch", {}, 20, 512, 0xef2d6a0ec390207bull },
                       FileCase { nullptr, reverbPatch, 60, 64, 0xff73238d7e1e7437ull }),
    test::PrintedName());

struct PlayCase
{
    const char* what;
    const char* file; // nullptr: the built-in patch
    std::vector<std::string> events;
    int blocks, blockSize;
    std::uint64_t expected;
};

void PrintTo (const PlayCase& c, std::ostream* os)
{
    *os << c.what;
}

class PlayedRender : public ::testing::TestWithParam<PlayCase>
{
protected:
    test::ScopedSettingsHome home;
};

TEST_P (PlayedRender, KeepsItsChecksum)
{
    const auto& c = GetParam();
    KestroTestAudioProcessor::Options options;
    options.standalone = false;

    if (c.file != nullptr)
    {
        std::vector<std::string> lines;
        ASSERT_TRUE (lumetra::PatchRunner::readLines (source (c.file), lines));
        options.patchLines = std::move (lines);
    }

    std::vector<lumetra::ScheduledMidiEvent> events;
    std::string error;
    ASSERT_TRUE (lumetra::MidiPlayer::parseEvents (c.events, c.blockSize, events, error)) << error;

    lumetra::ProcessorSession::Options sessionOptions;
    sessionOptions.blocks = c.blocks;
    sessionOptions.blockSize = c.blockSize;
    sessionOptions.sampleRate = 48000.0;
    lumetra::ProcessorSession session (std::move (options), sessionOptions);
    session.play ({}, events);

    ASSERT_EQ (session.left().size(), (size_t) (c.blocks * c.blockSize));
    EXPECT_NE (peak (session.left()), 0.0f) << "a silent render checks nothing";
    EXPECT_EQ (checksum (session.left(), session.right()), c.expected) << std::hex << checksum (session.left(), session.right());
}

// A chord held, a fourth note over the release: voices, envelopes, LFO and reverb tail.
const std::vector<std::string> chord { "2 5 90 3c 64", "2 9 90 40 50", "3 0 90 43 70",  "120 3 80 3c 00",
                                       "130 0 90 48 7f", "160 1 80 40 00", "170 0 80 43 00", "200 0 80 48 00" };

INSTANTIATE_TEST_SUITE_P (
    TestPatches, PlayedRender,
    ::testing::Values (PlayCase { "midi", "tests/tools/midi.patch", { "1 17 90 45 64", "6 0 80 45 00" }, 16, 64, 0x1dcd76ea1917489dull },
                       PlayCase { "multitimbre", "tests/objects/voice/multitimbre.patch", chord, 300, 64, 0xa486bd13124edd6bull },
                       // the built-in instrument: recorded once it played, its render checked
                       // equal byte for byte to the engine before the rework; recorded
                       // again when the voice's modulation chains and macro terms joined it
                       PlayCase { "builtin", nullptr, chord, 400, 64, 0x77149363003169e3ull }),
    test::PrintedName());
} // namespace
