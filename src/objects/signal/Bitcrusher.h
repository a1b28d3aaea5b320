#pragma once

#include "engine/SimpleObject.h"

/** "bitcrusher": truncates every sample toward zero to a multiple of 1 / 2^bits.
    Inlet 1 sets the resolution (1..32 bits) on whatever thread sends it; render
    reads it once per block on the audio thread. */
class Kestro_Bitcrusher final : public SimpleObject
{
public:
    Kestro_Bitcrusher (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;

    float getBits() const noexcept { return bits; }

private:
    float bits = 8.0f;
    double levels = 256.0; // 2^bits, exact
};
