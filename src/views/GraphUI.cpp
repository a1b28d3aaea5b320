/*
 * Holds two views: GraphUI plots a named array and lets the mouse write into it, and DrawLineUI
 * draws a line or a fan of curves. GraphUI's refreshAttributes takes over colours, size, image,
 * range and the array pointer, and its drawRect and edit then work from those fields. drawRect
 * maps index to x and value to y while edit goes the other way, so a change to one has to be
 * matched in the other.
 */
#include "views/GraphUI.h"

#include "engine/KestroData.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <algorithm>
#include <cmath>
#include <string>

GraphUI::GraphUI (SimpleObject* graph) : KestroGraphics (graph)
{
    KestroGraphicsJUCEInterface::createFor (*this);
}

GraphUI::~GraphUI()
{
    image.reset();
}

KestroGraphicsInterface* GraphUI::graphics() const
{
    if (drawing != nullptr)
        return drawing;

    auto* h = KestroGraphicsJUCEInterface::of (this);
    return h != nullptr ? &h->surface : nullptr;
}

void GraphUI::init()
{
    setHostVisible (getFloatAttribute ("hide") == 0.0f);
}

void GraphUI::findArray (const std::string& name)
{
    array = nullptr;

    if (model != nullptr && model->getController() != nullptr)
        array = model->getController()->findNamedData (name);
}

void GraphUI::refreshAttributes()
{
    if (model == nullptr)
        return;

    mouseable = getFloatAttribute ("mouseable") != 0.0f;
    foreColour = MakeCColorFromHex (model->getAttribute ("colour_fore"));
    backColour = MakeCColorFromHex (model->getAttribute ("colour_back"));
    frameColour = MakeCColorFromHex (model->getAttribute ("colour_frame"));
    frameWidth = (int) getFloatAttribute ("frame_width");

    width = getFloatAttribute ("size_width");
    height = getFloatAttribute ("size_height");

    // The fallback of 20 is written back too, so that the model and the view hold the same size.
    if (width <= 1.0f)
    {
        width = 20.0f;
        model->setAttribute ("size_width", "20");
    }

    if (height <= 1.0f)
    {
        height = 20.0f;
        model->setAttribute ("size_height", "20");
    }

    setSize ({ width, height });

    const auto name = model->getAttribute ("image");

    if (name.size() >= 5 && name != imageName)
    {
        image = std::make_unique<CBitmap> (name, CPoint {});

        if (auto* g = graphics())
            g->loadBitmap (image.get());

        // Remembered only once loaded, so a missing image is tried again.
        if (image->size.x > 0.0 || image->size.y > 0.0)
            imageName = name;
    }

    setHostVisible (getFloatAttribute ("hide") == 0.0f);

    const auto wanted = model->getAttribute ("arg1");

    // The lookup runs when the name changes. An array that turns up later under the same name is
    // not picked up here; findArray has to be called for that.
    if (wanted != arrayName)
    {
        arrayName = wanted;
        findArray (arrayName);
    }

    drawMode = (int) getFloatAttribute ("draw_mode");
    minimum = getFloatAttribute ("range_min");
    maximum = getFloatAttribute ("range_max");
    range = maximum - minimum;
    integer = getFloatAttribute ("integer") != 0.0f;
}

void GraphUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();
    const double W = r.width, H = r.height;

    g->setFillColor (backColour);
    g->drawRect (r, kDrawFilled);

    if (image != nullptr && (image->size.x > 0.0 || image->size.y > 0.0))
        g->drawBitmap (image.get(), { 0.0, 0.0, W, H }, {}, 1.0f);

    g->setLineWidth (frameWidth);
    g->setFrameColor (frameColour);
    const double k = frameWidth / 2;
    g->drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);

    // An empty array also has to stop here, as the step is a division by its size.
    if (array == nullptr || array->data == nullptr || array->size <= 0)
        return;

    g->setFrameColor (foreColour);
    g->setLineWidth (1.0);
    const auto count = array->size;
    const float step = (float) W / (float) count;
    // Leaves one unit free at both edges: with H = 102, range_min lands on 1, the middle on 51 and
    // range_max on 101.
    auto yOf = [&] (int64_t i) { return (H - 2.0) * positionInRange (array->data[i]) + 1.0; };

    if (drawMode == 0)
    {
        for (int64_t i = 0; i < count; ++i)
        {
            const double y = yOf (i);
            g->drawLine ({ (double) (i * step), y }, { (double) ((i + 1) * step), y });
        }
    }
    else if (drawMode == 1)
    {
        g->moveTo ({ 0.0, yOf (0) });

        // Points stand at the left end of the stretch that edit assigns to their value: for W =
        // 100 and four values, at 0, 25, 50 and 75.
        for (int64_t i = 1; i < count; ++i)
            g->lineTo ({ (double) (i * step), yOf (i) });
    }
}

double GraphUI::positionInRange (float value) const noexcept
{
    // A value that is not a number sits at range_min.
    if (std::isnan (value))
        return 0.0;

    // Widened before subtracting, since the span of two large floats can exceed the float range:
    // -3e38 to 3e38 spans 6e38, which a double still holds.
    const double low = minimum, high = maximum, span = (double) high - (double) low;
    double n;

    if (std::isfinite (span) && span != 0.0)
    {
        n = ((double) value - low) / span;
    }
    else
    {
        // No span to divide by (range_min equal to range_max, or an end that is not a
        // number): a step through the middle, its ends one unit inside the view.
        n = value < std::min (low, high) ? 0.0 : (value > std::max (low, high) ? 1.0 : 0.5);

        if (low > high)
            n = 1.0 - n;
    }

    // Beyond the range the curve leaves the view, but by one view height at most past
    // either edge: never without end.
    if (std::isnan (n))
        return 0.0;

    return std::clamp (n, -1.0, 2.0);
}

void GraphUI::onMouseDown (CPoint p, int)
{
    edit (p);
}

void GraphUI::onMouseDragged (CPoint p)
{
    edit (p);
}

void GraphUI::edit (CPoint p)
{
    if (array == nullptr || ! mouseable || model == nullptr)
        return;

    auto* g = graphics();
    const CRect r = g != nullptr ? g->getRect() : CRect { 0.0, 0.0, width, height };
    const double W = r.width, H = r.height;

    // In a range of -1 to 1, a press at three quarters of the height gives -1 + 2 * 0.75 = 0.5.
    // The bounds below catch drags that go past the edges.
    float value = minimum + range * (float) (p.y / H);
    value = std::min (value, maximum);
    value = std::max (value, minimum);

    // Cuts towards zero: 2.7 becomes 2 and -2.7 becomes -2.
    if (integer)
        value = std::trunc (value);

    // An end of the range that is not a finite number gives no value to write.
    if (! std::isfinite (value))
        return;

    const auto count = array->size;

    if (count <= 0 || array->data == nullptr)
        return;

    // With W = 100 and four values, x = 60 gives 2.4 and so element 2, while x = 100 gives 4,
    // which the bounds below bring back to 3. One event writes one element, so a fast drag may
    // pass over some.
    float index = (float) (p.x / W) * (float) count;
    index = std::min (index, (float) (count - 1));
    index = std::max (index, 0.0f);

    array->data[(int64_t) index] = value;
    // Sent after the write, so a receiver that reads the array finds the new value.
    model->notify (arrayName, &value);
}

//==============================================================================
DrawLineUI::DrawLineUI (SimpleObject* object) : KestroUIViewBase (object) {}

DrawLineUI::~DrawLineUI() = default;

void DrawLineUI::init()
{
    KestroUIViewBase::init();
}

void DrawLineUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    type = (int) getFloatAttribute ("type");
    numberOfLines = (int) getFloatAttribute ("number-lines");
    lineWidth = (int) getFloatAttribute ("line-width");
    convergePoint = getFloatAttribute ("converge-point");
}

// Numbers other than 0, 1 and 2 leave the pen as it was, so a curve can carry on in the colour of
// the one before.
void DrawLineUI::colourBy (KestroGraphicsInterface& g, const char* key)
{
    const int number = (int) getFloatAttribute (key);

    if (number == 0)
        g.setFrameColor (frameColour);
    else if (number == 1)
        g.setFrameColor (foreColour);
    else if (number == 2)
        g.setFrameColor (backColour);
}

void DrawLineUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();
    const double W = r.width, H = r.height;

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (r, kDrawFilled);
    }

    g->setLineWidth (lineWidth);

    if (type == 0)
    {
        colourBy (*g, "number");

        // A square view gets the vertical line.
        if (W <= H)
        {
            g->moveTo ({ r.x + W / 2.0, r.y });
            g->lineTo ({ r.x + W / 2.0, r.y + H });
        }
        else
        {
            g->moveTo ({ r.x, r.y + H / 2.0 });
            g->lineTo ({ r.x + W, r.y + H / 2.0 });
        }
    }
    else if (type == 1 && numberOfLines >= 1)
    {
        const int n = numberOfLines;
        const CPoint target { W, convergePoint * H };
        const float step = (float) H / (float) n;

        for (int j = 0; j < n; ++j)
        {
            // Each curve has a path of its own, since the colour may change from one to the next.
            g->beginGraphicsPath();
            // The keys run number, number1, number2 and so on. The temporary string lives until
            // the call has ended, so its c_str pointer stays valid inside colourBy.
            colourBy (*g, j == 0 ? "number" : ("number" + std::to_string (j)).c_str());
            // The first curve starts at the largest y: with n = 4, H = 100 and lineWidth 2, the
            // starts are 77, 52, 27 and 2.
            const CPoint start { 0.0, (double) ((float) (n - 1 - j) * step) + lineWidth };
            g->moveTo (start);
            // Both control points sit at half width, level with their ends, so the curve leaves
            // and arrives horizontally.
            g->addBezierCurve ({ W / 2.0, start.y }, { W / 2.0, target.y }, target);
            g->drawGraphicsPath (kDrawStroked);
        }
    }

    // Drawn after the lines, so the bitmap covers them where it is opaque.
    if (bitmap != nullptr)
        g->drawBitmap (bitmap.get(), { 0.0, 0.0, W, H }, {}, 1.0f);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        const double k = frameWidth / 2;
        g->drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);
    }
}
