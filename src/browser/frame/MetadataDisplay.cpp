/*
 * Fills and lays out the information panel from a preset's metadata node. Nodes come from the
 * library's callbacks or from showCurrentPreset, which parses the store's current preset, and both
 * paths end in setDisplay. That method writes the texts, then lays out, then evaluates the hover
 * state, and the order matters: tag positions depend on text widths, and the overflow test depends
 * on the width of the notes line.
 */
#include "browser/frame/MetadataDisplay.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
int near (float x) { return juce::roundToInt (x); }
} // namespace

MetadataDisplay::MetadataDisplay (MDL_Manager* library) : mdlManager (library)
{
    const std::pair<UnderlinedLabel*, const char*> headings[] {
        { &nameHeading, "Patch Name" }, { &authorHeading, "Patch Author" },
        { &notesHeading, "Patch Notes" }, { &tagsHeading, "Patch Tags" } };
    for (auto [heading, text] : headings)
    {
        addAndMakeVisible (heading);
        heading->setText (text, juce::dontSendNotification);
    }

    for (auto* label : { &nameLabel, &authorLabel, &notesLabel })
        addAndMakeVisible (label);
    for (auto& tag : tagLabels)
        addAndMakeVisible (tag);

    notesLabel.hoverCallbacksEnabled = true;
    notesLabel.onMouseEnter = [this] { onPatchNotesHover (true); };
    notesLabel.onMouseExit = [this] { onPatchNotesHover (false); };

    addChildComponent (fullNotesLabel);
    // The full notes appear on top of the notes line. If they took the mouse, the line would get
    // an exit event, hide them, get an enter event and show them again, so the mouse has to pass
    // through to the line.
    fullNotesLabel.setInterceptsMouseClicks (false, true);
    fullNotesLabel.multiLine = true;
    fullNotesLabel.setJustificationType (juce::Justification::topLeft);

    if (mdlManager != nullptr)
        mdlManager->addListener (this);
}

MetadataDisplay::~MetadataDisplay()
{
    if (mdlManager != nullptr)
        mdlManager->removeListener (this);
}

void MetadataDisplay::lookAndFeelApplied()
{
    if (lookAndFeel == nullptr)
        return;

    for (auto* heading : { &nameHeading, &authorHeading, &notesHeading, &tagsHeading })
        heading->setFont (lookAndFeel->getOswaldFont());
    for (auto* label : { &nameLabel, &authorLabel, &notesLabel, &fullNotesLabel })
        label->setFont (lookAndFeel->getRegularFont());
    for (auto& tag : tagLabels)
        tag.setFont (lookAndFeel->getRegularFont());
}

void MetadataDisplay::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRect (getLocalBounds().expanded (1));
}

void MetadataDisplay::nodeSelected (juce::ValueTree& node)
{
    if ((bool) node.getProperty (Identifiers::selectedID))
        setDisplay (node);
}

void MetadataDisplay::nodeRemoved (juce::ValueTree&)
{
    clearDisplay();
}

void MetadataDisplay::clearDisplay()
{
    for (auto* label : { &nameLabel, &authorLabel, &notesLabel })
        label->setText ({}, juce::sendNotification);
    for (auto& tag : tagLabels)
        tag.setText ({}, juce::dontSendNotification);
}

void MetadataDisplay::showCurrentPreset (const PatchManager& store)
{
    // This goes straight to setDisplay because nodeSelected would drop a node whose "selected"
    // property is not set.
    setDisplay (MDL_Manager::parsePatchMetadata (store.currentPatch, store.currentPatchPath));
}

void MetadataDisplay::setPatchNotes (const juce::String& notes)
{
    const auto lines = juce::StringArray::fromLines (notes);
    // Notes of "Soft pad" followed by a second line leave "Soft pad" here; empty notes have no
    // lines and empty the label.
    notesLabel.setText (lines.isEmpty() ? juce::String() : lines[0], juce::sendNotification);
}

void MetadataDisplay::setDisplay (juce::ValueTree node)
{
    // Needed because the tag loop below writes no more labels than there are tags; the rest would
    // keep the previous preset's tags.
    clearDisplay();

    nameLabel.setText (node.getProperty (Identifiers::nameID).toString(), juce::sendNotification);
    authorLabel.setText (node.getProperty (Identifiers::authorID).toString(), juce::sendNotification);
    setPatchNotes (node.getProperty (Identifiers::notesID).toString());
    fullNotesLabel.setText (node.getProperty (Identifiers::notesID).toString(), juce::sendNotification);

    // The plain "types" key comes first although library nodes never carry it:
    // its empty tag only widens the gap after the category.
    juce::StringArray tags { node.getProperty (Identifiers::categoryID).toString(),
                             node.getProperty (Identifiers::typesID).toString() };
    // Keys run from "types0" to "types9" and "timbres0" to "timbres9". Each is tested by itself,
    // so a gap in the numbering does not end the search.
    for (const auto* prefix : { "types", "timbres" })
        for (int i = 0; i < 10; ++i)
            if (const juce::Identifier key (prefix + juce::String (i)); node.hasProperty (key))
                tags.add (node.getProperty (key).toString());

    // There can be 2 + 10 + 10 = 22 entries for 20 labels, so the last two timbres of a full node
    // are dropped.
    for (int i = 0; i < juce::jmin (tags.size(), numTags); ++i)
        tagLabels[(size_t) i].setText (tags[i].removeCharacters (",").trim(), juce::dontSendNotification);

    // Called directly because the new texts change the tag widths while the panel's size stays the
    // same, and JUCE calls resized by itself when the size changes.
    resized();
    // The mouse may already rest on the notes line, in which case no enter event follows the
    // change of preset.
    onPatchNotesHover (notesLabel.isMouseOver (false));
}

void MetadataDisplay::onPatchNotesHover (bool hovering)
{
    if (lookAndFeel == nullptr)
        return;

    // The first line alone decides: notes whose first line fits never expand.
    const bool expand = hovering
                        && notesLabel.getTextWidth()
                               > (float) (notesLabel.getWidth() - notesLabel.getBorderSize().getRight());
    fullNotesLabel.setVisible (expand);
    // The line's own text is hidden because it would show through the full notes drawn over it.
    // The flag is a plain member, so the repaint has to be asked for.
    notesLabel.textHidden = expand;
    notesLabel.repaint();
    tagsHeading.setVisible (! expand);
    for (auto& tag : tagLabels)
        tag.setVisible (! expand);
}

void MetadataDisplay::resized()
{
    const int W = getWidth(), H = getHeight();
    // For 400 by 200 pixels, L is 120, r 40, m 10 and v 50.
    const int L = near (0.3f * (float) W), r = near (0.2f * (float) H);
    const int m = near (0.025f * (float) W), v = near (0.25f * (float) H);

    // Left column, from the top, each height limited to what is left of H.
    const int a = juce::jmin (m, juce::jmin (W, L));
    const int c = juce::jmin (W, L) - a;
    int y = 0;
    auto stack = [&] (juce::Component* child, int height)
    {
        // y never passes H, so a child that no longer fits is cut short and later ones get zero
        // height. A null child just leaves a gap.
        const int hh = juce::jmin (height, H - y);
        if (child != nullptr)
            child->setBounds (a, y, c, hh);
        y += hh;
    };
    stack (&nameHeading, r);
    stack (&nameLabel, v);
    stack (nullptr, near (0.05f * (float) H));
    stack (&authorHeading, r);
    stack (&authorLabel, v);

    // Right column: the notes, the full notes over the tag area, narrower headings.
    const int x0 = juce::jmin (W, L);
    // With the same 400 by 200 pixels, x0 is 120 and q is 280 - 60 = 220; the headings lose
    // another 60, so k is 160.
    const int q = (W - x0) - juce::jmin (W - x0, L / 2);
    notesLabel.setBounds (x0, r, q, v);
    fullNotesLabel.setBounds (x0, near (0.1f * (float) H), q, near (0.95f * (float) H));

    const int k = q - juce::jmin (q, L / 2);
    const int rh = juce::jmin (H, r);
    notesHeading.setBounds (x0, 0, k, rh);
    const int tagsY = rh + juce::jmin (H - rh, near (0.3f * (float) H));
    tagsHeading.setBounds (x0, tagsY, k, juce::jmin (r, H - tagsY));

    // Tags run left to right from L; one that would cross the right edge goes out
    // of sight, and so does every later one, which starts at its edge.
    const int tagY = near (0.7f * (float) H);
    int x = L;
    for (size_t i = 0; i < tagLabels.size(); ++i)
    {
        auto& tag = tagLabels[i];
        // An empty tag still takes 10 pixels, which moves the following tags along.
        const int width = tag.getText().isNotEmpty() && tag.lookAndFeel != nullptr
                              ? near (tag.getTextWidth() + tag.lookAndFeel->getMetadataDisplayLabelPadding() + 10.0f)
                              : 10;
        // The first tag is placed even if it is too wide. A later one that does not fit goes to
        // twice the panel's width with zero size: in a 400-pixel panel its right edge is 800, so x
        // + width exceeds W for the tags after it too.
        if (i > 0 && x + width > W)
            tag.setBoundsRelative (2.0f, 2.0f, 0.0f, 0.0f);
        else
            tag.setBounds (x, tagY, width, v);
        x = tag.getRight();
    }
}

} // namespace kelvane::zbr
