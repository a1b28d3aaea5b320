// The view of the "patchbrowser" object: the name strip.
#include "objects/control/PatchBrowser.h"

#include "views/KestroPatchBrowserUI.h"

juce::Component* PatchBrowser::getUI()
{
    // The view writes its attribute defaults itself.
    if (view == nullptr)
    {
        auto* strip = new KestroPatchBrowserUI (this);
        view = strip;

        // The triangles step through the browser the editor holds.
        strip->selectPrevious = [this] (bool)
        {
            if (auto* editor = controller != nullptr ? controller->getEditor() : nullptr)
                editor->selectPreviousPatch();
        };
        strip->selectNext = [this] (bool)
        {
            if (auto* editor = controller != nullptr ? controller->getEditor() : nullptr)
                editor->selectNextPatch();
        };
    }

    return view->getHost();
}
