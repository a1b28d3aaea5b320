#pragma once

#include "engine/SimpleObject.h"

#include <cstdint>

/** "select": bangs outlet 0 when a number equals the compare value exactly,
    otherwise passes the number on outlet 1. Acts on the sender's thread. */
class SimpleSelect final : public SimpleObject
{
public:
    SimpleSelect (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    float compare = 0.0f;
};

/** "snapshot~": sends the first sample of its input block as a number once the
    blocks counted since the last send reach the period (by default every block).

    It has no signal outlet, so no connection pulls it: the engine has to call
    render once per block. It sends from render, on the audio thread. */
class SimpleSnapshot final : public SimpleObject
{
public:
    SimpleSnapshot (int argc, const std::string* argv);
    ~SimpleSnapshot() override;

    /** Joins the controller's extra sinks: nothing pulls a number object, so the
        controller pulls it after the sink every block. */
    void activate() override;
    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    float periodMs = 0.03f;
    float periodSamples = 1.0f;
    int64_t counter = 0;

private:
    void updatePeriod() noexcept;
};

/** "templateobject": the example object; stores one number and sends it on a bang. */
class templateObject final : public SimpleObject
{
public:
    templateObject (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;
};
