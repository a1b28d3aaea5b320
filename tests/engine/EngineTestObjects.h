#pragma once

#include "engine/SimpleObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace test
{

/** A message object with a given number of number inlets and outlets that
    records what it receives and forwards numbers from inlet 0 to outlet 0. */
class Relay final : public SimpleObject
{
public:
    Relay (int argc, const std::string* argv) : SimpleObject ("relay", 2, 2, argc, argv)
    {
        for (int i = 0; i < 2; ++i)
        {
            setupInlet (CONTYPE_FLOAT, i, "in");
            setupOutlet (CONTYPE_FLOAT, i, "");
        }
    }

    // Tests bind a parameter by hand, as an object that finds its own does.
    using SimpleObject::setParameter;

    void render (int) override {}
    void bang (int inlet) override { log.push_back ("bang " + std::to_string (inlet)); }

    void floatvalue (int inlet, const float* v) override
    {
        values.push_back (*v);
        inletsSeen.push_back (inlet);

        if (inlet == 0)
            sendFloat (0, *v);
    }

    std::vector<float> values;
    std::vector<int> inletsSeen;
    std::vector<std::string> log;
};

/** A signal object with a configurable number of signal inlets and one signal
    outlet: writes its render number plus the sum of its inputs' first samples. */
class Tap final : public SimpleObject
{
public:
    Tap (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("tap~");
        const int ins = std::max (0, (int) getFloatAttribute ("arg1"));

        for (int i = 0; i < ins; ++i)
            addInlet ("in", CONTYPE_SIGNAL);

        addOutlet ("out", CONTYPE_SIGNAL);
    }

    void render (int n) override
    {
        ++renders;
        order.push_back (this);
        float sum = 0.0f;

        for (auto* in : inlets)
            if (in->buffer != nullptr)
                sum += in->buffer[0];

        lastInputSum = sum;

        for (int i = 0; i < n; ++i)
            outlets[0]->buffer[i] = value + sum;
    }

    void floatvalue (int, const float* v) override { value = *v; }

    float value = 0.0f;
    float lastInputSum = 0.0f;
    int renders = 0;
    static inline std::vector<SimpleObject*> order;
};

} // namespace test
