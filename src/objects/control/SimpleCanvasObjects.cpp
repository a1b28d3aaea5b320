/*
 * Lets a running patch change the canvas size and background image kept in the header, and brings
 * an open editor into line. A value that can come from another thread is first parked, a size in
 * an atomic and a name in a fixed buffer guarded by a flag, and an async request then runs
 * applyPending to use it. The header is written before the editor is looked for, so the change
 * holds with no editor open.
 */
#include "objects/control/SimpleCanvasObjects.h"

#include "engine/SimpleObjectController.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Asking must not create a message manager as a side effect. Where none exists there is no message
// thread to hand work to, so the answer is true and the caller does the work itself.
bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
SimpleChangeUISize::SimpleChangeUISize (int argc, const std::string* argv, const char* name, const char* inletDescription,
                                        const char* changed, const char* other, bool height)
    : SimpleObject (argc, argv), changedKey (changed), otherKey (other), changesHeight (height)
{
    setTypeName (name);
    setDescription ("output a bang message when it receives");
    setCategories ("Basic");
    addInlet (inletDescription, CONTYPE_FLOAT);
    apply = std::make_unique<SimpleAsyncRequest> ([this] { applyPending(); });
}

SimpleChangeUISize::~SimpleChangeUISize()
{
    // The request's callback captures this, so it is ended while the other members still exist,
    // whatever order they are declared in.
    apply.reset();
}

void SimpleChangeUISize::floatvalue (int, const float* value)
{
    if (value == nullptr)
        return;

    // Stored before the request, so the callback finds it. If 300 and then 400 arrive before the
    // callback runs, only 400 is applied.
    pendingValue.store (*value);
    apply->request();
}

void SimpleChangeUISize::applyPending()
{
    if (getController() == nullptr)
        return;

    // Read before the new side overwrites it, because the scale below is measured against the old
    // one. Empty or non-numeric text reads as 0.
    const int oldSide = std::atoi (getController()->getHeaderProperty (changedKey).c_str());
    float newSide = pendingValue.load();

    if (newSide < 20.0f)
        newSide = 20.0f;

    // The side is saved with six decimals, 300 as "300.000000"; atoi stops at the point and reads
    // 300 back.
    getController()->setHeaderProperty (changedKey, std::to_string (newSide));
    const int otherSide = std::atoi (getController()->getHeaderProperty (otherKey).c_str());

    auto* editor = getController()->getEditor();

    if (editor == nullptr)
        return;

    // An old side of 0 (a header without a usable size) has no scale to keep:
    // the editor keeps its present scale for the other side instead.
    const float current = (float) (changesHeight ? editor->getEditorHeight() : editor->getEditorWidth());
    // For a height going from 400 to 500 in an editor 600 high, the scale is 600 / 400 = 1.5. The
    // new height is 750, and a header width of 300 gives 450.
    const float scale = oldSide > 0 ? current / (float) oldSide
                        : (otherSide > 0 ? (float) (changesHeight ? editor->getEditorWidth() : editor->getEditorHeight()) / (float) otherSide
                                         : 1.0f);

    const float changed = newSide * scale;
    const float kept = (float) otherSide * scale;
    const float w = changesHeight ? kept : changed;
    const float h = changesHeight ? changed : kept;

    // A missing other side makes kept 0, which would give an empty window or a division by zero in
    // the ratio. The header keeps its new side even so.
    if ((int) w <= 0 || (int) h <= 0)
        return;

    editor->resizeEditor ((int) w, (int) h, (double) w / (double) h);
}

SimpleChangeUIHeight::SimpleChangeUIHeight (int argc, const std::string* argv)
    : SimpleChangeUISize (argc, argv, "changeuiheight", "height of ui in performance mode", "canvas_ui_height", "canvas_ui_width", true)
{
}

SimpleChangeUIWidth::SimpleChangeUIWidth (int argc, const std::string* argv)
    : SimpleChangeUISize (argc, argv, "changeuiwidth", "width of ui in performance mode (float)", "canvas_ui_width", "canvas_ui_height", false)
{
}

//==============================================================================
SimpleChangeUIImage::SimpleChangeUIImage (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("changeuiimage");
    setDescription ("change the main canvas background image");
    setCategories ("Basic");
    addInlet ("name of image in resources", CONTYPE_FLOAT);
    apply = std::make_unique<SimpleAsyncRequest> ([this] { applyPending(); });
}

SimpleChangeUIImage::~SimpleChangeUIImage()
{
    apply.reset();
}

void SimpleChangeUIImage::stringvalue (int, const char* text)
{
    if (text == nullptr)
        return;

    if (onMessageThread())
    {
        storeName (text);
        return;
    }

    // Off the message thread: no allocation; a name sent while the message
    // thread is copying the previous one is dropped.
    if (nameBusy.exchange (true))
        return;

    // One byte is left for the terminator, so a name of 300 bytes is cut to 255.
    const auto length = std::min (std::strlen (text), pendingName.size() - 1);
    std::memcpy (pendingName.data(), text, length);
    pendingName[length] = 0;
    // The flag is cleared before the request; otherwise a callback that ran at once would find the
    // buffer busy and give up.
    nameBusy.store (false);
    apply->request();
}

void SimpleChangeUIImage::applyPending()
{
    // If the flag is already set, another thread is copying a name in. It makes its own request
    // once done, so that name is still picked up.
    if (nameBusy.exchange (true))
        return;

    const std::string name (pendingName.data());
    nameBusy.store (false);
    storeName (name);
}

void SimpleChangeUIImage::storeName (const std::string& name)
{
    if (getController() == nullptr)
        return;

    getController()->setHeaderProperty ("canvas_image", name);

    if (auto* editor = getController()->getEditor())
        editor->repaintEditor();
}
