/*
 * Runs five band-pass resonators over one input and adds each into two outlets at separate levels.
 * floatvalue turns an inlet number into a resonator and one of its five settings; a new centre or
 * resonance goes through computeGains, the rest are stored as they come. render picks these values
 * up at the start of a block and carries filter state and smoothed gain from block to block.
 */
#include "objects/signal/formantfilter.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
// A centre of exactly half the sample rate puts the resonator's poles on the
// unit circle (tan(pi/2)); gains are computed a hair below it.
constexpr double lowestCentre = 0.001, highestCentre = 0.5, highestStableCentre = 0.499;
constexpr double lowestQ = 0.001;

// Position, not text, gives an inlet its meaning: floatvalue counts in fives from inlet 1, so the
// order here must match its switch.
const char* const inletNames[] = {
    "res1cf", "res1res", "res1bypass", "res1vca", "res1vcf",
    "res2cf", "res2res", "res2bypass", "res2vca", "res2vcf",
    "res3cf", "res3res", "res3bypass", "res3ca",  "res3vcf",
    "res4cf", "res4res", "res4bypass", "res4vca", "res4cf",
    "res5cf", "res5res", "res5bypass", "res5vca", "res5vcf"
};
} // namespace

formantfilter::formantfilter (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("formantfilter");
    setDescription ("5 resonator formant filter with sweep control");
    setCategories ("Filter");
    addInlet ("inlet", CONTYPE_SIGNAL);

    for (const char* name : inletNames)
        addInlet (name, CONTYPE_FLOAT);

    addOutlet ("vca", CONTYPE_SIGNAL);
    addOutlet ("vcf", CONTYPE_SIGNAL);
}

void formantfilter::computeGains (Resonator& r) noexcept
{
    // Unity gain at the centre. With fc 0.25 and q 0.7, k is 1, a0 about 0.417, b1 0 and b2 about
    // 0.167.
    const double k = std::tan (numeric::pi * std::min (r.fc, highestStableCentre));
    const double kq = k / r.q;
    const double norm = 1.0 / (1.0 + kq + k * k);
    r.a0 = kq * norm;
    r.a1 = 0.0;
    r.a2 = -r.a0;
    r.b1 = 2.0 * (k * k - 1.0) * norm;
    r.b2 = (1.0 - kq + k * k) * norm;
}

void formantfilter::floatvalue (int inlet, const float* value)
{
    if (value == nullptr || inlet < 1 || inlet > 5 * numResonators)
        return;

    // Inlet 8 gives index 1 and remainder 2: the second resonator's on/off.
    auto& r = resonators[(inlet - 1) / 5];
    const float v = *value;

    switch ((inlet - 1) % 5)
    {
        case 0:
        {
            // An input of 0.5 becomes 0.0625 of the sample rate, about 2756 Hz at 44100.
            const double fc = 0.5 * std::pow ((double) v, 3.0);
            r.fc = numeric::clampToRange (fc, lowestCentre, highestCentre);
            computeGains (r);
            break;
        }
        case 1:
            // The floor keeps computeGains from dividing by zero; NaN fails the comparison and
            // lands on it too.
            r.q = v > lowestQ ? (double) v : lowestQ;
            computeGains (r);
            break;
        case 2: r.on = v; break;
        case 3: r.vca = v; break;
        default: r.vcf = v; break;
    }
}

void formantfilter::render (int n) noexcept
{
    float* vcaOut = outlets[0]->buffer;
    float* vcfOut = outlets[1]->buffer;

    // Cleared first because the resonators accumulate into both outlets; with no input they stay
    // silent.
    for (int i = 0; i < n; ++i)
        vcaOut[i] = vcfOut[i] = 0.0f;

    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    for (auto& r : resonators)
    {
        const double vca = r.vca, vcf = r.vcf;

        if (vca == 0.0 && vcf == 0.0)
            continue;

        const double g0 = r.a0, g1 = r.a1, g2 = r.a2, f1 = r.b1, f2 = r.b2;
        // The step settles at `on` itself, covering about 63 % of the way in 100 samples.
        const double target = (double) r.on * 0.01;
        double s1 = r.z1, s2 = r.z2, gain = r.gain;

        for (int i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double y = g0 * x + s1;
            gain = gain * 0.99 + target;
            vcaOut[i] = (float) ((double) vcaOut[i] + y * gain * vca);
            vcfOut[i] = (float) ((double) vcfOut[i] + y * gain * vcf);
            // s1 needs the previous s2, so it is updated first.
            s1 = g1 * x + s2 - f1 * y;
            s2 = g2 * x - f2 * y;
        }

        r.z1 = s1;
        r.z2 = s2;
        r.gain = gain;
    }
}
