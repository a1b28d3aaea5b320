/*
 * Builds a column of drop-downs under a MIDI CC line and turns what the user picks into properties
 * of the shared settings tree. The constructor makes one row per setting and wires the two
 * buttons. Layout places the combo boxes only, because each row's caption is attached to its box
 * and follows it. Clearing the mappings goes through an asynchronous question, so that write may
 * come well after the click.
 */
#include "editor/PluginSettingsComponent.h"

#include "processor/UserSettings.h"

namespace kelvane::gui
{

void PluginSettingsComponent::DropdownOption::init (PluginSettingsComponent* parent, juce::StringArray options,
                                                    juce::String labelText, juce::Identifier id)
{
    identifier = id;
    parent->addAndMakeVisible (comboBox);
    comboBox.addItemList (options, 1);
    comboBox.setJustificationType (juce::Justification::centredLeft);

    label.setText (labelText + ":", juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredRight);
    label.attachToComponent (&comboBox, true);

    // A missing property reads as 0: the first option.
    index = (int) parent->tree->getProperty (identifier, 0);
    // The selection is silent and the change handler is set after it, so building a row does not
    // write to the tree.
    comboBox.setSelectedItemIndex (index, juce::dontSendNotification);

    comboBox.onChange = [this, parent] {
        index = comboBox.getSelectedItemIndex();
        parent->tree->setProperty (identifier, index, nullptr);
    };
}

PluginSettingsComponent::PluginSettingsComponent (std::shared_ptr<juce::ValueTree> settings, std::vector<Setting> settingRows)
    : tree (std::move (settings))
{
    for (auto& setting : settingRows)
    {
        // The row's change handler captures the row's address, so each row lives on the heap: when
        // the vector grows, the pointers move and the rows stay put.
        auto row = std::make_unique<DropdownOption>();
        row->init (this, setting.options, setting.label, setting.identifier);
        rows.push_back (std::move (row));
    }

    midiCcLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (midiCcLabel);

    editButton.setClickingTogglesState (true);
    // The button flips its toggle state before it calls this, so the value stored is the new
    // state.
    editButton.onClick = [this] { tree->setProperty (UserSettings::MidiLearn, editButton.getToggleState(), nullptr); };
    addAndMakeVisible (editButton);

    clearButton.onClick = [this] { onMidiCcClear(); };
    addAndMakeVisible (clearButton);

    tree->addListener (this);
}

PluginSettingsComponent::~PluginSettingsComponent()
{
    // The tree is shared and can outlive this component, so it must not keep a pointer to it.
    tree->removeListener (this);
}

void PluginSettingsComponent::resized()
{
    const auto width = getWidth(), height = getHeight();
    // At a width of 552 the column starts at 276 and is 248 wide. Edit then spans 281 to 395 and
    // Clear 405 to 519, each 114 wide.
    const auto x0 = juce::roundToInt ((float) width * 0.5f);
    const auto cw = juce::roundToInt ((float) width * 0.45f);
    const auto half = juce::jmin (cw, (int) ((float) cw * 0.5f));

    const auto topBand = juce::jmax (0, juce::jmin (rowHeight, height));
    editButton.setBounds (x0 + 5, 0, juce::jmax (0, half - 10), topBand);
    clearButton.setBounds (x0 + half + 5, 0, juce::jmax (0, cw - half - 10), topBand);

    // Lines up with the first caption as it stands, so its right edge meets the column.
    if (! rows.empty())
    {
        const auto& caption = rows.front()->label;
        midiCcLabel.setBounds (caption.getX(), 0, caption.getWidth(), caption.getHeight());
    }

    // With rows of 24 the gap is 12, so the boxes start at 36, 72, 108 and so on. Once the area is
    // used up, the remaining boxes get no height.
    const auto gap = rowHeight / 2;
    auto area = getLocalBounds().withTrimmedTop (topBand);
    area.removeFromTop (gap);

    for (auto& row : rows)
    {
        row->comboBox.setBounds (area.removeFromTop (rowHeight).withX (x0).withWidth (cw));
        area.removeFromTop (gap);
    }
}

void PluginSettingsComponent::onMidiCcClear()
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Clear MIDI CC Mappings")
                             .withMessage (juce::String ("Are you sure?") + "\n" + "This action is not undoable.")
                             .withButton ("Yes")
                             .withButton ("No");

    // The box holds the tree, not this component: a "Yes" counts even when the
    // dialogue was closed and rebuilt while the question was open.
    services->showMessageBoxAsync (options, [settings = tree] (int result) {
        // A tree reports a property change only when the value differs, so each "Yes" inverts the
        // flag. A missing property reads as false, and the first "Yes" then stores true.
        if (result == confirmedResult)
            settings->setProperty (UserSettings::MidiClear, ! (bool) settings->getProperty (UserSettings::MidiClear), nullptr);
    });
}

} // namespace kelvane::gui
