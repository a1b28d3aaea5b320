#pragma once

#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace test
{
/** One UI object of a loaded patch (with a parameter "gain" 0..1) whose view,
    built by the object's getUI, draws on a recording fake of the given size. */
template <typename Model, typename View>
struct ControlView
{
    ControlView (const std::string& type, double width, double height, const std::string& attributes)
    {
        controller = loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                  "+ name=\"" + type + "\", size_width=\"" + std::to_string ((int) width)
                                      + "\", size_height=\"" + std::to_string ((int) height) + "\", " + attributes + "," });
        object = dynamic_cast<Model*> (controller->getObjects().at (0));
        object->getUI();
        view = dynamic_cast<View*> (object->getView());
        view->drawing = &g;
        g.size = { width, height };
        view->init();
    }

    std::vector<GraphicsCall> draw()
    {
        g.clear();
        view->drawRect ({});
        return g.calls;
    }

    std::vector<GraphicsCall> named (const std::string& name)
    {
        draw();
        return g.callsNamed (name);
    }

    void send (float x) { object->floatvalue (0, &x); }

    std::unique_ptr<SimpleObjectController> controller;
    Model* object = nullptr;
    View* view = nullptr;
    RecordingGraphics g;
};

/** Records what a host parameter hears. */
struct HostLog final : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }
    std::vector<float> values;
    std::vector<bool> gestures;
};

/** A host parameter registered for the view's "gain" (the view must be bound
    to it with parameter="gain"). */
struct HostParameter
{
    template <typename Fixture>
    explicit HostParameter (Fixture& f)
    {
        parameter = f.controller->getDeclaredByName().at ("gain").get();
        host.addListener (&log);
        KestroGraphicsJUCEInterface::of (f.view)->addParameter (parameter, &host, nullptr);
    }

    ~HostParameter() { host.removeListener (&log); }

    KFParameter* parameter = nullptr;
    juce::AudioParameterFloat host { "gain", "Gain", 0.0f, 1.0f, 0.25f };
    HostLog log;
};

inline std::vector<double> rectOf (const GraphicsCall& c, size_t first = 0)
{
    return { c.numbers.begin() + (long) first, c.numbers.begin() + (long) first + 4 };
}

/** The rectangle rounded to a thousandth: attributes are single precision. */
inline std::vector<double> roundedRectOf (const GraphicsCall& c, size_t first = 0)
{
    auto r = rectOf (c, first);

    for (auto& x : r)
        x = std::round (x * 1000.0) / 1000.0;

    return r;
}
} // namespace test
