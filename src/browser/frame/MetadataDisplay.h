#pragma once

#include "browser/GUI_Base.h"
#include "browser/frame/InfoLabel.h"
#include "browser/frame/UnderlinedLabel.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"

#include <array>

namespace kelvane::zbr
{

/** The information panel: name, author, first line of the notes and up to 20
    tags (category, types, timbres) of the selected preset. Hovering over notes
    whose first line does not fit swaps the tags for the whole notes. Follows
    the metadata library: shows a node reported selected, empties itself on any
    removal. Message thread. */
class MetadataDisplay : public GUI_Base, public juce::Component, public MDL_Manager::Listener
{
public:
    /** Listens to the library until destroyed. */
    explicit MetadataDisplay (MDL_Manager* library);
    ~MetadataDisplay() override;

    using GUI_Base::lookAndFeel;

    void lookAndFeelApplied() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** setDisplay when the node's "selected" is true. */
    void nodeSelected (juce::ValueTree& node) override;
    /** clearDisplay, whichever node went. */
    void nodeRemoved (juce::ValueTree& node) override;

    /** Shows a "Patch" node: its texts, its tags (commas removed, trimmed), a new
        layout and the hover state that fits the new notes. */
    void setDisplay (juce::ValueTree node);
    /** Empties name, author, notes line and tags; the full notes keep their text. */
    void clearDisplay();
    /** Shows the preset the store holds as current: after the lists were rebuilt
        (a rescan, a collection renamed), which select it again but tell the panel
        nothing, so a panel a removal emptied would stay blank beside it. */
    void showCurrentPreset (const PatchManager& store);
    /** The notes line shows the first line of the text. */
    void setPatchNotes (const juce::String& notes);
    /** Over the notes line, notes whose first line does not fit show in full in
        place of the tags. Nothing without a browser look-and-feel. */
    void onPatchNotesHover (bool hovering);

    static constexpr int numTags = 20;

    MDL_Manager* mdlManager;
    UnderlinedLabel nameHeading;
    InfoLabel nameLabel;
    UnderlinedLabel authorHeading;
    InfoLabel authorLabel;
    UnderlinedLabel notesHeading;
    InfoLabel notesLabel;
    InfoLabel fullNotesLabel;
    UnderlinedLabel tagsHeading;
    std::array<InfoLabel, numTags> tagLabels;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetadataDisplay)
};

} // namespace kelvane::zbr
