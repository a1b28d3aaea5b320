/*
 * Drives a keyboard object and its view with notes at the inlets, attributes and the mouse, and
 * checks which keys light, what leaves the outlets and where keys are drawn. Notes land in the
 * object's held slots, and a draw carries them into the on flags of the view's keys, so lit keys
 * can be read only after drawRect(). A mouse press goes the other way: keyAt() finds the key, and
 * its number, velocity and channel leave through the three outlets. Layout follows the object's
 * size attributes, while the fake's own size matters at drawing time; y grows upwards.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "views/KeyboardUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
/** A "keyboardui" of a loaded patch, its outlets recorded, its view drawing on a fake. */
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Keys
{
    // The extra attributes are part of the patch before it is loaded, so a range or a style is in
    // place when the keys are first laid out.
    explicit Keys (Attributes extra = {})
        : patch (test::patchWithObject ("keyboardui", std::move (extra)))
    {
        object = dynamic_cast<Keyboard*> (patch.target());
        object->getUI();
        view = dynamic_cast<KeyboardUI*> (object->getView());
        // The fake replaces the drawing before init(), so whatever init() asks of the drawing is
        // answered by the fake.
        view->drawing = &g;
        g.size = { 500.0, 90.0 };
        view->init();
    }

    void note (float n, float velocity)
    {
        // The number goes first, so that the velocity finds its note in place.
        patch.sendFloat (0, n);
        patch.sendFloat (1, velocity);
    }

    int heldCount() const
    {
        int n = 0;

        // A slot holding -1 is free. The slots are atomics, hence load().
        for (const auto& slot : object->held)
            n += slot.load() != -1.0f ? 1 : 0;

        return n;
    }

    std::vector<int> litNotes()
    {
        // The draw has to come before the flags are read, and it replaces the calls recorded so
        // far. The result is in key order, not in order of arrival.
        g.clear();
        view->drawRect ({});
        std::vector<int> lit;

        for (const auto& k : view->keys)
            if (k->on)
                lit.push_back (k->note);

        return lit;
    }

    /** (note, velocity) pairs the outlets sent, in order. */
    std::vector<std::pair<int, int>> played() const
    {
        std::vector<std::pair<int, int>> out;
        const auto& notes = patch.sent (0);
        const auto& velocities = patch.sent (1);

        // Pairs the two outlets by position; a number whose velocity has not followed is left out.
        for (size_t i = 0; i < notes.size() && i < velocities.size(); ++i)
            out.emplace_back ((int) notes[i].number, (int) velocities[i].number);

        return out;
    }

    CPoint centreOf (int note) const
    {
        // The point lies on the key's middle line, one unit under its top edge, where black keys
        // are. The middle of C is still free there: the black key beside it starts at 0.65 of a
        // white width. A note without a key gives (0, 0).
        for (const auto& k : view->keys)
            if (k->note == note)
                return { k->x + k->width / 2.0, k->y + k->height - 1.0 };

        return {};
    }

    test::Patch patch;
    Keyboard* object = nullptr;
    KeyboardUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (Keyboard, DefaultLayoutHasFiftyKeysTwentyNineWhite)
{
    Keys k;
    // Notes 36 to 85 are four octaves, with 28 white and 20 black keys, plus 84 and 85, one of
    // each colour.
    ASSERT_EQ (k.view->keys.size(), 50u);
    EXPECT_EQ (k.view->keys.front()->note, 36);
    EXPECT_EQ (k.view->keys.back()->note, 85);
    EXPECT_EQ (k.view->whiteKeys.size(), 29u);
    EXPECT_EQ (k.view->blackKeys.size(), 21u);

    const double w = 500.0 / 29.0;

    for (auto* white : k.view->whiteKeys)
        EXPECT_DOUBLE_EQ (white->width, w);

    // The white keys tile the width.
    EXPECT_NEAR (k.view->whiteKeys.back()->x + w, 500.0, 1e-9);

    // Note 85 (C#) sits at 28.65 white widths and reaches a quarter width past the edge.
    const auto& last = *k.view->keys.back();
    EXPECT_FALSE (last.white);
    EXPECT_NEAR (last.x, 28.65 * w, 1e-9);
    // The size factors are single precision.
    EXPECT_NEAR (last.x + last.width - 500.0, 0.25 * w, 1e-4);
    // A black key hangs from the top edge: 0.6 x 90 = 54 high, so it starts at y = 36.
    EXPECT_NEAR (last.height, 0.6 * 90.0, 1e-4);
    EXPECT_NEAR (last.y, 90.0 - 0.6 * 90.0, 1e-4);
}

//==============================================================================
struct HeldCase
{
    const char* name;
    std::vector<std::pair<float, float>> notes; // (note, velocity), in order
    std::vector<int> lit;
    // Slots in use after the last note. This can exceed the number of lit keys, since a note
    // without a key on the view takes a slot too.
    int held;
    int velocitiesSent;
};

// googletest finds this by the argument's type and prints the name instead of the raw bytes.
void PrintTo (const HeldCase& c, std::ostream* os) { *os << c.name; }

class KeyboardHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P (KeyboardHeld, LightsTheHeldNotes)
{
    Keys k;

    for (const auto& [n, v] : GetParam().notes)
        k.note (n, v);

    EXPECT_EQ (k.litNotes(), GetParam().lit);
    EXPECT_EQ (k.heldCount(), GetParam().held);
    EXPECT_EQ (k.patch.count (1), GetParam().velocitiesSent) << "every velocity is passed on";
}

std::vector<std::pair<float, float>> seventeenOn()
{
    std::vector<std::pair<float, float>> notes;

    // Notes 40 to 56 are one more than the sixteen slots, so 56 finds no room.
    for (int n = 40; n < 57; ++n)
        notes.emplace_back ((float) n, 100.0f);

    return notes;
}

// Each on takes a slot, even for a note already held: two ons of 60 take two, the first off leaves
// one and the key lit, the second leaves none. A velocity of 0.5 ends a note just as 0 does. 20
// and 86 lie outside 36 to 85, so they fill two slots and light nothing.
INSTANTIATE_TEST_SUITE_P (Table, KeyboardHeld, ::testing::Values (
    HeldCase { "OneNote", { { 60.0f, 100.0f } }, { 60 }, 1, 1 },
    HeldCase { "SeventeenthNotePassesButLightsNothing", seventeenOn(),
               { 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55 }, 16, 17 },
    HeldCase { "TwoOnsNeedTwoOffs", { { 60.0f, 100.0f }, { 60.0f, 90.0f }, { 60.0f, 0.0f } }, { 60 }, 1, 3 },
    HeldCase { "SecondOffFreesTheKey", { { 60.0f, 100.0f }, { 60.0f, 90.0f }, { 60.0f, 0.0f }, { 60.0f, 0.0f } }, {}, 0, 4 },
    HeldCase { "VelocityHalfIsAnOff", { { 60.0f, 100.0f }, { 60.0f, 0.5f } }, {}, 0, 2 },
    HeldCase { "OffForAFreeNoteChangesNothing", { { 60.0f, 100.0f }, { 61.0f, 0.0f } }, { 60 }, 1, 2 },
    HeldCase { "NotesOutsideTheRangeLightNothing", { { 20.0f, 100.0f }, { 86.0f, 100.0f } }, {}, 2, 2 }),
    test::PrintedName());

TEST (Keyboard, SeventeenthSlotFreesAfterAnOff)
{
    Keys k;

    for (const auto& [n, v] : seventeenOn())
        k.note (n, v);

    // The off for 40 empties one slot of the full set, and 70 moves into it.
    k.note (40.0f, 0.0f);
    k.note (70.0f, 100.0f);
    const auto lit = k.litNotes();
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 70), 1);
    EXPECT_EQ (std::count (lit.begin(), lit.end(), 40), 0);
}

//==============================================================================
TEST (Keyboard, ABlackKeyWinsOverTheWhiteKeysItOverlaps)
{
    Keys k;
    const auto& cSharp = *k.view->keys[1]; // note 37
    ASSERT_EQ (cSharp.note, 37);
    // On the boundary of C and D, high up: inside the black key and both white keys' columns.
    const double w = 500.0 / 29.0;
    // One white width from the left is where 36 and 38 meet. The black key 37 spans 0.65 to 1.25
    // white widths and starts at y = 36, so this point is inside it.
    const CPoint p { w, 80.0 };
    ASSERT_GE (p.x, cSharp.x);
    ASSERT_LT (p.x, cSharp.x + cSharp.width);
    ASSERT_NE (k.view->keyAt (p), nullptr);
    EXPECT_EQ (k.view->keyAt (p)->note, 37);
    // On the shared edge the right-hand key answers, so a white key owns its left edge and not its
    // right one.
    EXPECT_EQ (k.view->keyAt ({ w, 10.0 })->note, 38) << "below the black key, the white key plays";

    k.view->onMouseDown (p, 1);
    // The mouse has no velocity of its own, so a press plays 64. The channel on the third outlet
    // is 0.
    EXPECT_EQ (k.played(), (std::vector<std::pair<int, int>> { { 37, 64 } }));
    EXPECT_EQ (k.patch.lastFloat (2), 0.0f);
}

TEST (Keyboard, GlissandoSendsOffsAndOnsInOrder)
{
    Keys k;
    k.view->onMouseDown (k.centreOf (60), 1);
    // A drag that stays on the same key sends nothing, so the list below has a single on for 60.
    k.view->onMouseDragged (k.centreOf (60));
    k.view->onMouseDragged (k.centreOf (61));
    k.view->onMouseDragged (k.centreOf (62));
    k.view->onMouseUp (k.centreOf (62));

    // The off of the old key precedes the on of the new one, so two mouse notes never overlap
    // during the slide.
    const std::vector<std::pair<int, int>> expected { { 60, 64 }, { 60, 0 }, { 61, 64 }, { 61, 0 }, { 62, 64 }, { 62, 0 } };
    EXPECT_EQ (k.played(), expected);
    // -1 means that the mouse holds no key.
    EXPECT_EQ (k.view->mouseNote, -1);
    EXPECT_EQ (k.heldCount(), 0);
    EXPECT_EQ (k.patch.count (2), 6) << "a channel follows every velocity";
}

TEST (Keyboard, PressOutsideEveryKeyPlaysNothing)
{
    // The attribute counts the steps above the lowest key: 0 gives one key, 11 gives twelve, and
    // -1 leaves no key at all.
    Keys k (Attributes { { "keys", "-1" } });
    EXPECT_TRUE (k.view->keys.empty());
    k.view->onMouseDown ({ 10.0, 10.0 }, 1);
    k.view->onMouseUp ({ 10.0, 10.0 });
    EXPECT_TRUE (k.played().empty());
}

TEST (Keyboard, OnlyEbonyWidthChangedKeepsTheLayoutUntilAResize)
{
    Keys k;
    const double before = k.view->blackKeys[0]->width;
    // A new ebony width alone starts no layout, so the keys keep their old width until the size
    // changes too.
    k.object->setAttribute ("ebony_width", "0.3");
    k.view->refreshAttributes();
    EXPECT_DOUBLE_EQ (k.view->blackKeys[0]->width, before);

    k.object->setAttribute ("size_width", "290");
    k.view->refreshAttributes();
    // 290 over 29 white keys is 10 each, and 0.3 of that is 3.
    EXPECT_NEAR (k.view->blackKeys[0]->width, 0.3 * 10.0, 1e-4);
    EXPECT_FALSE (k.view->sizeChanged);
}

TEST (Keyboard, RangeChangesLayOutAgain)
{
    Keys k;
    // Eleven steps above 60 make a full octave, which has seven white keys.
    k.object->setAttribute ("keys", "11");
    k.object->setAttribute ("keys_min", "60");
    k.view->refreshAttributes();
    ASSERT_EQ (k.view->keys.size(), 12u);
    EXPECT_EQ (k.view->keys.front()->note, 60);
    EXPECT_EQ (k.view->whiteKeys.size(), 7u);
}

TEST (Keyboard, RangeWithoutWhiteKeysDrawsNoKeysAndPlaysNothing)
{
    // 61 is black, so the range has a key but no white one. White keys share out the width by
    // their number, which is zero here, so this range must end without drawing or playing.
    Keys k (Attributes { { "keys", "0" }, { "keys_min", "61" }, { "draw_style", "2" } });
    ASSERT_EQ (k.view->keys.size(), 1u);
    k.g.clear();
    k.view->drawRect ({});
    EXPECT_TRUE (k.g.callsNamed ("drawRoundRect").empty());
    k.view->onMouseDown ({ 250.0, 80.0 }, 1);
    EXPECT_TRUE (k.played().empty());
}

//==============================================================================
TEST (Keyboard, FlatStyleDrawsAColumnPerKeyInIvoryColours)
{
    Keys k (Attributes { { "keys", "1" }, { "keys_min", "60" } });
    // The flat style shares out the width of the drawing, not the object's: two keys make columns
    // of 50. Half a unit comes off each side, giving 49 wide, and half the height, 45, becomes 44.
    k.g.size = { 100.0, 90.0 };
    k.note (61.0f, 100.0f);
    k.g.clear();
    k.view->drawRect ({});
    const auto rects = k.g.callsNamed ("drawRoundRect");
    ASSERT_EQ (rects.size(), 2u);
    // White 60 in the lower half of column 0; black 61 in the upper half of column 1.
    EXPECT_EQ (rects[0].numbers, (std::vector<double> { 0.5, 0.5, 49.0, 44.0, 2.0, 1.0 }));
    EXPECT_EQ (rects[1].numbers, (std::vector<double> { 50.5, 45.5, 49.0, 44.0, 2.0, 1.0 }));

    // The first fill colour is set before those of the keys, so the keys start at index 1.
    const auto fills = k.g.callsNamed ("setFillColor");
    ASSERT_GE (fills.size(), 3u);
    EXPECT_EQ (fills[1].numbers, (std::vector<double> { 0xee, 0xee, 0xee, 255 })) << "unlit: ivory";
    EXPECT_EQ (fills[2].numbers, (std::vector<double> { 0xcd, 0xcd, 0xcd, 255 })) << "lit: ivory on";
}

TEST (Keyboard, PianoStyleLitWhiteKeyDropsHalfAUnit)
{
    Keys k (Attributes { { "keys", "0" }, { "keys_min", "60" }, { "draw_style", "0" } });
    // The narrower fake does not move a piano key: it keeps the laid out width of 500, less half a
    // unit on each side.
    k.g.size = { 100.0, 90.0 };
    k.g.clear();
    k.view->drawRect ({});
    const auto unlit = k.g.callsNamed ("drawRoundRect");
    ASSERT_EQ (unlit.size(), 1u);
    EXPECT_EQ (unlit[0].numbers, (std::vector<double> { 0.5, 0.5, 499.0, 89.0, 2.0, 1.0 }));

    k.note (60.0f, 100.0f);
    k.g.clear();
    k.view->drawRect ({});
    const auto lit = k.g.callsNamed ("drawRoundRect");
    ASSERT_EQ (lit.size(), 1u);
    // The lower edge goes from 0.5 to 0 and the height loses half a unit as well, so the top edge
    // sinks from 89.5 to 88.5.
    EXPECT_EQ (lit[0].numbers, (std::vector<double> { 0.5, 0.0, 499.0, 88.5, 2.0, 1.0 }));
}

// The parts of a black key that change when it is lit, with the values expected for each state.
struct BlackKeyCase
{
    const char* name;
    bool lit;
    size_t sideLines;
    double arcY;
    double gradientStyle;
    double topY, topHeight;
};

void PrintTo (const BlackKeyCase& c, std::ostream* os) { *os << c.name; }

class KeyboardPianoBlackKey : public ::testing::TestWithParam<BlackKeyCase> {};

TEST_P (KeyboardPianoBlackKey, DrawsBodySidesCurveAndTop)
{
    // Keys 60 and 61 in 100 x 90: one white key of 100; the black key R = (65.5, 36.5, 59, 53).
    const auto& c = GetParam();
    // The width is set as an attribute because the layout follows it. Key 61 starts at 65, is 60
    // wide and 54 high from y = 36; taking half a unit off each side gives the numbers of R.
    Keys k (Attributes { { "keys", "1" }, { "keys_min", "60" }, { "draw_style", "0" }, { "size_width", "100" } });

    if (c.lit)
        k.note (61.0f, 100.0f);

    k.g.clear();
    k.view->drawRect ({});
    const auto bodies = k.g.callsNamed ("drawRect");
    ASSERT_GE (bodies.size(), 2u);
    EXPECT_NEAR (bodies[1].numbers[0], 65.5, 1e-4);
    EXPECT_NEAR (bodies[1].numbers[1], 36.5, 1e-4);
    EXPECT_EQ (bodies[1].numbers[4], 2.0) << "filled and stroked";

    EXPECT_EQ (k.g.callsNamed ("moveTo").size(), c.sideLines);
    const auto arcs = k.g.callsNamed ("addArc");
    ASSERT_EQ (arcs.size(), 1u);
    EXPECT_NEAR (arcs[0].numbers[1], c.arcY, 1e-3);
    EXPECT_EQ (arcs[0].numbers[4], 180.0);
    EXPECT_EQ (arcs[0].numbers[5], 360.0);

    const auto gradients = k.g.callsNamed ("drawGradientInGraphicsPath");
    ASSERT_EQ (gradients.size(), 2u) << "the curved end and the top shadow";
    EXPECT_EQ (gradients[0].numbers[2], c.gradientStyle);

    const auto tops = k.g.callsNamed ("drawRoundRect");
    ASSERT_EQ (tops.size(), 2u) << "the white key and the black key's top";
    EXPECT_NEAR (tops[1].numbers[1], c.topY, 1e-3);
    EXPECT_NEAR (tops[1].numbers[3], c.topHeight, 1e-3);
}

// Unlit, the arc is at 36.5 - 26.55 = 9.95 and the top starts at 73 - 35.04 + 0.5 = 38.46. Lit,
// both sink by one, to 8.95 and 37.46, the top is half a unit shorter and the two side lines are
// gone.
INSTANTIATE_TEST_SUITE_P (Table, KeyboardPianoBlackKey, ::testing::Values (
    BlackKeyCase { "Unlit", false, 2u, 36.5 - 53.1 / 2.0, 2.0, 2.0 * 36.5 - 0.96 * 36.5 + 0.5, 52.0 },
    BlackKeyCase { "Lit", true, 0u, 36.5 - 53.1 / 2.0 - 1.0, 1.0, 2.0 * 36.5 - 0.96 * 36.5 - 0.5, 51.5 }),
    test::PrintedName());

TEST (Keyboard, TopShadowCoversTheTopOfTheView)
{
    Keys k;
    // The shadow fills the upper half of the 90 units, from 45 to 90.
    EXPECT_EQ (k.view->shadowRect.y, 45.0);
    EXPECT_EQ (k.view->shadowRect.height, 45.0);
    k.g.clear();
    k.view->drawRect ({});
    const auto shadow = k.g.callsNamed ("addRoundRect");
    ASSERT_EQ (shadow.size(), 1u);
    EXPECT_EQ (shadow[0].numbers, (std::vector<double> { 0.0, 45.0, 500.0, 45.0, 0.0 }));
}

TEST (Keyboard, HeldNotesAreAtomicForTheAudioThread)
{
    Keys k;
    // The slots are written as notes arrive and read while drawing. A lock inside the atomic could
    // make the audio thread wait for the drawing.
    EXPECT_TRUE (k.object->held[0].is_lock_free());
}
} // namespace
