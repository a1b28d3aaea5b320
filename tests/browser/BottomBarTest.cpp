// The bottom bar: its button sets, its layout and the audition block (note
// names, note menu, note button, and audition mode into the audition processor).
#include "browser/frame/BottomBar.h"
#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Takes the waiting MIDI out of the processor and writes it as text, such as "on 60". Each event
// is delivered once, so a second call shows just what came since. Anything that is not a note-on
// is written as "off".
juce::String drained (AuditionProcessor& audition)
{
    juce::MidiBuffer midi;
    audition.drainInto (midi);
    juce::StringArray seen;
    for (const auto event : midi)
    {
        const auto m = event.getMessage();
        seen.add ((m.isNoteOn() ? "on " : "off ") + juce::String (m.getNoteNumber()));
    }
    return seen.joinIntoString (",");
}

// Lists the names in child order, so the expected texts also pin the order in which the bar adds
// its children. The cast relies on each child other than the audition block being a button.
juce::String visibleButtons (BottomBar& bar)
{
    juce::StringArray shown;
    for (auto* child : bar.getChildren())
        if (child->isVisible())
            shown.add (child == &bar.audition ? "audition" : static_cast<juce::Button*> (child)->getButtonText());
    return shown.joinIntoString (",");
}
} // namespace

// Runs all nine pairs of three modes, a mode followed by itself included. A mode that only showed
// its own buttons, without hiding the others, would fail when coming from a larger set.
TEST (BottomBar, EachModeShowsItsButtonSet)
{
    struct Case { void (BottomBar::*mode)(); const char* shown; };
    const Case cases[] {
        { &BottomBar::showLoadMenuBar, "audition,Prev,Next,Init Patch,Random,Prog Change,Close" },
        { &BottomBar::showSaveMenuBar, "Prev,Next,Init Patch,Close,Save,Clear Boxes" },
        { &BottomBar::showAddColMenuBar, "Close" },
    };

    AuditionProcessor audition;
    BottomBar bar (&audition);
    // Every mode from every other: a mode sets its whole set, whatever came before.
    for (const auto& from : cases)
        for (const auto& to : cases)
        {
            (bar.*from.mode)();
            (bar.*to.mode)();
            EXPECT_EQ (visibleButtons (bar), to.shown);
        }
}

TEST (BottomBar, LaysOutButtonsAndTheAuditionBlock)
{
    AuditionProcessor audition;
    BottomBar bar (&audition);
    bar.setSize (1200, 80);

    // At a width of 1200 the first slot is 120 wide and loses 15 on each side, giving x 15 and
    // width 90. Two pairs share their bounds, Prog Change with Save and Random with Clear Boxes,
    // which works because no mode shows both of a pair. The toggle and note button are measured
    // from the audition block's own corner.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &bar.initPatchButton, { 15, 20, 90, 40 } },   { &bar.prevButton, { 120, 20, 45, 40 } },
        { &bar.nextButton, { 165, 20, 45, 40 } },       { &bar.closeButton, { 561, 20, 90, 40 } },
        { &bar.progChangeButton, { 1095, 20, 90, 40 } }, { &bar.saveButton, { 1095, 20, 90, 40 } },
        { &bar.randomButton, { 975, 20, 90, 40 } },     { &bar.clearBoxesButton, { 975, 20, 90, 40 } },
        { &bar.audition, { 810, 20, 135, 40 } },
        { &bar.audition.toggle, { 67, 6, 12, 28 } },     { &bar.audition.noteButton, { 86, 6, 49, 28 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // 12.5 goes to the even neighbour: "Init Patch" is narrowed by 12 on each side.
    bar.setSize (1000, 80);
    // The slot is now 100 wide, and 100 less twice 12 leaves 76.
    EXPECT_EQ (bar.initPatchButton.getBounds(), juce::Rectangle<int> (12, 20, 76, 40));

    bar.setSize (5, 3); // nothing negative when the bar is tiny
    for (auto* child : bar.getChildren())
        EXPECT_GE (child->getWidth(), 0);
}

TEST (BottomBar, PaintsItsBackgroundDarkened)
{
    LookAndFeel lf;
    AuditionProcessor audition;
    BottomBar bar (&audition);
    // Detaches the buttons without destroying them, as they are members of the bar. The snapshot
    // then holds the background alone, and the pixel in the middle is not covered.
    bar.removeAllChildren();
    bar.setLookAndFeel (&lf);
    bar.setSize (40, 10);

    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    const auto c = lf.findColour (juce::ResizableWindow::backgroundColourId);
    // The casts cut off the fraction, so a channel of 101 becomes 80.8 and then 80. Rounding to
    // the nearest value would be one off here.
    EXPECT_EQ (image.getPixelAt (20, 5), juce::Colour ((juce::uint8) (c.getRed() * 0.8f), (juce::uint8) (c.getGreen() * 0.8f),
                                                      (juce::uint8) (c.getBlue() * 0.8f)));
    bar.setLookAndFeel (nullptr);
}

// The name comes from the remainder by twelve and the octave from the quotient less one: 61 is 5
// times 12 plus 1, so C# in octave 4. Numbers outside 0 to 127 give an empty name.
TEST (AuditionComponent, NamesNotesBySharpAndOctave)
{
    const std::pair<int, const char*> cases[] { { 0, "C-1" }, { 11, "B-1" }, { 12, "C0" }, { 60, "C4" },
                                                { 61, "C#4" }, { 127, "G9" }, { 128, "" }, { -1, "" } };
    for (const auto& [note, name] : cases)
        EXPECT_EQ (BottomBar::AuditionComponent::noteName (note), name) << note;
}

// Item ids are the note number plus one, because a popup menu reports 0 when it is dismissed and
// note 0 would look the same. Ten full octaves make 120 notes and the last adds eight, so the list
// ends on G with id 128.
TEST (AuditionComponent, OffersElevenOctavesOfNotes)
{
    AuditionProcessor audition;
    BottomBar::AuditionComponent block (&audition);

    juce::StringArray titles;
    juce::Array<int> ids;
    juce::String lastText;
    for (juce::PopupMenu::MenuItemIterator octave (block.noteButton.popup.menu); octave.next();)
    {
        titles.add (octave.getItem().text);
        ASSERT_NE (octave.getItem().subMenu, nullptr);
        for (juce::PopupMenu::MenuItemIterator note (*octave.getItem().subMenu); note.next();)
        {
            ids.add (note.getItem().itemID);
            lastText = note.getItem().text;
        }
    }

    EXPECT_EQ (titles.joinIntoString (","), "Octave -1,Octave 0,Octave 1,Octave 2,Octave 3,Octave 4,Octave 5,"
                                            "Octave 6,Octave 7,Octave 8,Octave 9");
    ASSERT_EQ (ids.size(), 128);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], i + 1);
    EXPECT_EQ (lastText, "G");

    // Starts on the processor's note, ticked for the next showing.
    EXPECT_EQ (block.noteButton.popup.tickedItemId, 61);
    EXPECT_EQ (block.noteButton.getTextFromValue (block.noteButton.getValue()), "C4");
}

TEST (AuditionComponent, ChoosingANoteSetsSliderTickAndProcessor)
{
    AuditionProcessor audition;
    BottomBar::AuditionComponent block (&audition);

    // Id 70 means note 69, which is 5 times 12 plus 9, so A in octave 4. The tick keeps the id
    // while the processor gets the note.
    block.noteChosen (70); // "A" of Octave 4
    EXPECT_EQ (audition.noteNumber, 69);
    EXPECT_EQ (block.noteButton.popup.tickedItemId, 70);
    EXPECT_EQ (block.noteButton.getTextFromValue (block.noteButton.getValue()), "A4");

    block.noteChosen (0); // a dismissed menu
    EXPECT_EQ (audition.noteNumber, 69);
    EXPECT_EQ (block.noteButton.popup.tickedItemId, 70);

    // Sent synchronously, so the processor has the note by the next line without a message loop.
    block.noteButton.setValue (30.0, juce::sendNotificationSync); // as a drag does
    EXPECT_EQ (audition.noteNumber, 30);

    // A double click returns the note to C4.
    block.setSize (135, 40);
    auto& button = block.noteButton;
    // Built by hand with a click count of two and handed straight to the button. The note stands
    // at 30 by now, so the return to 60 is a visible change.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button,
                                  juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 2, false);
    button.mouseDoubleClick (click);
    EXPECT_EQ (audition.noteNumber, 60);
}

TEST (AuditionComponent, FollowsAuditionModeAndEndsTheSoundingNote)
{
    AuditionProcessor audition;
    BottomBar bar (&audition);
    // The tree is shared between the test and the bar, so a change made on either side reaches the
    // other.
    auto props = std::make_shared<juce::ValueTree> ("GUIProperties");
    props->setProperty (Identifiers::AuditionModeActive, true, nullptr);

    bar.setGuiProperties (props); // starts from the stored state
    EXPECT_TRUE (audition.isActive.load());
    EXPECT_TRUE (bar.audition.toggle.getToggleState());

    audition.playAfterLoad();
    EXPECT_EQ (drained (audition), "on 60");

    // A click on the toggle writes the property, which drives the processor.
    bar.audition.toggle.triggerClick();
    test::pumpMessages();
    EXPECT_FALSE ((bool) props->getProperty (Identifiers::AuditionModeActive));
    EXPECT_FALSE (audition.isActive.load());
    EXPECT_FALSE (bar.audition.toggle.getToggleState());
    // Switching the mode off has to end the note that playAfterLoad() began, or it would hang. The
    // keyboard state and the timer are checked as well, so that nothing is left to end it a second
    // time.
    EXPECT_EQ (drained (audition), "off 60");
    EXPECT_FALSE (audition.keyboardState.isNoteOn (1, 60));
    EXPECT_FALSE (audition.isTimerRunning());

    // The property is already false, so this first write changes nothing; the next two switch the
    // mode on and off again without a note in between.
    props->setProperty (Identifiers::AuditionModeActive, false, nullptr);
    props->setProperty (Identifiers::AuditionModeActive, true, nullptr);
    props->setProperty (Identifiers::AuditionModeActive, false, nullptr);
    EXPECT_EQ (drained (audition), ""); // no note sounding, no note-off
}
