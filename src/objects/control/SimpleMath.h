#pragma once

#include "engine/SimpleObject.h"

/** One-inlet math function objects: each sends f(x) for a number x.

    The function objects keep the last input and answer nothing to a bang; the
    pitch conversions keep the last result and re-send it on a bang. All run on
    whichever thread delivers the message, allocate nothing and send at once. */

//==============================================================================
/** "sin": sine of x radians. */
class SimpleSin final : public SimpleObject
{
public:
    SimpleSin (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "cos": cosine of x radians. */
class SimpleCos final : public SimpleObject
{
public:
    SimpleCos (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "tan": tangent of x radians. */
class SimpleTan final : public SimpleObject
{
public:
    SimpleTan (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "atan": principal arc tangent of x, in radians. */
class SimpleATan final : public SimpleObject
{
public:
    SimpleATan (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "sqrt": square root, 0 for inputs that are not positive (NaN included). */
class SimpleSqrt final : public SimpleObject
{
public:
    SimpleSqrt (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "exp": e to the power x, with x limited from above so the result stays finite. */
class SimpleExp final : public SimpleObject
{
public:
    SimpleExp (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

    /** The stored input, after the upper limit. */
    float getInput() const noexcept { return x; }

    static constexpr double maxExponent = 87.3365;

private:
    float x = 0.0f;
};

/** "abs": x with its sign bit cleared. */
class SimpleAbs final : public SimpleObject
{
public:
    SimpleAbs (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
};

/** "wrap": x - floor (x), the fractional part in 0 to 1, also for negative x. */
class SimpleWrap final : public SimpleObject
{
public:
    SimpleWrap (int argc, const std::string* argv);
    void render (int) override {}
    void floatvalue (int inlet, const float* value) override;

private:
    float x = 0.0f;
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
