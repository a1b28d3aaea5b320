#include "PatchSnapshot.h"

#include "engine/KV_DurableWriter.h"
#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphics.h"
#include "views/ViewRegistry.h"

#include <cstdlib>

namespace juce
{
// JUCE's own per-message dispatch (its Linux messaging code): with modal loops
// disabled it is the only way to run the queue without a dispatch loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace lumetra
{

namespace
{
std::string headerValue (const SimpleObjectController& controller, const char* key)
{
    return controller.getHeaderProperty (key);
}

/** "RRGGBB" as an opaque colour; anything else reads as opaque black. */
juce::Colour canvasColourOf (const std::string& text)
{
    if (text.size() != 6 || text.find_first_not_of ("0123456789abcdefABCDEF") != std::string::npos)
        return juce::Colours::black;

    return juce::Colour ((juce::uint32) (0xff000000u | std::strtoul (text.c_str(), nullptr, 16)));
}
} // namespace

class PatchSnapshot::Canvas final : public juce::Component
{
public:
    explicit Canvas (juce::Colour c) : colour (c) {}
    void paint (juce::Graphics& g) override { g.fillAll (colour); }

private:
    juce::Colour colour;
};

PatchSnapshot::PatchSnapshot (SimpleObjectController& controller)
{
    canvas = std::make_unique<Canvas> (canvasColourOf (headerValue (controller, "canvas_colour")));
    canvas->setSize (std::atoi (headerValue (controller, "canvas_ui_width").c_str()),
                     std::atoi (headerValue (controller, "canvas_ui_height").c_str()));
    buildViews (*canvas, controller.getObjects());
}

PatchSnapshot::~PatchSnapshot()
{
    // The views belong to their objects: only unhook them from the canvas.
    std::function<void (juce::Component&)> release = [&release] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
            release (*child);

        c.removeAllChildren();
    };

    if (canvas != nullptr)
        release (*canvas);
}

bool PatchSnapshot::hasCanvas (std::string& error) const
{
    if (canvas->getWidth() > 0 && canvas->getHeight() > 0)
        return true;

    error = "the patch header gives no canvas size (canvas_ui_width, canvas_ui_height)";
    return false;
}

void PatchSnapshot::buildViews (juce::Component& parent, const std::vector<SimpleObject*>& list)
{
    for (auto* object : list)
    {
        if (object == nullptr)
            continue;

        const auto ui = object->getAttribute ("ui");

        if (ui.empty() || std::atof (ui.c_str()) == 0.0)
            continue;

        auto* host = viewHostFor (*object);

        if (host == nullptr)
            continue;

        host->setVisible (true);
        parent.addAndMakeVisible (host);

        const float x = (float) std::atof (object->getAttribute ("ui_x").c_str());
        const float y = (float) parent.getHeight() - (float) std::atof (object->getAttribute ("ui_y").c_str()) - (float) host->getHeight();
        host->setBounds ((int) x, (int) y, host->getWidth(), host->getHeight());

        if (auto* view = dynamic_cast<KestroGraphics*> (object->getView()))
            view->init();

        ++views;

        if (! object->getChildren().empty())
            buildViews (*host, object->getChildren());
    }
}

bool PatchSnapshot::write (const std::string& file, std::string& error)
{
    for (int i = 0; i < 10000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;

    SimpleAsyncRequest::runPending();

    const auto image = canvas->createComponentSnapshot (canvas->getLocalBounds(), true, 1.0f);
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (file)));
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;

    if (! png.writeImageToStream (image, stream) || ! KV_DurableWriter::write (out, stream.getData(), stream.getDataSize()))
    {
        error = "cannot write snapshot " + file;
        return false;
    }

    return true;
}

} // namespace lumetra
