#pragma once

#include "engine/SimpleObject.h"

#include <array>
#include <atomic>

/** "simpleFFT": direct Fourier sums over the audio block for up to 100
    harmonics, kept as decaying peak magnitudes for its view. The input passes
    through unchanged.

    "decay" and "power" are read into atomics on the message thread (at
    activation, at a sample-rate change and whenever the view refreshes after an
    attribute change), so render never touches the attribute store. */
class simpleFFT final : public SimpleObject
{
public:
    simpleFFT (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void activate() override;
    void setSampleRate (float rate) override;

    /** Message thread: re-reads "decay" and "power". */
    void readSettings();

    static constexpr int maxPartials = 100;

    float magnitude (int j) const noexcept { return magnitudes[(size_t) j].load (std::memory_order_relaxed); }
    int getPartials() const noexcept { return partials.load(); }

private:
    std::array<std::atomic<float>, maxPartials> magnitudes;
    std::array<float, maxPartials> cosineSums {}, sineSums {};
    std::atomic<int> partials { maxPartials };
    std::atomic<float> minimum { 0.0f };
    std::atomic<float> power { 1.0f };
    std::atomic<float> decay { 0.1f };
};
