#pragma once

#include "engine/SimpleObject.h"

/** "stereomixer~": crossfades between two stereo pairs and applies one volume,
    with the weights and the volume smoothed per sample.

    The smoothing steps are per sample and independent of the sample rate
    (about 1000 samples for the weights, 333 for the volume). Everything starts
    at 0, so a new mixer fades in from silence. The targets are plain floats
    written on the sender's thread and read once at the start of each block. */
class StereoMixerTilde final : public SimpleObject
{
public:
    StereoMixerTilde (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    /** Inlet 5: mix value (weight of pair 2), not clamped. Inlet 6: volume, not clamped. */
    void floatvalue (int inlet, const float* value) override;

    float mixTarget = 0.0f;
    float mixComplement = 1.0f;
    float smoothedMix = 0.0f;
    float smoothedComplement = 0.0f;
    float volumeTarget = 0.8f;
    float smoothedVolume = 0.0f;
};
