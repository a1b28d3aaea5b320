#pragma once

#include "app/KelvanePluginStandalone.h"
#include "editor/UserSettingsFollower.h"
#include "guikit/Lumetra_LookAndFeel.h"
#include "processor/UserSettings.h"

namespace lumetra
{

/** The product's application: the framework's standalone application
    (kelvane::PluginStandalone) wearing the product look-and-feel, whose window
    frame follows the user's dark-mode setting. Message thread only. */
class PluginStandalone final : public kelvane::PluginStandalone,
                               public UserSettings::Listener,
                               public UserSettingsFollower
{
public:
    PluginStandalone() = default;
    ~PluginStandalone() override;

    /** The base window, wearing lookAndFeel. */
    kelvane::StandaloneFilterWindow* createWindow() override;

    /** Dark mode: "darkMode" recolours the title bar, its text and the window
        border; every other setting is ignored. */
    void userSettingChanged (const juce::Identifier& setting, const juce::var& value) override;

    /** For the editor, when it finds itself in this application: follows these
        settings from now on and applies their current "darkMode" (absent reads as
        dark) at once. */
    void attachUserSettings (UserSettings& settings) override;

    Lumetra_LookAndFeel lookAndFeel;
    juce::WeakReference<UserSettings> userSettingsRef;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStandalone)
};

} // namespace lumetra
