// The view of the "patchbrowser" object: the name strip.
#include "objects/control/PatchBrowser.h"

#include "views/KestroPatchBrowserUI.h"

juce::Component* PatchBrowser::getUI()
{
    // The view writes its attribute defaults itself.
    if (view == nullptr)
        view = new KestroPatchBrowserUI (this);

    return view->getHost();
}
