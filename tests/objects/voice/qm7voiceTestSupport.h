#pragma once

// What the FM voice's tests share: its inlet and outlet numbers, a patch holding one
// voice, and ways to start a note and to compare renders.

#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/voice/qm7voice.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qm7voice_test
{
enum Inlet
{
    portTime = 0,
    osc1CarFrequency = 1,
    osc1ModFrequency = 2,
    osc1AmpAttack = 5,
    osc1AmpDecay = 6,
    osc1AmpSustain = 7,
    osc1AmpRelease = 8,
    osc1AmpScale = 10,
    osc1ModRelease = 16,
    osc1ModRepeat = 17,
    osc1ModScale = 18,
    osc1ModIndex = 19,
    osc1Volume = 24,
    osc1Limit = 27,
    osc1Pan = 28,
    osc2CarFrequency = 30,
    osc2Volume = 53,
    pitchEnvStart = 59,
    pitchEnvEnd = 60,
    pitchEnvTime = 61,
    envTrigger = 62,
    offsetSamples = 63,
    oscMix = 64,
    crossmod = 65,
    lfoWave = 66,
    lfoRate = 67,
    lfoNoise = 71,
    sustainCC = 72,
    lfoSync = 73,
    lfoSyncRate = 74
};

enum Outlet { left, right, osc1Out, osc2Out, resetTrig };

inline qm7voice& voiceOf (test::Patch& p)
{
    auto* v = dynamic_cast<qm7voice*> (p->target());
    EXPECT_NE (v, nullptr);
    return *v;
}

/** Sends values as the message thread does and lets them through the queue, as
    the start of the next block would. */
inline void apply (test::Patch& p, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [inlet, value] : values)
        p->sendFloat (inlet, value);

    p->controller().getEventQueue().process();
}

inline test::Patch makeVoice (float sampleRate = 44100.0f)
{
    auto p = test::patchWithObject ("qm7voice~", {}, sampleRate);
    EXPECT_TRUE (p.ok()) << p.error();
    voiceOf (p).seedNoise (12345);
    return p;
}

/** A note on oscillator 1 alone: a plain sine at full sustain. */
inline void startPlainNote (test::Patch& p, float frequency, int offset = 0)
{
    apply (p, { { osc1CarFrequency, frequency }, { osc1Volume, 1.0f }, { osc1AmpSustain, 1.0f },
                { envTrigger, 100.0f }, { offsetSamples, (float) offset } });
}

inline bool allZero (const std::vector<float>& block)
{
    for (float x : block)
        if (x != 0.0f)
            return false;

    return true;
}

/** Folds a block's exact bits into a running FNV-1a style hash, for renders
    recorded before a change and compared after it. */
inline uint64_t hashBits (uint64_t h, const std::vector<float>& block)
{
    for (float x : block)
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }

    return h;
}
} // namespace qm7voice_test
