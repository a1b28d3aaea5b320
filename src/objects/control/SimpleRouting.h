#pragma once

#include "engine/SimpleObject.h"

#include <string>

/** "split": sends whatever arrives from every outlet, outlet 0 first; each
    outlet's whole downstream chain runs before the next outlet is served. */
class SimpleSplit final : public SimpleObject
{
public:
    SimpleSplit (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
};

/** "join": sends whatever arrives at any of its inlets from its one outlet. */
class SimpleJoin final : public SimpleObject
{
public:
    SimpleJoin (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
};

/** "spigot": passes numbers from inlet 0 while its valve (inlet 1) is open. */
class SimpleSpigot final : public SimpleObject
{
public:
    SimpleSpigot (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float stored = 0.0f;
    float valve = 1.0f;
};

/** "switch": sends input 1 or input 2, as the selector on inlet 0 says; every
    inlet is hot. */
class SimpleSwitch final : public SimpleObject
{
public:
    SimpleSwitch (int argc, const std::string* argv);

    /** Reads the inputs from the arguments again when one names a patch variable. */
    void activate() override;
    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float input1 = 0.0f;
    float input2 = 0.0f;
    float selector = 0.0f;
};
