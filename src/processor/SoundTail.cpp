#include "processor/SoundTail.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace lumetra::SoundTail
{
namespace
{
// The voice: an amplitude release of 10 x^3 seconds, stretched by 4^scale (the
// envelope scale: the EG offset plus the key offset 2k - 1 times the keyscale),
// plus the envelope's shortest release.
constexpr double releaseTop = 10.0;
constexpr double minimumRelease = 0.01;

// Per sample: the voice's amplitude envelope smoother keeps 0.993 of its output,
// the reverb's DC filter 1 - 0.053335 of its state.
constexpr double envelopeSmootherKeeps = 0.993;
constexpr double dcFilterKeeps = 1.0 - 0.053335;

// The reverb as the patch drives it: early time 4 + 96 size ms, the longest comb at
// 1.939371 of it, comb feedback 0.77 density + 0.2 (at most 0.99); fuse size
// 0.005 + 0.095 size^3 s, six allpasses of gain 0.658717 at these multiples of it,
// heard at the late weight 0.7 (clip (density, 0.4, 1) - 0.4)^0.75.
constexpr double longestCombRatio = 1.939371;
constexpr double allpassGain = 0.658717;
constexpr double allpassRatios[] = { 1.0, 1.135108, 1.293291, 1.606942, 1.87444, 2.219315 };

// The comb bank feeds the six allpasses in series: where their decay rates lie close
// together the response lingers above the slowest stage's own decay, so with the
// late part heard the slowest stage is given 20 dB more to fall. (The factory
// presets with the largest rooms, and the largest room itself, fall below the floor
// at about half the tail worked out so.)
constexpr double cascadeMarginDecibels = 20.0;

double stretch (float offset, float keyscale) noexcept
{
    const double scale = std::clamp ((double) offset + std::abs ((double) keyscale), -2.0, 2.0);
    return std::pow (4.0, scale);
}

double release (float x, float offset, float keyscale) noexcept
{
    const double r = std::clamp ((double) x, 0.0, 1.0);
    return releaseTop * r * r * r * stretch (offset, keyscale) + minimumRelease;
}

/** Decibels lost per second by a loop of this gain and length. */
double decayRate (double gain, double loopSeconds) noexcept
{
    return -20.0 * std::log10 (gain) / loopSeconds;
}
} // namespace

bool Settings::operator== (const Settings& o) const noexcept
{
    return op1Release == o.op1Release && op2Release == o.op2Release && op1Keyscale == o.op1Keyscale
           && op2Keyscale == o.op2Keyscale && eg1Offset == o.eg1Offset && eg2Offset == o.eg2Offset
           && reverbMix == o.reverbMix && effects == o.effects && reverbSize == o.reverbSize
           && reverbDensity == o.reverbDensity;
}

double releaseSeconds (const Settings& s) noexcept
{
    return std::max (release (s.op1Release, s.eg1Offset, s.op1Keyscale), release (s.op2Release, s.eg2Offset, s.op2Keyscale));
}

double reverbSeconds (const Settings& s) noexcept
{
    // The wet amount: the mix, lowered by a negative effects macro, raised by a positive one.
    const double fx = std::clamp ((double) s.effects, -1.0, 1.0);
    const double wet = std::clamp ((double) s.reverbMix * (fx < 0.0 ? 1.0 + fx : 1.0) * std::pow (2.0, std::max (fx, 0.0)), 0.0, 1.0);

    if (wet <= 0.0)
        return 0.0;

    const double size = std::clamp ((double) s.reverbSize, 0.0, 1.0);
    const double density = std::clamp ((double) s.reverbDensity, 0.0, 1.0);
    const double feedback = std::clamp (0.77 * density + 0.2, 0.0, 0.99);
    const double combLoop = (4.0 + 96.0 * size) * 0.001 * longestCombRatio;
    const double fuse = 0.005 + 0.095 * size * size * size;

    // The late weight's base, as the patch's single-precision objects work it out.
    const bool lateHeard = std::clamp (s.reverbDensity, 0.4f, 1.0f) - 0.4f > 0.0f;

    // Every stage's loop and decay rate; the slowest decides, the others add a pass.
    double slowestRate = feedback > 0.0 ? decayRate (feedback, combLoop) : HUGE_VAL;
    double passes = combLoop;

    if (lateHeard)
    {
        for (const double ratio : allpassRatios)
        {
            slowestRate = std::min (slowestRate, decayRate (allpassGain, ratio * fuse));
            passes += ratio * fuse;
        }
    }

    if (slowestRate == HUGE_VAL)
        return passes;

    return (floorDecibels + (lateHeard ? cascadeMarginDecibels : 0.0)) / slowestRate + passes;
}

double settleSeconds (double sampleRate) noexcept
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double nepers = floorDecibels / 20.0 * std::log (10.0);
    return (nepers / -std::log (envelopeSmootherKeeps) + nepers / -std::log (dcFilterKeeps)) / rate;
}

double seconds (const Settings& s, double sampleRate) noexcept
{
    return releaseSeconds (s) + settleSeconds (sampleRate) + reverbSeconds (s);
}
} // namespace lumetra::SoundTail
