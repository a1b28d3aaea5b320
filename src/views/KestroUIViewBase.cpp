/*
 * Common ground of the views: it writes the shared attribute defaults, creates the host component,
 * and copies attributes into members that drawing and mouse handling read. refreshAttributes is
 * the one place where colours, size, image, parameter bindings and range are brought up to date;
 * the constructor runs the base version, init the derived one. The on... functions receive the
 * host's mouse events, apply the mouseable, learn mode and double-click rules, and pass on what is
 * left to the overridable hooks. Drawing goes through graphics(), which can be null and is tested
 * by its callers.
 */
#include "views/KestroUIViewBase.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
CColor colourOf (SimpleObject& object, const char* key)
{
    return MakeCColorFromHex (object.getAttribute (key));
}

// Empty both without a controller and for an unknown variable, so callers cannot tell the two
// apart.
std::string variableOf (SimpleObject& object, const char* name)
{
    if (object.getController() == nullptr)
        return {};

    return object.getController()->findVariable (name).value_or (std::string());
}
} // namespace

KestroUIViewBase::KestroUIViewBase (SimpleObject* o) : KestroGraphics (o)
{
    if (model != nullptr)
    {
        // These must be in place before the refresh at the end of the constructor, which reads
        // most of them.
        model->initAttribute ("image", "");
        model->initAttribute ("size_width", "20");
        model->initAttribute ("size_height", "20");
        model->initAttribute ("ui", "0");
        model->initAttribute ("ui_x", "0");
        model->initAttribute ("ui_y", "0");
        model->initAttribute ("colour_back", "eeeeee");
        model->initAttribute ("colour_frame", "595959");
        model->initAttribute ("colour_fore", "222222");
        model->initAttribute ("frame_width", "1");
        model->initAttribute ("draw_background", "1");
        model->initAttribute ("draw_frame", "1");
        model->initAttribute ("loadbang", "1");
        model->initAttribute ("parameter", "");
        model->initAttribute ("listener", "");
        model->initAttribute ("tooltip", "");
        model->initAttribute ("mouseable", "1");
        mouseable = getFloatAttribute ("mouseable") != 0.0f;
        model->initAttribute ("hide", "0");
        model->initAttribute ("min", "0");
        model->initAttribute ("max", "1");
    }

    // The host has to exist before the refresh: loadImage reaches the drawing surface through it,
    // and without a surface the image would keep its zero size.
    KestroGraphicsJUCEInterface::createFor (*this);

    // The subclass is not constructed yet: this is the base refresh.
    KestroUIViewBase::refreshAttributes();

    // Off for a plain view; a derived constructor runs later and can turn it on.
    resetOnDoubleClick = false;
    learnSelected.store (false);
}

KestroUIViewBase::~KestroUIViewBase()
{
    bitmap.reset();
}

KestroGraphicsJUCEInterface* KestroUIViewBase::juceHost() const
{
    return KestroGraphicsJUCEInterface::of (this);
}

KFParameter::HostAnnouncementHold KestroUIViewBase::holdHostAnnouncement (const KFParameter* p) const
{
    const auto* h = juceHost();
    // Names the parameter only if valueChanged would pass it to a host parameter; for one that the
    // host does not list, null goes in instead.
    return KFParameter::HostAnnouncementHold (h != nullptr && h->reportsToHost (p) ? p : nullptr);
}

KestroGraphicsInterface* KestroUIViewBase::graphics() const
{
    // A surface set in drawing takes precedence over the one embedded in the host.
    if (drawing != nullptr)
        return drawing;

    auto* h = juceHost();
    return h != nullptr ? &h->surface : nullptr;
}

//==============================================================================
void KestroUIViewBase::init()
{
    if (model != nullptr)
    {
        // Fractions are cut, so "11.8" gives 11; a missing variable gives size 0 and, below, an
        // empty font name.
        font.size = (int) std::trunc (std::atof (variableOf (*model, "font_size").c_str()));
        font.name = variableOf (*model, "font");
        font.style = 0;
    }

    // A virtual call, outside construction: a derived class's refresh runs here with its members
    // in place.
    refreshAttributes();
}

void KestroUIViewBase::refreshAttributes()
{
    if (model == nullptr)
        return;

    frameColour = colourOf (*model, "colour_frame");
    backColour = colourOf (*model, "colour_back");
    foreColour = colourOf (*model, "colour_fore");

    // The switches are cut to whole numbers, so 0.5 counts as off.
    drawBackground = (int) getFloatAttribute ("draw_background");
    drawFrame = (int) getFloatAttribute ("draw_frame");
    frameWidth = (int) getFloatAttribute ("frame_width");

    resetSize();

    const auto image = model->getAttribute ("image");

    // Shorter names are ignored; "a.png" is just long enough. Emptying the attribute therefore
    // leaves the image loaded earlier in place.
    if (image.size() >= 5)
    {
        // Remembered names have at least five characters, so this asks whether none has been
        // remembered yet.
        if (imageName.size() < 4)
        {
            loadImage (image);

            // An image that is not embedded is tried again at the next refresh.
            if (bitmap != nullptr && (bitmap->size.x > 0.0 || bitmap->size.y > 0.0))
                imageName = image;
        }
        else if (image != imageName)
        {
            loadImage (image);
            imageName = image;
        }
    }

    parameter = rebind (parameter, "parameter", true);
    listener = rebind (listener, "listener", false);

    setHostVisible (getFloatAttribute ("hide") == 0.0f);
    mouseable = getFloatAttribute ("mouseable") != 0.0f;

    minimum = getFloatAttribute ("min");
    maximum = getFloatAttribute ("max");
    // Can be 0 or negative, as the attributes are not checked; getValueNormalised handles the 0.
    range = maximum - minimum;
}

// Brings a binding into line with the name in the attribute. An unchanged name keeps the pointer
// without a lookup; a changed one first takes the model off the old parameter, then searches the
// declared or the listener map. The result is null for an empty name, no controller or no match.
// It does not own the parameter, and current is dereferenced, so it must still be alive. The model
// must not be null, which refreshAttributes has checked.
KFParameter* KestroUIViewBase::rebind (KFParameter* current, const char* key, bool declared)
{
    const auto name = model->getAttribute (key);

    if (current != nullptr)
    {
        if (name == current->getName())
            return current;

        current->removeParent (model);
    }

    if (name.empty() || model->getController() == nullptr)
        return nullptr;

    const auto& map = declared ? model->getController()->getDeclaredByName() : model->getController()->getListenerByName();
    const auto found = map.find (name);
    return found != map.end() ? found->second.get() : nullptr;
}

void KestroUIViewBase::loadImage (const std::string& name)
{
    // Starts with size zero; refreshAttributes takes a size above zero after loadBitmap as the
    // sign that the image was found.
    bitmap = std::make_unique<CBitmap> (name, CPoint {});

    if (auto* g = graphics())
        g->loadBitmap (bitmap.get());
}

void KestroUIViewBase::resetSize()
{
    double w = getFloatAttribute ("size_width");
    double h = getFloatAttribute ("size_height");

    // A size of 1 or less becomes 20 and is written back, so the attribute agrees with the view's
    // real size; 1.5 is kept.
    if (w <= 1.0)
    {
        model->setAttribute ("size_width", "20");
        w = 20.0;
    }

    if (h <= 1.0)
    {
        model->setAttribute ("size_height", "20");
        h = 20.0;
    }

    size = { w, h };
    setSize (size);
}

//==============================================================================
void KestroUIViewBase::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();

    // Order matters, since later drawing covers earlier: face, learn overlay, then the dot that
    // marks a bound parameter.
    drawPlainFace (*g, r);

    drawMidiLearn();

    if (parameter != nullptr)
    {
        g->setFillColor (kRedCColor);
        // The top right corner, as y grows upwards: in a view 100 by 20 the dot fills x 96 to 99
        // and y 16 to 19.
        g->drawEllipse ({ r.width - 4.0, r.height - 4.0, 3.0, 3.0 }, kDrawFilled);
    }
}

void KestroUIViewBase::drawPlainFace (KestroGraphicsInterface& g, CRect r)
{
    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRect (r, kDrawFilled);
    }

    if (bitmap != nullptr)
        g.drawBitmap (bitmap.get(), r, {}, 1.0f);

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        // A stroke is centred on its outline, so the outline moves inwards to keep the line in
        // view. Width 4 gives k 2, and 100 by 20 shrinks to 96 by 16 at (2, 2); width 1 gives k 0.
        const double k = frameWidth / 2; // integer division, as the frame width is whole
        g.drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);
    }
}

void KestroUIViewBase::drawMidiLearn()
{
    drawLearnOverlay (parameter);
    drawLearnOverlay (listener);
}

void KestroUIViewBase::drawLearnOverlay (KFParameter* binding)
{
    auto* g = graphics();

    if (g == nullptr || binding == nullptr || ! learnMode)
        return;

    const CRect r = g->getRect();
    // A copy, so lowering the alpha leaves the shared constant alone.
    CColor dim = kDarkGreyCColor;
    dim.alpha = 127;
    g->setFillColor (dim);
    g->drawRect ({ 0.0, 0.0, r.width, r.height }, kDrawFilled);

    const int number = binding->getMidiController();
    // -1 means that no controller is assigned and shows as "--"; 74 shows as "74".
    const std::string label = number == -1 ? std::string ("--") : std::to_string (number);
    g->setFontColor (learnSelected.load() ? kOrangeCColor : kWhiteCColor);

    // Kept in the view: the surface may keep the pointer it is given.
    savedFont = g->currentFont != nullptr ? *g->currentFont : gSystemFont;
    g->setFont (&font, font.size, -1);

    const CPoint textSize = g->getStringSize (label.c_str());
    // The point is the text box's bottom-left corner, so half the text size is taken off the
    // centre: in a view 100 wide, a label 14 wide starts at 43.
    g->drawString (label.c_str(), CPoint { (double) (float) (r.width / 2 - textSize.x / 2), (double) (float) (r.height / 2 - textSize.y / 2) }, false);
    // The surface has one current font, so the one found there is put back for the view's own
    // text.
    g->setFont (&savedFont, savedFont.size, -1);
}

//==============================================================================
void KestroUIViewBase::onMouseDown (CPoint p, int numClicks)
{
    if (! mouseable)
        return;

    if (learnMode && (parameter != nullptr || listener != nullptr))
    {
        // With both bound, learning goes to the parameter and the listener is passed over.
        auto* target = parameter != nullptr ? parameter : listener;

        // A double click arrives as two presses: the first, with count 1, selects the target, and
        // the second, with count 2, makes it forget its controller.
        if (numClicks != 2)
        {
            if (model != nullptr)
                model->selectMidiLearn (target, true);

            learnSelected.store (true);
        }
        else
        {
            forgetLearntController (target);
            learnSelected.store (false);
        }

        // The highlight is painted from learnSelected, so the change needs a repaint. Returning
        // here keeps a learn click from also operating the control.
        requestRefresh();
        return;
    }

    if (numClicks == 2 && resetOnDoubleClick)
    {
        if (parameter != nullptr)
        {
            if (auto* h = juceHost())
                h->beginEdit (parameter);

            const float reset = parameter->getDefaultValue();

            // The default value goes in through the model, not straight into the parameter.
            if (model != nullptr)
                model->floatvalue (0, &reset);
        }

        // mouseDown is skipped, yet the press counts as held: a drag still reaches mouseDragged,
        // and the wheel stays blocked until the release.
        pressed = true;
        return;
    }

    pressed = true;
    // Stored before the hook runs because a hook may read it in place of its argument, as
    // KestroPatchBrowserUI does.
    downPoint = p;
    mouseDown (p, numClicks);
}

void KestroUIViewBase::forgetLearntController (KFParameter* target)
{
    // The controller forgets only while learning is enabled.
    if (model != nullptr)
        model->selectMidiLearn (target, false);
}

void KestroUIViewBase::onMouseUp (CPoint p)
{
    // Uses the same learn test as onMouseDown, so the release of a press that learning took does
    // not reach mouseUp.
    if (! mouseable || (learnMode && (parameter != nullptr || listener != nullptr)))
        return;

    pressed = false;
    lastPoint = p;
    mouseUp (p);
}

void KestroUIViewBase::onMouseDragged (CPoint p)
{
    // A drag counts only after a press that this view accepted.
    if (mouseable && pressed && ! (learnMode && parameter != nullptr))
        mouseDragged (p);
}

void KestroUIViewBase::onMouseEntered() { mouseEntered(); }
void KestroUIViewBase::onMouseExited() { mouseExited(); }
void KestroUIViewBase::onMouseMoved (CPoint p) { mouseMoved (p); }

bool KestroUIViewBase::onScrollWheel (CPoint deltas)
{
    // While a button is held the wheel is refused with false, so it cannot change a value in the
    // middle of a drag.
    return mouseable && ! pressed ? scrollWheel (deltas) : false;
}

void KestroUIViewBase::toggleMidiLearn (bool on)
{
    learnMode = on;
    // Switching in either direction drops the selection, so learn mode starts with nothing
    // highlighted.
    learnSelected.store (false);
    requestRefresh();
}

void KestroUIViewBase::midiLearnSelect (bool)
{
    // The argument is not used: the highlight goes off whichever value arrives.
    learnSelected.store (false);
    requestRefresh();
}

//==============================================================================
float KestroUIViewBase::getValue (const char* attribute, KFParameter* p)
{
    float v = getFloatAttribute (attribute);

    // Reading can write: with no p but a listener that holds another value, the attribute's value
    // is pushed into the listener and read back. The caller thus gets what the listener really
    // holds, which may differ from the attribute. With p given, the attribute is returned as it
    // is.
    if (p == nullptr && listener != nullptr && listener->getValue() != v)
    {
        listener->setValue (v);
        v = listener->getValue();
    }

    return v;
}

float KestroUIViewBase::getValueNormalised (const char* attribute, KFParameter* p)
{
    // With "min" 20 and "max" 120, a value of 45 gives 0.25. Nothing is clamped: 140 gives 1.2.
    const float v = getValue (attribute, p);

    // An empty range ("min" equal to "max") reads as the start instead of dividing by zero.
    return range != 0.0f ? (v - minimum) / range : 0.0f;
}
