/*
 * Runs signals through circular delay lines, and counts samples down to a bang. In the filters a
 * delay number places the read position behind the write position, and render moves both on by one
 * slot per sample, so their distance holds until the next number. The line comes from activate,
 * which has to run before render can do its work. Positions are wrapped just before they are used,
 * so a stored one may equal the buffer size itself.
 */
#include "objects/signal/CombFilters.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
ZeroedFloats makeDelayBuffer()
{
    return makeZeroedFloats ((size_t) kCombBufferSize); // fresh zero pages until rendered into
}

/** The comb's read position for a delay of ms milliseconds behind writePosition. */
int64_t combReadPosition (float ms, float rate, int64_t writePosition) noexcept
{
    // 10 ms at 44100 Hz is 441 samples. From write position 100 that leads to 100 - 441 = -341,
    // which the last line turns into slot 65195.
    float d = (float) ((double) ms * 0.001 * (double) rate);

    if (! (d > 0.0f)) // also a NaN time
        d = 0.0f;
    else if (d >= (float) kCombBufferSize)
        d = (float) (kCombBufferSize - 1);

    const auto p = (int64_t) ((float) writePosition - d); // truncated towards zero
    return p >= 0 ? p : p + kCombBufferSize;
}

int64_t distance (int64_t readPosition, int64_t writePosition) noexcept
{
    // The remainder keeps the sign of the difference: 100 - 65195 = -65095 stays negative and
    // needs one buffer length added to give 441.
    const auto d = (writePosition - readPosition) % kCombBufferSize;
    return d < 0 ? d + kCombBufferSize : d;
}
} // namespace

//==============================================================================
FBCombFilter::FBCombFilter (int argc, const std::string* argv) : SimpleObject ("fbcomb~", 4, 1, argc, argv)
{
    setDescription ("feedback comb filter with adjustable delay time, feedback amount, and filtering in feedback path");
    setCategories ("Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input signal");
    setupInlet (CONTYPE_FLOAT, 1, "time (ms)");
    setupInlet (CONTYPE_FLOAT, 2, "feedback (0-1)");
    setupInlet (CONTYPE_FLOAT, 3, "filter coefficient (0-1)");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void FBCombFilter::activate()
{
    // A repeated activation keeps the line and its contents, so a pointer that render has already
    // taken stays valid.
    if (buffer == nullptr)
        buffer = makeDelayBuffer();
}

int64_t FBCombFilter::getDelay() const noexcept
{
    return distance (readPosition, writePosition);
}

void FBCombFilter::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 1)
    {
        readPosition = combReadPosition (*value, sampleRate, writePosition);
    }
    else if (inlet == 2)
    {
        // A loop gain of 1 leaves a pole on the unit circle at 0 Hz (the loop
        // filter passes DC whole): a constant input would grow for ever.
        feedback = numeric::clampToRange (*value, 0.0f, 0.9999f);
    }
    else if (inlet == 3)
    {
        coefficient = numeric::clampToRange (*value, 0.0f, 1.0f);
        // The two gains sum to 1, which is what lets the low-pass hand a constant through whole,
        // as the feedback limit above assumes. A coefficient of 0 leaves the loop unfiltered, and
        // larger ones smooth it more.
        inputGain = 1.0f - coefficient;
        loopGain = coefficient;
    }
}

// The line stores the low-passed sum of the input and the fed-back sample, while the output adds
// the plain input to the delayed sample. With a constant input of 1 and the default gains, the
// line settles at 1 / (1 - 0.2) = 1.25 and the output at 2.25.
void FBCombFilter::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    float* line = buffer.get();

    if (in == nullptr || line == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const float fb = feedback, g = inputGain, c = loopGain;
    int64_t rp = readPosition, wp = writePosition;
    float low = lp;

    for (int i = 0; i < n; ++i)
    {
        if (rp > kCombBufferSize - 1)
            rp -= kCombBufferSize;

        // The delayed sample has to be read first, since the value written below is computed from
        // it.
        const float d = line[rp];
        const float x = in[i];
        low = (fb * d + x) * g + c * low;

        if (wp > kCombBufferSize - 1)
            wp -= kCombBufferSize;

        line[wp] = low;
        out[i] = d + x;
        ++rp;
        ++wp;
    }

    readPosition = rp;
    writePosition = wp;
    lp = low;
}

//==============================================================================
FFCombFilter::FFCombFilter (int argc, const std::string* argv) : SimpleObject ("ffcomb~", 2, 1, argc, argv)
{
    setDescription ("feedforward comb filter with adjustable delay time");
    setCategories ("Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input signal");
    setupInlet (CONTYPE_FLOAT, 1, "time (ms)");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void FFCombFilter::activate()
{
    if (buffer == nullptr)
        buffer = makeDelayBuffer();
}

int64_t FFCombFilter::getDelay() const noexcept
{
    return distance (readPosition, writePosition);
}

void FFCombFilter::floatvalue (int inlet, const float* value)
{
    if (inlet == 1 && value != nullptr)
        readPosition = combReadPosition (*value, sampleRate, writePosition);
}

// The line receives the bare input, with nothing fed back, so an input sample is heard at once and
// once more after the delay, then never again.
void FFCombFilter::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    float* line = buffer.get();

    if (in == nullptr || line == nullptr)
        return;

    float* out = outlets[0]->buffer;
    int64_t rp = readPosition, wp = writePosition;

    for (int i = 0; i < n; ++i)
    {
        if (rp > kCombBufferSize - 1)
            rp -= kCombBufferSize;

        const float d = line[rp];
        const float x = in[i];

        if (wp > kCombBufferSize - 1)
            wp -= kCombBufferSize;

        line[wp] = x;
        out[i] = d + x;
        ++rp;
        ++wp;
    }

    readPosition = rp;
    writePosition = wp;
}

//==============================================================================
allpass::allpass (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("allpass");
    setDescription ("first order allpass filter");
    setCategories ("DSP, Filter");
    addInlet ("signal in", CONTYPE_SIGNAL);
    addInlet ("time (s)", CONTYPE_FLOAT);
    addInlet ("feedback (0-1)", CONTYPE_FLOAT);
    addInlet ("filter (0-1)", CONTYPE_FLOAT);
    addInlet ("activation (unused)", CONTYPE_FLOAT);
    addOutlet ("signal out", CONTYPE_SIGNAL);
}

void allpass::activate()
{
    if (buffer == nullptr)
        buffer = makeDelayBuffer();
}

float allpass::applyBias (float v, float amount) noexcept
{
    if (v > 0.0f)
        v -= amount;

    if (v < 0.0f)
        v += amount;

    return v;
}

void allpass::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 1)
    {
        // The product is compared as a double before the cast, so a huge time cannot overflow the
        // int. 0.5 s at 44100 Hz gives 22050 samples.
        const double samples = (double) v * (double) sampleRate;
        int newLength = 1;

        if (samples >= (double) (kCombBufferSize - 1))
            newLength = kCombBufferSize - 1;
        else if (samples >= 2.0) // a NaN stays at 1
            newLength = (int) samples;

        // Both positions advance together in render, so an unchanged length needs no move.
        if (newLength == length)
            return;

        // From write position 100, going 22050 samples back gives -21950, which wraps to 43586.
        // Whole numbers of this size are exact in a float, so the positions do not drift.
        float rp = writePosition - (float) newLength;

        while (rp < 0.0f)
            rp += (float) kCombBufferSize;

        readPosition = rp;
        length = newLength;
    }
    else if (inlet == 2)
    {
        feedback = numeric::clampToRange (v, lowestFeedback, highestFeedback);
    }
    else if (inlet == 3)
    {
        const float cf = numeric::clampToRange (v, lowestFilter, highestFilter);
        filterGain = cf;
        filterComplement = 1.0f - cf;
    }
    else if (inlet == 4)
    {
        // This is the amount that applyBias uses inside the loop; the initial 0 leaves the loop's
        // value unchanged.
        bias = v;
    }
}

// v is the input less g times the delayed sample, and the output is the delayed sample plus g
// times v. The same g with opposite signs is what makes a Schroeder section pass all frequencies
// equally, so the two lines must change together. The low-pass and the bias act only on what
// enters the line.
void allpass::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    float* line = buffer.get();

    if (in == nullptr || line == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const float size = (float) kCombBufferSize;
    const float g = feedback, cf = filterGain, cfc = filterComplement, b = bias;
    float rp = readPosition, wp = writePosition, low = lp;

    for (int i = 0; i < n; ++i)
    {
        if (wp >= size)
            wp -= size;

        // Wrapping into r before deriving the next position keeps the index below the buffer size.
        const float r = rp >= size ? rp - size : rp;
        rp = r + 1.0f;
        const float d = line[(int) r];

        const float v = in[i] - g * d;
        low = applyBias (cfc * v + cf * low, b);
        line[(int) wp] = low;
        wp += 1.0f;
        out[i] = g * v + d;
    }

    readPosition = rp;
    writePosition = wp;
    lp = low;
}

//==============================================================================
SampleCountdown::SampleCountdown (int argc, const std::string* argv) : SimpleObject ("samplecountdown~", 1, 1, argc, argv)
{
    setDescription ("counts samples and outputs a bang - useful for sample accurate midi");
    setCategories ("Filter");
    setupInlet (CONTYPE_FLOAT, 0, "samples to countdown");
    setupOutlet (CONTYPE_FLOAT, 0, "bang trigger");
}

void SampleCountdown::floatvalue (int inlet, const float* value)
{
    if (inlet == 0 && value != nullptr)
    {
        // A new number replaces a countdown in progress and arms the counter again after it has
        // banged.
        count = *value;
        running = true;
    }
}

void SampleCountdown::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    // Text without a leading number reads as 0.
    const float value = (float) std::atof (text);
    floatvalue (inlet, &value);
}

void SampleCountdown::render (int n) noexcept
{
    if (! running || ! (count >= 0.0f)) // negative or not a number
        return;

    for (int i = 0; i < n; ++i)
    {
        // A count of 3 bangs on the third rendered sample, 2.5 also on the third, and 0 on the
        // first.
        count -= 1.0f;

        if (count <= 0.0f)
        {
            // Cleared before the bang goes out, so that if the bang leads straight back to
            // floatvalue, the new countdown stays armed.
            running = false;
            sendBang (0);
            return;
        }
    }
}
