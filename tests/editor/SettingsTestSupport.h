#pragma once

#include "editor/PluginSettingsComponent.h"
#include "processor/UserSettings.h"

#include <vector>

namespace test
{
/** The instrument's five settings rows, as the editor offers them. */
inline std::vector<kelvane::gui::PluginSettingsComponent::Setting> productRows()
{
    return { { { "100%", "110%", "120%", "130%", "140%", "150%" }, "Patch browser font scale", UserSettings::ZBRFontSize },
             { { "Off", "On" }, "Dark mode", UserSettings::DarkMode },
             { { "1", "2", "3", "4", "5", "6", "7", "48" }, "Pitch bend amount", UserSettings::PitchBendAmount },
             { { "Very Low", "Low", "Medium", "High", "Very High" }, "Velocity sensitivity",
               UserSettings::VelocitySensitivity },
             { { "Off", "On" }, "Allow tail-off on host transport stop", UserSettings::TailOffOnTransportStop } };
}

/** Picks the item with this text, as a click in the list would (synchronous notification). */
inline bool chooseItem (juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == text)
        {
            box.setSelectedItemIndex (i, juce::sendNotificationSync);
            return true;
        }
    return false;
}
} // namespace test
