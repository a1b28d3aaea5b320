#include "PatchSnapshot.h"

#include "engine/NumericHelpers.h"
#include "engine/KV_DurableWriter.h"
#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphics.h"
#include "views/ViewRegistry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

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

/** A canvas side as atoi reads it (the leading number), kept within int: a side
    past the snapshot's bounds is refused by hasCanvas, not wrapped. */
int canvasSideOf (const std::string& text)
{
    const long long side = std::strtoll (text.c_str(), nullptr, 10);
    return (int) std::clamp<long long> (side, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

/** A view position in whole pixels; positions past int's range (a patch may write
    any number) stop at its ends. */
int pixelOf (double position)
{
    return numeric::truncateSaturating (position);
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
    widthText = headerValue (controller, "canvas_ui_width");
    heightText = headerValue (controller, "canvas_ui_height");
    canvas->setSize (canvasSideOf (widthText), canvasSideOf (heightText));

    // A canvas too large to paint gets no views: hasCanvas refuses it.
    if (hasCanvas())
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

bool PatchSnapshot::hasCanvas() const noexcept
{
    const auto width = canvas->getWidth(), height = canvas->getHeight();
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && (int64_t) width * height <= maxPixels;
}

bool PatchSnapshot::hasCanvas (std::string& error) const
{
    if (hasCanvas())
        return true;

    const auto width = canvas->getWidth(), height = canvas->getHeight();

    if (width <= 0 || height <= 0)
        error = "the patch header gives no canvas size (canvas_ui_width, canvas_ui_height)";
    else
        error = "the canvas of " + widthText + " by " + heightText + " pixels is too large for a snapshot (at most "
              + std::to_string (maxSide) + " a side and " + std::to_string (maxPixels) + " pixels)";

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

        const double x = (float) std::atof (object->getAttribute ("ui_x").c_str());
        const double y = (double) ((float) parent.getHeight() - (float) std::atof (object->getAttribute ("ui_y").c_str()) - (float) host->getHeight());
        host->setBounds (pixelOf (x), pixelOf (y), host->getWidth(), host->getHeight());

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
