#pragma once

// What the controller's and the parser's tests share: test objects registered once, and
// a controller loaded from patch lines.

#include "EngineTestObjects.h"

#include "MessagePump.h"
#include "PatchHarness.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleObjectController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <thread>

namespace controller_test
{
/** Records notifications and counts its load bangs. */
class Listener final : public SimpleObject
{
public:
    Listener (int argc, const std::string* argv) : SimpleObject ("listener", 1, 0, argc, argv)
    {
        setupInlet (CONTYPE_BANG, 0, "");
        setNotificationFlagText (getAttribute ("flags"));
    }

    void render (int) override {}
    void bang (int) override { ++bangs; }
    void floatvalue (int, const float* v) override { values.push_back (*v); }
    void notify (const std::string& name, void* payload) override
    {
        heard.push_back (name + "=" + (payload != nullptr ? static_cast<const char*> (payload) : "null"));
    }
    void activate() override { ++activations; }

    int bangs = 0, activations = 0;
    std::vector<float> values;
    std::vector<std::string> heard;
};

/** Stands for an object whose allocations fail: its constructor runs out of memory. */
class Hungry final : public SimpleObject
{
public:
    Hungry (int argc, const std::string* argv) : SimpleObject ("hungry", 1, 0, argc, argv) { throw std::bad_alloc(); }
    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
};

/** Registers the engine's test classes once for the whole run. */
struct Registered
{
    Registered()
    {
        auto& f = SimpleFactory::Instance();
        f.add<test::Relay> ("relay");
        f.add<test::Tap> ("tap~");
        f.add<Listener> ("listener");
        f.add<Hungry> ("hungry");
    }
};

inline std::unique_ptr<SimpleObjectController> load (const std::vector<std::string>& lines)
{
    static Registered registered;
    auto c = std::make_unique<SimpleObjectController>();
    c->prepare (48000.0, 512);
    c->loadPatchLines (lines);
    return c;
}

template <typename T>
inline T* at (SimpleObjectController& c, size_t k) { return dynamic_cast<T*> (c.getObjects().at (k)); }
} // namespace controller_test
