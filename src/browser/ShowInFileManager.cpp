/*
 * Asks the platform to reveal a file and falls back to an alert with its full path, whether the
 * failure comes as a false return or later through the callback.
 */
#include "browser/ShowInFileManager.h"

namespace kelvane::zbr
{

juce::String describeNotShown (const juce::File& file, bool isFolder)
{
    return "No program could show the " + juce::String (isFolder ? "folder" : "file") + ". It is at: "
           + file.getFullPathName();
}

void showInFileManager (kelvane::gui::PlatformServices& services, const juce::File& file, bool isFolder,
                        juce::Component& owner, kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
{
    // Without a file manager the entry would seem to do nothing: say where the file is.
    const juce::Component::SafePointer<juce::Component> self (&owner);
    // The message is built now and captured by value, so a late answer needs neither the file nor
    // a living owner.
    const auto notice = [self, alerts, message = describeNotShown (file, isFolder)]
    {
        if (self != nullptr && alerts)
            alerts->createAndShowAlertWithButtons ("WARNING", message, nullptr, { "Close" });
    };

    if (! services.revealToUser (file, [notice] (bool shown) { if (! shown) notice(); }))
        notice();
}

} // namespace kelvane::zbr
