#pragma once

/** How long the instrument keeps sounding once its notes are released: the
    longest amplitude release of the two operators, then the reverb's decay. A
    host that stops, freezes or bounces a plug-in after its tail relies on it.

    An upper bound, worked out from the patch's settings: the release as the voice
    runs it at the key where its envelope scale stretches it most, the voice's
    envelope smoother and the reverb's DC filter settling, then the time the
    reverb's slowest audible path needs to fall by floorDecibels (from full scale
    to the floor), with a margin for the build-up of its cascaded stages and one
    pass through each of the others. */
namespace lumetra::SoundTail
{
/** The decay from full scale the tail allows for: the sound is below -100 dBFS
    when the tail ends. */
constexpr double floorDecibels = 100.0;

/** The patch settings the tail depends on, as their declared parameters hold them. */
struct Settings
{
    float op1Release = 0.0f, op2Release = 0.0f;   // "op1volrelease", "op2volrelease" (0..1)
    float op1Keyscale = 0.0f, op2Keyscale = 0.0f; // "op1ampenvkey", "op2ampenvkey" (-1..1)
    float eg1Offset = 0.0f, eg2Offset = 0.0f;     // "op1modenvscale", "op2envscale" (-1..1)
    float reverbMix = 0.0f, effects = 0.0f;       // "reverbmix" (0..1), "effects" (-1..1)
    float reverbSize = 0.0f, reverbDensity = 0.0f; // "reverbsize", "reverbdensity" (0..1)

    bool operator== (const Settings& other) const noexcept;
    bool operator!= (const Settings& other) const noexcept { return ! operator== (other); }
};

/** The longest amplitude release, in seconds, at the key that stretches it most. */
double releaseSeconds (const Settings& settings) noexcept;

/** The per-sample smoothers between the release's end and the reverb's combs
    (the envelope's output smoother, the DC filter) falling by floorDecibels. */
double settleSeconds (double sampleRate) noexcept;

/** The reverb's decay by floorDecibels, in seconds; 0 when its wet path is off. */
double reverbSeconds (const Settings& settings) noexcept;

/** releaseSeconds + settleSeconds + reverbSeconds; sampleRate 0 counts as 44100 Hz. */
double seconds (const Settings& settings, double sampleRate) noexcept;
} // namespace lumetra::SoundTail
