#pragma once

// The processor on the built-in patch, headless, and the ways into the panels of
// its face: the face is the top-level container with a view, each panel one of
// its containers, told apart by its place in the face.

#include "../processor/ProcessorTestSupport.h"
#include "InstrumentTable.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleViewHandle.h"
#include "objects/control/SimpleContainer.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace test::face
{
/** Six decimals, as value attributes are written. */
inline std::string fixed (double v)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.6f", v);
    return text;
}

/** Every object inside a container, depth first in slot order (nested containers too). */
inline void collect (SimpleObject& container, std::vector<SimpleObject*>& out)
{
    for (auto* child : container.getChildren())
    {
        if (child == nullptr)
            continue;

        out.push_back (child);

        if (dynamic_cast<SimpleContainer*> (child) != nullptr)
            collect (*child, out);
    }
}

inline std::vector<SimpleObject*> objectsIn (SimpleObject& container)
{
    std::vector<SimpleObject*> all;
    collect (container, all);
    return all;
}

/** The objects of a registered name inside a container, depth first. */
inline std::vector<SimpleObject*> named (SimpleObject& container, const std::string& name)
{
    std::vector<SimpleObject*> found;

    for (auto* o : objectsIn (container))
        if (o->getAttribute ("name") == name)
            found.push_back (o);

    return found;
}

/** The one object inside a container whose attribute key holds value; a test
    failure and null when there is none or more than one. */
inline SimpleObject* withAttribute (SimpleObject& container, const char* key, const std::string& value)
{
    SimpleObject* found = nullptr;
    int count = 0;

    for (auto* o : objectsIn (container))
        if (o->getAttribute (key) == value)
            found = o, ++count;

    EXPECT_EQ (count, 1) << key << " " << value;
    return count == 1 ? found : nullptr;
}

/** Keeps what the bus carries: each notification's name, and for the names it
    is told to read as numbers, the number. Installed as the controller's tap, so
    it sees every notification before the subscribers do. */
struct BusTap final : SimpleObject
{
    BusTap() : SimpleObject (0, nullptr) {}

    void render (int) override {}
    void floatvalue (int, const float*) override {}

    void notify (const std::string& name, void* payload) override
    {
        if (onNotify)
            onNotify (name);

        names.push_back (name);

        if (payload != nullptr && numeric.count (name) != 0)
            numbers.emplace_back (name, *static_cast<const float*> (payload));
    }

    std::vector<std::string> names;
    std::set<std::string> numeric;
    std::vector<std::pair<std::string, float>> numbers;
    std::function<void (const std::string&)> onNotify;
};

/** Stands in for an object's view and logs, in order, each change of the
    watched attributes that a refresh request finds ("role key value"). */
struct AttributeWatch final : SimpleViewHandle
{
    AttributeWatch (SimpleObject& o, std::string r, std::vector<std::string>& l) : object (o), role (std::move (r)), log (l)
    {
        for (const char* key : keys)
            last[key] = object.getAttribute (key);
    }

    void requestRefresh() override
    {
        for (const char* key : keys)
        {
            const auto now = object.getAttribute (key);

            if (now != last[key])
                log.push_back (role + " " + key + " " + now), last[key] = now;
        }
    }

    static constexpr const char* keys[] = { "image", "colour_fore", "colour_corona" };
    SimpleObject& object;
    std::string role;
    std::vector<std::string>& log;
    std::map<std::string, std::string> last;
};

/** The built-in instrument without preset store: after construction every
    declared parameter holds its default. */
class BuiltInFace : public ::testing::Test
{
protected:
    ~BuiltInFace() override { controller().setNotificationTap (nullptr); }

    SimpleObjectController& controller() { return processor->getController(); }

    /** The face: the top-level container that has a view. */
    SimpleObject& face()
    {
        for (auto* o : controller().getObjects())
            if (dynamic_cast<SimpleContainer*> (o) != nullptr && o->getAttribute ("ui") == "1")
                return *o;

        throw std::runtime_error ("no face");
    }

    /** The panel container the face places at ui_x. */
    SimpleObject& panelAt (const char* uiX)
    {
        for (auto* o : face().getChildren())
            if (dynamic_cast<SimpleContainer*> (o) != nullptr && o->getAttribute ("ui_x") == uiX)
                return *o;

        throw std::runtime_error (std::string ("no panel at ") + uiX);
    }

    SimpleObject& topStrip() { return panelAt ("870"); }
    SimpleObject& operatorPanel (int op) { return panelAt (op == 1 ? "0" : "1979"); }

    KFParameter& declared (const std::string& name)
    {
        const auto found = controller().getDeclaredByName().find (name);

        if (found == controller().getDeclaredByName().end())
            throw std::runtime_error ("not declared: " + name);

        return *found->second;
    }

    float valueOf (const std::string& name) { return declared (name).getValue(); }

    juce::RangedAudioParameter& hostParameter (const std::string& name)
    {
        auto* p = processor->getValueTreeState().getParameter (name);

        if (p == nullptr)
            throw std::runtime_error ("no host parameter: " + name);

        return *p;
    }

    BusTap& tapTheBus()
    {
        tap = std::make_unique<BusTap>();
        controller().setNotificationTap (tap.get());
        return *tap;
    }

    /** Sends a number into an object's inlet 0, as its view does. */
    static void send (SimpleObject& o, float v) { o.floatvalue (0, &v); }

    ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor = makeProcessor (proj_blueprint);
    std::unique_ptr<BusTap> tap;
};

/** Counts what a host parameter hears. */
struct HostLog final : juce::AudioProcessorParameter::Listener
{
    explicit HostLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostLog() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int changes = 0;
};
} // namespace test::face
