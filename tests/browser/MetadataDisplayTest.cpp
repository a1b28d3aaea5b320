// The information panel and the macro captions: what a selected preset shows,
// where it goes, the notes hover swap and the panel's fixed layout.
#include "browser/frame/MacroSection.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// The selected flag is written last, so it overrides one given in the list. A test that needs an
// unselected node has to clear the flag on the returned tree. The null arguments mean that no undo
// manager records the changes.
juce::ValueTree patchNode (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree node ("Patch");
    for (const auto& [key, value] : properties)
        node.setProperty (key, value, nullptr);
    node.setProperty (Identifiers::selectedID, true, nullptr);
    return node;
}

class InfoPanel : public ::testing::Test
{
protected:
    InfoPanel()
    {
        // The panel's own look-and-feel pointer is set first, then passed down to the children,
        // and the hook runs after that. The size comes last, so the first real layout already has
        // the look-and-feel to measure with.
        display.GUI_Base::lookAndFeel = &lf;
        display.applyLookAndFeelRecursively (&display);
        display.lookAndFeelApplied();
        display.setLookAndFeel (&lf);
        display.setSize (1000, 200);
    }

    // JUCE components must let go of a look-and-feel before it is destroyed, so the panel drops it
    // while both still exist.
    ~InfoPanel() override { display.setLookAndFeel (nullptr); }

    // Builds on the label's own text width, so no font measurements are fixed here. It has to be
    // called after the tag has its text. An empty tag is 10 pixels wide and does not follow this
    // sum.
    int expectedTagWidth (int i)
    {
        auto& tag = display.tagLabels[(size_t) i];
        return juce::roundToInt (tag.getTextWidth() + lf.getMetadataDisplayLabelPadding() + 10.0f);
    }

    // The declaration order matters: members are destroyed in reverse, so the display goes before
    // the library it listens to and the look-and-feel it draws with.
    LookAndFeel lf;
    juce::File cache = juce::File::createTempFile ("cache");
    MDL_Manager library { nullptr, cache };
    MetadataDisplay display { &library };
};
} // namespace

TEST_F (InfoPanel, ShowsTextsAndTagsOfASelectedNode)
{
    auto node = patchNode ({ { "name", "Deep" }, { "author", "Ann" }, { "notes", "First line\nSecond line" },
                             { "category", "Bass" }, { "types0", "Dark" }, { "timbres0", "Warm" },
                             { "timbres3", "  Soft, Round " } });
    display.nodeSelected (node);

    EXPECT_EQ (display.nameLabel.getText(), "Deep");
    EXPECT_EQ (display.authorLabel.getText(), "Ann");
    EXPECT_EQ (display.notesLabel.getText(), "First line");
    EXPECT_EQ (display.fullNotesLabel.getText(), "First line\nSecond line");

    // The plain "types" key gives an empty 10-px tag after the category; a gap in
    // the numbering does not end the search; commas go and outer spaces are trimmed.
    const juce::StringArray texts { "Bass", "", "Dark", "Warm", "Soft Round" };
    // Tags are laid edge to edge: each one must start at the right edge of the one before,
    // beginning at the left of the tags column.
    int x = 300;
    for (int i = 0; i < texts.size(); ++i)
    {
        auto& tag = display.tagLabels[(size_t) i];
        SCOPED_TRACE (i);
        EXPECT_EQ (tag.getText(), texts[i]);
        EXPECT_EQ (tag.getBounds(), juce::Rectangle<int> (x, 140, i == 1 ? 10 : expectedTagWidth (i), 50));
        x = tag.getRight();
    }
    // The five texts fill tags 0 to 4, so the next one must have stayed empty.
    EXPECT_EQ (display.tagLabels[5].getText(), "");

    // A node that is not selected changes nothing; any removal empties the panel,
    // but the hidden full notes keep their text.
    auto other = patchNode ({ { "name", "Other" } });
    other.setProperty (Identifiers::selectedID, false, nullptr);
    display.nodeSelected (other);
    EXPECT_EQ (display.nameLabel.getText(), "Deep");

    display.nodeRemoved (other);
    for (auto* label : { &display.nameLabel, &display.authorLabel, &display.notesLabel, &display.tagLabels[0] })
        EXPECT_EQ (label->getText(), "");
    EXPECT_EQ (display.fullNotesLabel.getText(), "First line\nSecond line");
    display.onPatchNotesHover (true);
    EXPECT_FALSE (display.fullNotesLabel.isVisible()); // an empty notes line never expands
}

TEST_F (InfoPanel, ListensToTheLibraryUntilDestroyed)
{
    juce::ValueTree removed ("Patch");
    display.setDisplay (patchNode ({ { "name", "Deep" } }));
    // The call goes through the library's listener list and not to the panel directly, so it also
    // shows that the panel registered itself. The removed node has nothing to do with the one on
    // display.
    library.listeners.call ([&] (MDL_Manager::Listener& l) { l.nodeRemoved (removed); });
    EXPECT_EQ (display.nameLabel.getText(), "");

    {
        // The second panel lives only inside this block. If its destructor left it registered, the
        // next broadcast would call a destroyed object; the one listener left is the fixture's
        // panel.
        MetadataDisplay second (&library);
    }
    EXPECT_EQ (library.listeners.size(), 1);
}

TEST_F (InfoPanel, HoveringLongNotesSwapsTheTagsForTheFullNotes)
{
    struct Case { const char* notes; bool expands; };
    const juce::String longLine = juce::String::repeatedString ("wide words ", 40);
    // Only the first line decides whether the notes expand: the first row's second line is not
    // considered, while the second row is a single line of 440 characters. The raw pointer refers
    // to storage owned by longLine, which therefore has to outlive the loop.
    for (const auto& c : { Case { "Short\nand a long second line that never counts", false },
                           Case { longLine.toRawUTF8(), true } })
    {
        SCOPED_TRACE (c.notes);
        display.setDisplay (patchNode ({ { "notes", c.notes }, { "category", "Bass" } }));

        display.onPatchNotesHover (true);
        EXPECT_EQ (display.fullNotesLabel.isVisible(), c.expands);
        EXPECT_EQ (display.notesLabel.textHidden, c.expands);
        EXPECT_EQ (display.tagsHeading.isVisible(), ! c.expands);
        EXPECT_EQ (display.tagLabels[0].isVisible(), ! c.expands);

        display.onPatchNotesHover (false);
        EXPECT_FALSE (display.fullNotesLabel.isVisible());
        EXPECT_FALSE (display.notesLabel.textHidden);
        EXPECT_TRUE (display.tagsHeading.isVisible());
        // Tag 19 has no text in this test, yet it must become visible again too, so the swap back
        // is not limited to tags in use.
        EXPECT_TRUE (display.tagLabels[19].isVisible());
    }

    // Without a browser look-and-feel the hover does nothing.
    MetadataDisplay bare (nullptr);
    bare.setSize (100, 50);
    // These notes are long enough to expand in the fixture's panel, so the missing look-and-feel
    // is what keeps them closed here.
    bare.setDisplay (patchNode ({ { "notes", longLine } }));
    bare.onPatchNotesHover (true);
    EXPECT_FALSE (bare.fullNotesLabel.isVisible());
}

TEST_F (InfoPanel, LaysOutColumnsAndDropsTagsThatDoNotFit)
{
    // At 1000 x 200 the values sit directly below their 40-pixel headings. The full notes cover y
    // 20 to 210 from the same left edge as the tags, which is why the two are never shown
    // together.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] {
        { &display.nameHeading, { 25, 0, 275, 40 } },  { &display.nameLabel, { 25, 40, 275, 50 } },
        { &display.authorHeading, { 25, 100, 275, 40 } }, { &display.authorLabel, { 25, 140, 275, 50 } },
        { &display.notesHeading, { 300, 0, 400, 40 } }, { &display.notesLabel, { 300, 40, 550, 50 } },
        { &display.fullNotesLabel, { 300, 20, 550, 190 } }, { &display.tagsHeading, { 300, 100, 400, 40 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // A narrow panel: tag 0 always sits at L, the next ones leave as soon as one
    // would cross the right edge, and every later one with it.
    display.setSize (120, 40);
    display.setDisplay (patchNode ({ { "category", "Evolving Atmospheres" }, { "types0", "A" }, { "timbres0", "B" } }));
    // The tags column starts at three tenths of the width: 300 of 1000 in the full panel, 36 of
    // 120 here.
    EXPECT_EQ (display.tagLabels[0].getX(), 36);
    EXPECT_GT (display.tagLabels[0].getWidth(), 10);
    for (size_t i = 1; i < display.tagLabels.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Dropped tags are parked at twice the panel's width and height, 2 x 120 and 2 x 40, with
        // no size, so they lie outside the visible area.
        EXPECT_EQ (display.tagLabels[i].getBounds(), juce::Rectangle<int> (240, 80, 0, 0));
    }

    display.setSize (3, 2); // nothing negative
    for (auto* child : display.getChildren())
        EXPECT_GE (juce::jmin (child->getWidth(), child->getHeight()), 0);
}

TEST (MacroSection, CaptionsFollowTheSelectedPresetsMacroLabels)
{
    juce::File cache = juce::File::createTempFile ("cache");
    MDL_Manager library { nullptr, cache };
    MacroSection section (&library);

    auto captions = [&]
    {
        juce::StringArray texts;
        for (auto& knob : section.knobs)
            texts.add (knob.label.getText());
        return texts.joinIntoString (",");
    };

    // The captions are upper case only until a preset has been selected; the fallback after that
    // is written "Macro 1".
    EXPECT_EQ (captions(), "MACRO 1,MACRO 2,MACRO 3,MACRO 4");
    auto labelled = patchNode ({ { "macro_label2", "Cutoff" } });
    // The label keys count from one, so macro_label2 belongs to the knob at index 1. Knobs without
    // a label of their own fall back to their number.
    section.nodeSelected (labelled);
    EXPECT_EQ (captions(), "Macro 1,Cutoff,Macro 3,Macro 4");

    auto unselected = patchNode ({ { "macro_label1", "Drive" } });
    unselected.setProperty (Identifiers::selectedID, false, nullptr);
    section.nodeSelected (unselected);
    // Even removing the node whose labels are shown leaves the captions alone, unlike the
    // information panel, which empties on a removal.
    library.listeners.call ([&] (MDL_Manager::Listener& l) { l.nodeRemoved (labelled); });
    EXPECT_EQ (captions(), "Macro 1,Cutoff,Macro 3,Macro 4");

    auto plain = patchNode ({});
    library.listeners.call ([&] (MDL_Manager::Listener& l) { l.nodeSelected (plain); });
    EXPECT_EQ (captions(), "Macro 1,Macro 2,Macro 3,Macro 4");

    // Knobs: named, continuous 0 to 1, and placed on the eighths of the width.
    section.setSize (400, 100);
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto& knob = section.knobs[(size_t) i];
        EXPECT_EQ (knob.slider.getName(), "Macro" + juce::String (i + 1));
        EXPECT_EQ (knob.slider.getRange(), juce::Range<double> (0.0, 1.0));
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        // The centres are the odd eighths of 400 plus one pixel: 51, 151, 251 and 351. With a
        // width of 80 the first knob therefore spans 11 to 91. The caption starts at 78 and
        // overlaps the knob's box by two pixels.
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (51 + 100 * i - 40, 0, 80, 80));
        EXPECT_EQ (knob.label.getBounds(), juce::Rectangle<int> (51 + 100 * i - 40, 78, 80, 20));
        EXPECT_EQ (knob.attachment, nullptr);
    }
}
