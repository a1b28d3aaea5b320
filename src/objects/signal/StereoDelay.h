#pragma once

#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

/** "stereodelay~": two echo units with feedback filtering, a slow LFO on the read
    speed, gliding delay times and delay times synced to the host tempo.
    Inlets store their numbers at once; render runs on the audio thread. */
class StereoDelay final : public SimpleObject
{
public:
    /** One channel: a 262,144-sample ring read by a cubic head. */
    class delay
    {
    public:
        delay();

        /** Moves the delay to n samples: a glide for small changes, else a jump. */
        void setDelayTime (int n) noexcept;
        /** Jumps to the tempo-synced delay of the current sync index. */
        void syncToTempo() noexcept;
        /** Renders n samples, adding the unit's output to out. Audio thread. */
        void render (const float* in, float* out, int n) noexcept;
        /** Samples between the writer and the read head. */
        double currentDelay() const noexcept;

        static constexpr int ringSize = 262144;

        double sampleRate = 44100.0;
        float lowpassMin = 0.0f, lowpassMax = 1.0f;
        // Fresh zero pages, which nothing writes before the unit renders into them.
        ZeroedFloats ring;
        double readPosition = 0.0;
        int32_t writeIndex = 10;
        double targetDelay = 441.0;
        double minimumDelay = 441.0;
        double lowpassState = 0.0;
        double feedback = 0.0;
        double lowpassAmount = 0.0;
        float glideLength = 6000.0f;
        float glideCounter = 0.0f;
        double speed = 1.0;
        double lfoRateOffset = 0.05;
        double lfoPhase = 0.0;
        double lfoStep = 0.15 * 2048.0 / 44100.0;
        double lfoDepth = 0.0;
        double lfoBaseAmplitude = 0.006;
        double lfoRate = 0.1f;
        double mix = 1.0;
        double lastRead = 0.0;
        double highpassOut = 0.0, highpassIn = 0.0;
        double b0 = 1.0, a1 = 1.0;
        bool lfoOn = true;
        float tempo = 120.0f;
        int32_t syncIndex = 0;
        float smoothedFeedback = 0.0f, smoothedMix = 0.0f, smoothedLowpass = 0.0f;
    };

    StereoDelay (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    void setSampleRate (float rate) override;
    /** "tempo": the payload is a float in beats per minute. */
    void notify (const std::string& name, void* payload) override;

    /** Beats per sync index; 0 outside 0..13. */
    static float syncFraction (int syncIndex) noexcept;

    const delay& unit (int k) const noexcept { return units[k & 1]; }

private:
    delay units[2];
};
