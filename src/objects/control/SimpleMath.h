#pragma once

#include "engine/SimpleObject.h"

/** One-inlet math function objects: each sends f(x) for a number x.

    The function objects keep the last input and answer nothing to a bang; the
    pitch conversions keep the last result and re-send it on a bang. All run on
    whichever thread delivers the message, allocate nothing and send at once. */

//==============================================================================
/** The function objects: a number on inlet 0 becomes the stored input x, and
    any number then sends compute (x); a number on another inlet sends again
    for the stored x. */
class SimpleMathFunction : public SimpleObject
{
public:
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

protected:
    SimpleMathFunction (const char* name, const char* help, int argc, const std::string* argv);

    /** The result for the stored input. */
    virtual float compute (float input) const noexcept = 0;

    float x = 0.0f;
};

/** "sin": sine of x radians. */
class SimpleSin final : public SimpleMathFunction
{
public:
    SimpleSin (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "cos": cosine of x radians. */
class SimpleCos final : public SimpleMathFunction
{
public:
    SimpleCos (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "tan": tangent of x radians. */
class SimpleTan final : public SimpleMathFunction
{
public:
    SimpleTan (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "atan": principal arc tangent of x, in radians. */
class SimpleATan final : public SimpleMathFunction
{
public:
    SimpleATan (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "sqrt": square root, 0 for inputs that are not positive (NaN included). */
class SimpleSqrt final : public SimpleMathFunction
{
public:
    SimpleSqrt (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "exp": e to the power x, with x limited from above so the result stays finite. */
class SimpleExp final : public SimpleMathFunction
{
public:
    SimpleExp (int argc, const std::string* argv);
    /** Limits the input from above before storing it. */
    void floatvalue (int inlet, const float* value) override;
    float compute (float input) const noexcept override;

    /** The stored input, after the upper limit. */
    float getInput() const noexcept { return x; }

    static constexpr double maxExponent = 87.3365;
};

/** "abs": x with its sign bit cleared. */
class SimpleAbs final : public SimpleMathFunction
{
public:
    SimpleAbs (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

/** "wrap": x - floor (x), the fractional part in 0 to 1, also for negative x. */
class SimpleWrap final : public SimpleMathFunction
{
public:
    SimpleWrap (int argc, const std::string* argv);
    float compute (float input) const noexcept override;
};

//==============================================================================
/** "mtof": MIDI note (limited to 1..127) to frequency in Hz, in double precision. */
class SimpleMidiToFreq final : public SimpleObject
{
public:
    SimpleMidiToFreq (int argc, const std::string* argv);
    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float y = 0.0f;
};

/** "ftom": frequency in Hz to MIDI note number, unlimited (0 Hz gives -infinity). */
class SimpleFreqToMidi final : public SimpleObject
{
public:
    SimpleFreqToMidi (int argc, const std::string* argv);
    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float y = 0.0f;
};
