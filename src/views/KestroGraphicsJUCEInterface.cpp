/*
 * Gives one view a JUCE component to live in. createFor ties view, component and drawing surface
 * together; from then on paint lends its graphics context to the surface and calls the view's
 * drawRect, and the mouse callbacks turn positions into y-up view coordinates before calling the
 * view's hooks. Parameter edits travel outwards: beginEdit, valueChanged and endEdit look the
 * parameter up in the lists filled by addParameter and do nothing for one that is not there. Both
 * resized and paint work out the position from "ui_x" and "ui_y", so a moved attribute shows at
 * the next paint without a resize.
 */
#include "views/KestroGraphicsJUCEInterface.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/KestroGraphics.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// atof reports no errors: text that does not start with a number reads as 0, and "12px" reads as
// 12.
float attributeNumber (SimpleObject& object, const char* key)
{
    return (float) std::atof (object.getAttribute (key).c_str());
}
} // namespace

KestroGraphicsJUCEInterface::KestroGraphicsJUCEInterface (SimpleObject* o) : object (o)
{
    surface.init();

    if (object != nullptr)
        tooltip = juce::String (object->getAttribute ("tooltip"));
}

KestroGraphicsJUCEInterface::~KestroGraphicsJUCEInterface() = default;

KestroGraphicsJUCEInterface* KestroGraphicsJUCEInterface::createFor (KestroGraphics& view)
{
    auto* host = new KestroGraphicsJUCEInterface (view.model);
    // Deleting null does nothing, so a first host and a replacement take the same path. Pointers
    // to the earlier host end here, and so do its parameter lists: a replacement starts with none
    // registered.
    delete view.host;
    view.host = host;
    host->view = &view;
    host->surface.owner = host;
    return host;
}

KestroGraphicsJUCEInterface* KestroGraphicsJUCEInterface::of (const KestroGraphics* view)
{
    return view != nullptr ? dynamic_cast<KestroGraphicsJUCEInterface*> (view->host) : nullptr;
}

//==============================================================================
void KestroGraphicsJUCEInterface::addParameter (KFParameter* parameter, juce::AudioProcessorParameter* hostParameter,
                                                juce::UndoManager* undo)
{
    // Both lists grow in the same call, which keeps their indices in step; anything that changes
    // one must change the other. The undo manager is a single one for the host, so the latest call
    // decides it.
    parameters.push_back (parameter);
    hostParameters.push_back (hostParameter);
    undoManager = undo;
}

int KestroGraphicsJUCEInterface::indexOf (const KFParameter* parameter) const noexcept
{
    // Gives the first match, so a parameter registered twice reports to the host parameter of its
    // first registration; -1 means not registered.
    const auto it = std::find (parameters.begin(), parameters.end(), parameter);
    return it == parameters.end() ? -1 : (int) (it - parameters.begin());
}

void KestroGraphicsJUCEInterface::beginEdit (KFParameter* parameter)
{
    const int i = indexOf (parameter);

    if (i < 0)
        return;

    // The transaction opens before the gesture is announced, so undoable changes made during the
    // gesture fall into a new undo step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // JUCE expects begin and end gestures in pairs, so a caller that gets here owes an endEdit for
    // the same parameter.
    hostParameters[(size_t) i]->beginChangeGesture();
}

void KestroGraphicsJUCEInterface::valueChanged (KFParameter* parameter)
{
    const int i = indexOf (parameter);

    if (i < 0)
        return;

    // The host parameter's listeners include the parameter's own link, which is
    // told here that this is the parameter's value, not a change from the host.
    const KFParameter::HostAnnouncementHold announcing (parameter);

    // An empty range gives 0, never NaN.
    const float v = parameter->getNormalisedValue();
    auto* hostParameter = hostParameters[(size_t) i];
    // setValue alone tells no listener. The value is stored first, so a listener that reads the
    // parameter back finds the new one.
    hostParameter->setValue (v);
    hostParameter->sendValueChangedMessageToListeners (v);
}

void KestroGraphicsJUCEInterface::endEdit (KFParameter* parameter)
{
    const int i = indexOf (parameter);

    if (i >= 0)
        hostParameters[(size_t) i]->endChangeGesture();
}

void KestroGraphicsJUCEInterface::triggerAsyncUpdate() noexcept
{
    if (view != nullptr)
        view->requestRefresh();
}

//==============================================================================
juce::Rectangle<int> KestroGraphicsJUCEInterface::parentArea() const
{
    if (auto* parent = getParentComponent())
        return parent->getLocalBounds();

    // JUCE's monitor lookup dereferences a display that does not exist without X.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return {};

    return getParentMonitorArea();
}

void KestroGraphicsJUCEInterface::paint (juce::Graphics& g)
{
    // A surface must never keep a context that dies with this paint.
    struct ClearGraphics
    {
        KestroGraphicsJUCE& s;
        ~ClearGraphics() { s.graphics = nullptr; }
    } clearGraphics { surface };

    surface.graphics = &g;

    if (object != nullptr && object->attributesHaveChanged())
    {
        if (view != nullptr)
            view->refreshAttributes();

        // Cleared after the refresh, so attributes that the refresh itself writes back do not
        // leave the flag set for another round.
        object->clearAttributesChanged();
    }

    const int w = getWidth(), h = getHeight();

    if (object != nullptr)
    {
        const auto area = parentArea();
        const auto parentWidth = (float) area.getWidth(), parentHeight = (float) area.getHeight();
        float left = attributeNumber (*object, "ui_x");
        // Turns the distance from the parent's bottom into JUCE's distance from the top: parent
        // height 400, "ui_y" 30 and h 50 give 320.
        float top = parentHeight - attributeNumber (*object, "ui_y") - (float) h;

        if (top < 0.0f)
            top = 0.0f;
        if (top > parentHeight)
            top = parentHeight - (float) h;
        if (left < 0.0f)
            left = 0.0f;
        if (left > parentWidth)
            left = parentWidth - (float) w;

        // A view in the parent's bottom-left corner, where "ui_x" 0 and "ui_y" 0 put it, is not
        // moved from here. Width and height stay as they are, so setBounds only moves the
        // component and does not call resized.
        if (! (left == 0.0f && top == parentHeight - (float) h))
            setBounds ((int) left, (int) top, w, h);
    }

    if (view != nullptr)
        view->drawRect ({ 0.0, 0.0, (double) w, (double) h });
}

void KestroGraphicsJUCEInterface::resized()
{
    const int w = getWidth(), h = getHeight();

    // Conversions flip around the surface height, which follows the component's.
    surface.width = (float) w;
    surface.height = (float) h;

    if (object == nullptr)
        return;

    const auto area = parentArea();
    int left = (int) attributeNumber (*object, "ui_x");
    int top = area.getHeight() - ((int) attributeNumber (*object, "ui_y") + h);

    if (left < 0)
        left = 0;
    // Only a left edge beyond the parent is pulled back. With a parent 300 wide and w 50, 310
    // becomes 250, while 280 stays and overhangs.
    if (left > area.getWidth())
        left = area.getWidth() - w;
    if (top < 0)
        top = 0;
    if (top > area.getHeight())
        top = area.getHeight() - h;

    // Called with the size just received, so it can move the component but does not lead back into
    // resized.
    setBounds (left, top, w, h);
    repaint();
}

//==============================================================================
CPoint KestroGraphicsJUCEInterface::toViewPoint (juce::Point<float> position) const noexcept
{
    // In a component 100 high, JUCE's y 30 becomes 70.
    return { (double) position.x, (double) getHeight() - (double) position.y };
}

void KestroGraphicsJUCEInterface::mouseMove (const juce::MouseEvent& e)
{
    if (view != nullptr)
        view->onMouseMoved (toViewPoint (e.position));
}

void KestroGraphicsJUCEInterface::mouseEnter (const juce::MouseEvent&)
{
    if (view != nullptr)
        view->onMouseEntered();
}

void KestroGraphicsJUCEInterface::mouseExit (const juce::MouseEvent&)
{
    if (view != nullptr)
        view->onMouseExited();
}

void KestroGraphicsJUCEInterface::mouseDown (const juce::MouseEvent& e)
{
    if (view == nullptr)
        return;

    // A right press passes a constant 1; the click count, which the view needs to tell a double
    // click, goes only with the other presses.
    if (e.mods.isRightButtonDown())
        view->onRightMouseDown (toViewPoint (e.position), 1);
    else
        view->onMouseDown (toViewPoint (e.position), e.getNumberOfClicks());
}

void KestroGraphicsJUCEInterface::mouseDrag (const juce::MouseEvent& e)
{
    if (view != nullptr)
        view->onMouseDragged (toViewPoint (e.position));
}

void KestroGraphicsJUCEInterface::mouseUp (const juce::MouseEvent& e)
{
    // The release of a right press is not the view's business.
    if (view != nullptr && ! e.mods.isRightButtonDown())
        view->onMouseUp (toViewPoint (e.position));
}

void KestroGraphicsJUCEInterface::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // JUCE's wheel deltas are small fractions: 0.25 reaches the view as 25.
    if (view != nullptr)
        view->onScrollWheel ({ (double) wheel.deltaX * 100.0, (double) wheel.deltaY * 100.0 });
}
