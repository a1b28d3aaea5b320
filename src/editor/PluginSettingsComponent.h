#pragma once

#include "guikit/PlatformServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kelvane::gui
{

/** The settings rows and the MIDI-learn controls ("Midi CC:", "Edit", "Clear").
    Each row is a drop-down whose chosen index goes straight into the user-settings
    tree under the row's identifier; rows take their value once, when built.
    Message thread. */
class PluginSettingsComponent : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** One row: the texts of the list, its caption, the int property it writes. */
    struct Setting
    {
        juce::StringArray options;
        juce::String label;
        juce::Identifier identifier;
    };

    /** One live row. The combo box is what joins the parent. */
    struct DropdownOption
    {
        juce::ComboBox comboBox;
        int index = 0;
        juce::Label label;
        juce::Identifier identifier;

        /** Fills the box, attaches the caption and selects the stored index. */
        void init (PluginSettingsComponent* parent, juce::StringArray options, juce::String labelText,
                   juce::Identifier id);
    };

    PluginSettingsComponent (std::shared_ptr<juce::ValueTree> settings, std::vector<Setting> rows);
    ~PluginSettingsComponent() override;

    void resized() override;

    /** Asks "Are you sure?" and, on "Yes", flips the MIDI-clear setting. */
    void onMidiCcClear();

    /** Where the confirmation box goes; the desktop's own by default. */
    void setPlatformServices (std::shared_ptr<PlatformServices> s) { services = std::move (s); }

    /** The result JUCE's alert window gives for "Yes", its first of two buttons
        ("No" and Escape give 0). */
    static constexpr int confirmedResult = 1;

    std::shared_ptr<juce::ValueTree> tree;
    const int rowHeight = 24;
    std::vector<std::unique_ptr<DropdownOption>> rows;
    juce::Label midiCcLabel { "Midi CC:", "Midi CC:" };
    juce::TextButton editButton { "Edit" };
    juce::TextButton clearButton { "Clear" };

private:
    std::shared_ptr<PlatformServices> services = PlatformServices::makeDefault();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsComponent)
};

} // namespace kelvane::gui
