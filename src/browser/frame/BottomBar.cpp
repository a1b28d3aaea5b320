/*
 * Lays out the browser's command strip and keeps the audition toggle, the shared property tree and
 * the audition processor in step. A click on the toggle only writes the property; the tree
 * listener then brings the change to followAudition, which sets the processor and the toggle, so a
 * change made elsewhere in the tree takes the same path. The chosen note skips the tree and goes
 * straight to the processor. The load and save button sets share the two rightmost slots, so only
 * one of them may be visible at a time.
 */
#include "browser/frame/BottomBar.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
const char* const sharpNames[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** The nearest integer of a single-precision product; halves go to the even side. */
int near (float x) { return juce::roundToInt (x); }

// Submenus count as items, so a menu holding nothing but separators, or nothing at all, gives
// false.
bool menuHasItems (const juce::PopupMenu& menu)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            return true;
    return false;
}
} // namespace

//==============================================================================
BottomBar::AuditionComponent::AuditionComponent (AuditionProcessor* processor) : auditionProcessor (processor)
{
    addAndMakeVisible (toggle);
    toggle.setClickingTogglesState (true);

    addAndMakeVisible (noteButton);
    noteButton.setRange (0.0, 127.0, 1.0);
    noteButton.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    // Shift held during a drag swaps between absolute and velocity-based dragging.
    noteButton.setVelocityModeParameters (1.0, 0, 0.1, true, juce::ModifierKeys::shiftModifier);
    noteButton.setDoubleClickReturnValue (true, 60.0);

    auto& popup = noteButton.popup;
    popup.owner = this;
    // Item ids are the note plus 1, because a popup menu returns 0 when it is dismissed. Note 60
    // falls in the pass for 5, so it sits under "Octave 4" with id 61. The last pass starts at 120
    // and is cut off at 127, which leaves eight notes, C to G.
    for (int octave = 0; octave <= 10; ++octave)
    {
        juce::PopupMenu notes;
        for (int n = 12 * octave; n <= juce::jmin (12 * octave + 11, 127); ++n)
            notes.addItem (n + 1, sharpNames[n % 12]);
        popup.menu.addSubMenu ("Octave " + juce::String (octave - 1), notes);
    }

    noteButton.onPopupResult = [this] (int itemId) { noteChosen (itemId); };
    noteButton.valueToText = [] (double value) { return noteName ((int) value); };
    noteButton.onValueChange = [this]
    {
        if (auditionProcessor != nullptr)
            auditionProcessor->noteNumber = (int) noteButton.getValue();
    };

    // A stored -1 turns into id 0, which noteChosen ignores, so the slider keeps its starting
    // value; a stored 60 turns into id 61 and moves the slider to 60.
    if (auditionProcessor != nullptr && auditionProcessor->noteNumber >= -1)
        noteChosen (auditionProcessor->noteNumber + 1);
}

BottomBar::AuditionComponent::~AuditionComponent() = default;

juce::String BottomBar::AuditionComponent::noteName (int note)
{
    if (! juce::isPositiveAndBelow (note, 128))
        return {};
    // Integer division gives the octave: for 61, 61 % 12 is 1 and 61 / 12 - 1 is 4, hence "C#4".
    return juce::String (sharpNames[note % 12]) + juce::String (note / 12 - 1);
}

void BottomBar::AuditionComponent::noteChosen (int itemId)
{
    if (itemId < 1)
        return;

    if (menuHasItems (noteButton.popup.menu))
        noteButton.popup.tickedItemId = itemId;

    noteButton.setValue (itemId - 1, juce::sendNotificationSync);

    // Set here as well because the slider reports no change when it already holds this value, and
    // onValueChange would then not run.
    if (auditionProcessor != nullptr)
        auditionProcessor->noteNumber = itemId - 1;
}

void BottomBar::AuditionComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colours::white);
    if (lookAndFeel != nullptr)
        g.setFont (lookAndFeel->getComponentFont (*this, h));
    // The label ends at the middle of the block, where resized starts the space for the toggle and
    // the note button.
    g.drawFittedText ("Audition", 0, 0, juce::jmin (w, (int) ((float) w * 0.5f)), h, juce::Justification::centredRight, 1);
}

void BottomBar::AuditionComponent::resized()
{
    // Works from the right edge inwards: note button, gap, toggle. At 200 by 40 the margin is 6
    // and the control height 28, so the note button is 49 wide at x 151, the gap is 7 and the
    // toggle sits at x 116. Each width is capped by what is left of the right half, so a narrow
    // block shrinks the controls to nothing instead of giving negative sizes.
    const int w = getWidth(), h = getHeight();
    const int m = near ((float) h * 0.15f);
    const int hh = juce::jmax (0, h - 2 * m);
    const int left = juce::jmin (w, (int) ((float) w * 0.5f));
    int rest = w - left;

    const int nw = juce::jmin (rest, (int) ((float) hh * 1.75f));
    noteButton.setBounds (w - nw, m, nw, hh);
    rest -= nw;
    rest -= juce::jmin (rest, (int) ((float) hh * 0.25f));

    const int tw = juce::jmin (rest, hh);
    toggle.setBounds (left + rest - tw, m, tw, hh);
}

//==============================================================================
BottomBar::BottomBar (AuditionProcessor* processor) : audition (processor)
{
    addAndMakeVisible (audition);
    // The cast gives the list one pointer type, since saveButton is an AltButton.
    for (auto* button : { &prevButton, &nextButton, &initPatchButton, &randomButton, &progChangeButton, &closeButton,
                          static_cast<juce::TextButton*> (&saveButton), &clearBoxesButton })
        addAndMakeVisible (button);

    audition.toggle.onClick = [this]
    {
        if (guiProps != nullptr)
            guiProps->setProperty (Identifiers::AuditionModeActive, audition.toggle.getToggleState(), nullptr);
    };
}

BottomBar::~BottomBar()
{
    // guiListener is declared before guiProps and the buttons and so outlives them during
    // destruction; detaching first keeps its callback, which captures this, from running on a
    // half-destroyed bar.
    guiListener.detach();
}

// closeButton belongs to none of the groups and therefore stays as it is in every mode.
void BottomBar::setModeVisibility (bool navigation, bool load, bool save)
{
    for (auto* button : { &prevButton, &nextButton, &initPatchButton })
        button->setVisible (navigation);
    randomButton.setVisible (load);
    progChangeButton.setVisible (load);
    audition.setVisible (load);
    saveButton.setVisible (save);
    clearBoxesButton.setVisible (save);
}

void BottomBar::showLoadMenuBar() { setModeVisibility (true, true, false); }
void BottomBar::showSaveMenuBar() { setModeVisibility (true, false, true); }
void BottomBar::showAddColMenuBar() { setModeVisibility (false, false, false); }

void BottomBar::setGuiProperties (std::shared_ptr<juce::ValueTree>& tree)
{
    guiProps = tree;
    // The callback is in place before attachTo, so no report from the tree can be missed.
    guiListener.onPropertyChanged = [this] (juce::ValueTree& changed, const juce::Identifier& property)
    { followAudition (changed, property); };
    if (guiProps != nullptr)
        guiListener.attachTo (*guiProps);
}

void BottomBar::followAudition (juce::ValueTree& tree, const juce::Identifier& property)
{
    const bool active = tree.getProperty (property);
    if (property != Identifiers::AuditionModeActive)
        return;

    if (auto* processor = audition.auditionProcessor)
    {
        // Off goes through switchOff: the engine hears only the audio queue, and a
        // timer that no longer acts would leave a sounding note hanging.
        if (active)
            processor->isActive.exchange (true);
        else
            processor->switchOff();
    }

    // No notification is sent, so following the property does not count as a click that writes it
    // back.
    audition.toggle.setToggleState (active, juce::dontSendNotification);
}

void BottomBar::paint (juce::Graphics& g)
{
    const auto c = findColour (juce::ResizableWindow::backgroundColourId);
    // Each colour channel drops to 80 %, for example 200 to 160; alpha is kept.
    const auto dim = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.8f); };
    g.setColour (juce::Colour (dim (c.getRed()), dim (c.getGreen()), dim (c.getBlue()), c.getAlpha()));
    g.fillRect (-1, -1, getWidth() + 2, getHeight() + 2);
}

void BottomBar::resized()
{
    // Both groups are cut from copies of the same area, one from each side. At a width of 800, a
    // is 10, b is 80 and c is 30: Init Patch spans 10 to 70, Prev and Next follow from 80 to 140,
    // and Close spans 374 to 434 after a gap of 224. From the right, Prog Change starts at 730 and
    // Random at 650.
    const int w = getWidth(), h = getHeight();
    const int a = near ((float) w * 0.0125f), b = near ((float) w * 0.1f), c = near ((float) w * 0.0375f);
    const int m = near ((float) h * 0.25f);
    const juce::Rectangle<int> area (0, m, w, juce::jmax (0, h - 2 * m));

    auto left = area;
    initPatchButton.setBounds (left.removeFromLeft (b).reduced (a, 0));
    prevButton.setBounds (left.removeFromLeft (c));
    nextButton.setBounds (left.removeFromLeft (c));
    left.removeFromLeft (near ((float) w * 0.28f));
    closeButton.setBounds (left.removeFromLeft (b).reduced (a, 0));

    auto right = area;
    progChangeButton.setBounds (right.removeFromRight (b).reduced (a, 0));
    randomButton.setBounds (right.removeFromRight (b).reduced (a, 0));
    const auto t = right.removeFromRight (b).reduced (a, 0);
    const int half = (int) ((float) t.getWidth() * 0.5f);
    // The audition block reaches half a slot further left to make room for its label: a slot of
    // 570 to 630 becomes 540 to 630.
    audition.setBounds (t.getX() - half, m, t.getWidth() + half, area.getHeight());

    saveButton.setBounds (progChangeButton.getBounds());
    clearBoxesButton.setBounds (randomButton.getBounds());
}

} // namespace kelvane::zbr
