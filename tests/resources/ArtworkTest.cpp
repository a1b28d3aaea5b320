// The committed PNG artwork: the generator draws it again bit for bit, and the
// pictures hold what the controls over them need (frames in their own bands,
// captions beside the controls, never under them).

#include "Artwork.h"
#include "guikit/EmbeddedResources.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>
#include <string>

namespace
{
namespace art = lumetra::artwork;

// Looks the picture up by its original file name and decodes the bytes it finds. An unknown name
// gives a null image of size 0 by 0, which callers catch with isValid or by asserting the expected
// size.
juce::Image embedded (const std::string& file)
{
    int n = 0;
    const char* data = findEmbeddedResource (file.c_str(), n);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) n) : juce::Image();
}

/** Index of the first pixel that differs, or -1 when the images are equal. */
int firstDifference (const juce::Image& a, const juce::Image& b)
{
    // Images of different size report 0, the same value as a difference in the very first pixel,
    // so callers compare the result with -1 and do not read 0 as a position. The early return also
    // protects the loops below, which read b at coordinates taken from a.
    if (a.getBounds() != b.getBounds())
        return 0;
    // One mapping per image serves the whole comparison. Image::getPixelAt would open a new one
    // for each pixel, and a face of 2700 by 1800 has 4,860,000 of them.
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    // Pixels are visited row by row, so the result is the lowest index. In an image 120 wide, a
    // first difference at x 5, y 2 gives 2 * 120 + 5 = 245.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour (x, y) != db.getPixelColour (x, y))
                return y * a.getWidth() + x;
    return -1;
}

// Draws each listed name, writes it as a PNG, reads that back and compares it with the embedded
// copy. Both sides pass through the decoder, so the test compares decoded pixels and does not
// depend on how the PNG bytes were compressed.
TEST (Artwork, TheGeneratorReproducesTheCommittedImages)
{
    // The random name keeps runs that happen at the same time from writing over each other's
    // files.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("artwork-" + juce::Uuid().toString());
    ASSERT_TRUE (folder.createDirectory());

    // Being a set, this counts distinct names: a name listed twice would leave the total below the
    // 42 expected at the end.
    std::set<std::string> drawn;
    for (const auto& name : art::fileNames())
    {
        SCOPED_TRACE (name);
        drawn.insert (name);
        const auto file = folder.getChildFile (name);
        {
            // The stream buffers its output and flushes it when it is destroyed. The inner scope
            // ends it before the file is read back; otherwise the reader could meet a truncated
            // PNG.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (art::draw (name), out));
        }
        const auto again = juce::ImageFileFormat::loadFrom (file);
        const auto committed = embedded (name);
        // Both images must be valid before they are compared, because two null images have the
        // same empty bounds and would not count as different.
        ASSERT_TRUE (again.isValid());
        ASSERT_TRUE (committed.isValid());
        EXPECT_EQ (firstDifference (again, committed), -1);
    }
    folder.deleteRecursively();

    // The same number of PNG entries is expected by the resource table tests.
    EXPECT_EQ (drawn.size(), 42u);
    // A name the generator does not know must give an invalid image, not some fallback picture
    // that a misspelt name could hide behind.
    EXPECT_FALSE (art::draw ("NotDrawn.png").isValid());
}

//==============================================================================
bool inked (const juce::Image& image, int x, int y, juce::Colour ground)
{
    // The match is exact. Against a fully transparent ground, a pixel with the faintest alpha
    // already counts as ink, soft edges included.
    return image.getPixelAt (x, y) != ground;
}

// Stops at the first inked pixel, so only a clear row is read to its end. Rows outside the image
// count as clear on a transparent ground, because getPixelAt gives transparent black there.
bool rowInked (const juce::Image& image, int y, juce::Colour ground)
{
    for (int x = 0; x < image.getWidth(); ++x)
        if (inked (image, x, y, ground))
            return true;
    return false;
}

/** The bands' own pixels, as a string, to compare whole frames. */
std::string bandPixels (const juce::Image& image, int band, int height)
{
    std::string out;
    // Band k covers the rows from k * height up to, but not including, (k + 1) * height: band 2 of
    // a strip with 72 rows per frame is rows 144 to 215.
    for (int y = band * height; y < (band + 1) * height; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out += image.getPixelAt (x, y).toString().toStdString();
    return out;
}

// What a strip must look like: its frames are stacked from top to bottom, so frameHeight times
// frames has to equal the image's height.
struct StripCase
{
    const char* file;
    int frameHeight, frames;
};

// GoogleTest finds this overload through the namespace of StripCase, so it has to stay in the same
// namespace. Failures then show the file name and not the bytes of the struct.
void PrintTo (const StripCase& c, std::ostream* os) { *os << c.file; }

// The fixture holds no state; it only carries the StripCase parameter to the test.
class Strip : public ::testing::TestWithParam<StripCase> {};

// Frame k is drawn inside its own band: it has ink, and the band's first and last
// rows are clear, so no frame reaches into its neighbour. All frames differ.
TEST_P (Strip, EachFrameStaysInItsBandAndAllFramesDiffer)
{
    const auto& c = GetParam();
    const auto image = embedded (c.file);
    // Also stops the test for a file that was not found, whose null image has height 0. Past this
    // point every band lies inside the image.
    ASSERT_EQ (image.getHeight(), c.frameHeight * c.frames);
    // The strips are drawn on full transparency, so whatever differs from this belongs to a frame.
    const auto ground = juce::Colour (0x00000000);

    // Two frames with the same pixels collapse into one entry, which the size check after the loop
    // notices.
    std::set<std::string> frames;
    for (int k = 0; k < c.frames; ++k)
    {
        SCOPED_TRACE (k);
        // Both rows belong to the band: for k = 2 and 72 rows per frame, top is 144 and bottom is
        // 215.
        const int top = k * c.frameHeight, bottom = top + c.frameHeight - 1;
        bool any = false;
        // Once ink has been found, the short circuit skips the scan of the remaining rows.
        for (int y = top; y <= bottom; ++y)
            any = any || rowInked (image, y, ground);
        EXPECT_TRUE (any);
        // Ink on a border row would touch the neighbouring frame, and a control that shows one
        // band at a time would then be at risk of showing a sliver of the next.
        EXPECT_FALSE (rowInked (image, top, ground));
        EXPECT_FALSE (rowInked (image, bottom, ground));
        frames.insert (bandPixels (image, k, c.frameHeight));
    }
    EXPECT_EQ ((int) frames.size(), c.frames);
}

// Each case gives the file, the rows per frame and the number of frames. The ratio strips need 72
// * 9 = 648 rows and the sync button 48 * 10 = 480.
INSTANTIATE_TEST_SUITE_P (Families, Strip,
                          ::testing::Values (StripCase { "RatioOPR1-120x72.png", 72, 9 }, StripCase { "RatioOPR2-120x72.png", 72, 9 },
                                             StripCase { "FixSwitchOPR1-108x36.png", 36, 2 }, StripCase { "LimitSwitchOPR2-108x36.png", 36, 2 },
                                             StripCase { "SettingsButtonDark-72x72.png", 72, 5 },
                                             StripCase { "BrowserButtonLight-72x72.png", 72, 5 },
                                             StripCase { "SparkMacroDark-76x46.png", 46, 5 }, StripCase { "Spark2-48x48.png", 48, 5 },
                                             StripCase { "FreezeButtonLight-48x48.png", 48, 5 },
                                             StripCase { "SyncLFOButton-48x48.png", 48, 10 }, StripCase { "LFOShape-72x72.png", 72, 5 },
                                             StripCase { "MonoPolySwitchDark-106x46.png", 46, 2 },
                                             StripCase { "LFOModDirectionSwitch-48x36.png", 36, 2 },
                                             StripCase { "PlusCrossButton-48x48.png", 48, 2 }),
                          test::PrintedName());

TEST (StripPixels, TheRatioStripShowsOneToOneInItsFifthBand)
{
    // Frames 1/5, 1/4, 1/3, 1/2, 1:1, ... of 72 rows: "1:1" lies in rows 288 to 359.
    const auto image = embedded ("RatioOPR1-120x72.png");
    const auto ground = juce::Colour (0x00000000);
    // Both stay at -1 while no ink is found, so an empty band fails the first expectation below
    // instead of passing by accident.
    int first = -1, last = -1;
    for (int y = 288; y <= 359; ++y)
        if (rowInked (image, y, ground))
        {
            first = first < 0 ? y : first;
            last = y;
        }
    // The bounds are strict: rows 288 and 359, the borders of band 4 counted from 0, must
    // themselves be clear.
    EXPECT_GT (first, 288);
    EXPECT_LT (last, 359);

    // In the operator's colour.
    bool operatorColour = false;
    // Searches just the inked rows and stops at the first hit. The colour must match exactly, so a
    // blended edge pixel is not enough: at least one pixel has to carry the full operator colour.
    for (int y = first; y <= last && ! operatorColour; ++y)
        for (int x = 0; x < 120 && ! operatorColour; ++x)
            operatorColour = image.getPixelAt (x, y) == juce::Colour (0xff19f1b5);
    EXPECT_TRUE (operatorColour);
}

TEST (StripPixels, SwitchesShowOffOnTopAndOnBelow)
{
    // The colour belongs to the operator, not to the switch: FIX and LIMIT of one operator share
    // it.
    struct Case
    {
        const char* file;
        juce::Colour colour;
    };
    for (const auto& c : { Case { "FixSwitchOPR1-108x36.png", juce::Colour (0xff19f1b5) },
                           Case { "FixSwitchOPR2-108x36.png", juce::Colour (0xffff56da) },
                           Case { "LimitSwitchOPR1-108x36.png", juce::Colour (0xff19f1b5) },
                           Case { "LimitSwitchOPR2-108x36.png", juce::Colour (0xffff56da) } })
    {
        SCOPED_TRACE (c.file);
        const auto image = embedded (c.file);
        // Off: a dark plate, framed in the operator colour; on: a solid ground of the operator colour.
        EXPECT_EQ (image.getPixelAt (8, 18), juce::Colour (0xff202124));
        // Adding 36, the height of one frame, moves to the same spot in the lower frame. Row 18 is
        // the middle of the frame, and x = 8 lies near the left end of the plate.
        EXPECT_EQ (image.getPixelAt (8, 36 + 18), c.colour);
    }

    // The LFO target switch: the top frame lights the left arrow, the bottom one the right.
    const auto lit = juce::Colour (0xffff915d);
    const auto direction = embedded ("LFOModDirectionSwitch-48x36.png");
    // In a frame 48 wide, x = 12 and x = 36 are the centres of the left and right halves. Checking
    // both points in both frames shows that one arrow is lit at a time and that the frames are not
    // swapped.
    EXPECT_EQ (direction.getPixelAt (12, 18), lit);
    EXPECT_NE (direction.getPixelAt (36, 18), lit);
    EXPECT_NE (direction.getPixelAt (12, 36 + 18), lit);
    EXPECT_EQ (direction.getPixelAt (36, 36 + 18), lit);
}

TEST (StripPixels, TheKeyboardModeSwitchLightsMonoBelowAndPolyOnTop)
{
    // The button shows its bottom frame for 0 (monophonic) and its top one for 1, so
    // the bottom frame lights "MONO" (left half) and the top one "POLY" (right half).
    struct Case
    {
        const char* file;
        bool litIsBright; // the dark look lights a caption near white, the light look near black
    };
    for (const auto& c : { Case { "MonoPolySwitchDark-106x46.png", true }, Case { "MonoPolySwitchLight-106x46.png", false } })
    {
        SCOPED_TRACE (c.file);
        const auto image = embedded (c.file);
        // Two frames of 46 rows. The counting below reads up to row 91 and relies on this height.
        ASSERT_EQ (image.getHeight(), 92);
        // Counts the pixels in one half of one frame that have the look of a lit caption. Band 1
        // with left false, for example, reads rows 46 to 91 and columns 53 to 105.
        auto litPixels = [&] (int band, bool left)
        {
            int n = 0;
            for (int y = band * 46; y < (band + 1) * 46; ++y)
                for (int x = left ? 0 : 53; x < (left ? 53 : 106); ++x)
                {
                    const auto p = image.getPixelAt (x, y);
                    const float b = p.getPerceivedBrightness();
                    // The alpha test comes first for a reason: perceived brightness ignores alpha,
                    // so a transparent black pixel would count as a dark, lit one in the light
                    // look. It also leaves out the soft edges of the letters.
                    n += p.getAlpha() > 0xc0 && (c.litIsBright ? b > 0.8f : b < 0.2f) ? 1 : 0;
                }
            return n;
        };
        const int top = 0, bottom = 1;
        // The lit half needs a real amount of lit pixels, more than 20, while the other half may
        // not have a single one. A caption that crosses the middle, or an unlit one drawn too
        // strongly, therefore fails.
        EXPECT_GT (litPixels (bottom, true), 20);
        EXPECT_EQ (litPixels (bottom, false), 0);
        EXPECT_GT (litPixels (top, false), 20);
        EXPECT_EQ (litPixels (top, true), 0);
    }
}

// Every caption of every frame of the captioned strips, hover and lit frames too,
// reads at 4.5:1 on each ground of each look that shows the strip.
TEST (StripPixels, CaptionsReadInEveryFrameOnTheLooksThatShowThem)
{
    struct Case
    {
        const char* file;
        // The looks in which the strip is shown. A strip made for one look is not measured on the
        // other look's grounds, where its captions need not be readable.
        bool dark, light;
    };
    const Case cases[] = {
        { "RatioOPR1-120x72.png", true, true },        { "RatioOPR2-120x72.png", true, true },
        { "FixSwitchOPR1-108x36.png", true, true },    { "FixSwitchOPR2-108x36.png", true, true },
        { "LimitSwitchOPR1-108x36.png", true, true },  { "LimitSwitchOPR2-108x36.png", true, true },
        { "SyncLFOButton-48x48.png", true, true },     { "MonoPolySwitchDark-106x46.png", true, false },
        { "MonoPolySwitchLight-106x46.png", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto image = embedded (c.file);
        // One list of captions per frame, so the length of the outer vector is the number of
        // frames.
        const auto frames = art::stripCaptions (c.file);
        // Guards the division below, which would otherwise divide by zero for a file without
        // frames.
        ASSERT_FALSE (frames.empty());
        // With nine entries, the 648 rows of a ratio strip give frames of 72 rows.
        const int frameHeight = image.getHeight() / (int) frames.size();

        for (bool dark : { true, false })
        {
            if (! (dark ? c.dark : c.light))
                continue;

            for (auto ground : art::controlGrounds (dark))
                for (size_t k = 0; k < frames.size(); ++k)
                {
                    // Without this, a frame with no captions would pass silently, as the loop over
                    // them would not run.
                    ASSERT_FALSE (frames[k].empty()) << "frame " << k;
                    // An opaque canvas the size of one frame. It starts uncleared, which is fine
                    // because the fill covers every pixel before the strip is drawn.
                    juce::Image shown (juce::Image::RGB, image.getWidth(), frameHeight, false);
                    {
                        // The scope ends the Graphics object before the pixels are read, so that
                        // the drawing is complete by then.
                        juce::Graphics g (shown);
                        g.fillAll (ground);
                        // Shifts the strip up until frame k lies at the top, and the canvas clips
                        // the rest. For k = 4 and 72 rows it is drawn at y = -288, so rows 288 to
                        // 359 land on 0 to 71.
                        g.drawImageAt (image, 0, -(int) k * frameHeight);
                    }

                    for (const auto& caption : frames[k])
                    {
                        // The caption's box is used as a position within its frame, which fits
                        // because the canvas holds just that frame. Rounding outwards to whole
                        // pixels keeps the edges of the letters inside the measured area.
                        const auto r = art::readText (shown, caption.box.getSmallestIntegerContainer());
                        EXPECT_GE (r.ratio, 4.5) << caption.text << " in frame " << k << (dark ? " dark" : " light") << " on "
                                                 << ground.toDisplayString (false) << ": " << r.text.toDisplayString (false)
                                                 << " on " << r.background.toDisplayString (false);
                    }
                }
        }
    }

    // The two empty answers differ: the reflection has no frames at all, while the LFO shapes have
    // frames whose first one carries no caption.
    EXPECT_TRUE (art::stripCaptions ("Reflection.png").empty());
    EXPECT_TRUE (art::stripCaptions ("LFOShape-72x72.png").front().empty());
}

//==============================================================================
struct Control
{
    const char* what;
    // The parent's offset within the face, then the control's box within that parent, with y
    // counted upwards from the parent's bottom edge. "save" starts at x = 870 + 552 = 1422, and on
    // a face 1800 high its top is at 1800 - 1692 - 0 - 72 = 36.
    int parentX, parentBottom, x, y, w, h;
};

/** Controls of the frame level and the top strip, over the face in both "-Simple"
    and "-Full" (positions as the patch places them). */
const Control frameControls[] = {
    { "Kbd Mode", 0, 0, 892, 34, 106, 46 },           { "Timbre randomise", 0, 0, 1069, 34, 76, 46 },
    { "FX randomise", 0, 0, 1716, 34, 76, 46 },       { "Mix macro", 0, 0, 877, 85, 136, 136 },
    { "EG1 macro", 0, 0, 1201, 85, 136, 136 },        { "FX macro", 0, 0, 1687, 85, 136, 136 },
    { "Freeze", 0, 0, 1326, 192, 48, 48 },            { "additional controls", 0, 0, 1770, 1560, 48, 48 },
    { "browser button", 870, 1692, 0, 0, 72, 72 },    { "save", 870, 1692, 552, 0, 72, 72 },
    { "randomise", 870, 1692, 636, 0, 72, 72 },       { "redo", 870, 1692, 804, 0, 72, 72 },
    { "master volume", 870, 1692, 888, 0, 72, 72 },   { "settings", 870, 1692, 972, 0, 72, 72 },
};

/** The controls of one operator panel: OPR1's position, then OPR2's. */
struct OperatorControl
{
    const char* what;
    // The two positions have different origins: x1 and y1 count from the face, x2 and y2 from
    // OPR2's panel, whose left edge is at 1979. The size is the same for both operators.
    int x1, y1, x2, y2, w, h;
};

// Sums are written out as the envelope box's corner plus the offset inside it, so the amplitude
// graph of OPR1 sits at x = 121 + 59 = 180, y = 60 + 84 = 144.
const OperatorControl operatorControls[] = {
    { "ring", 138, 1380, 67, 1380, 108, 108 },          { "carrier frequency", 546, 1380, 474, 1380, 108, 108 },
    { "frequency LFO", 666, 1408, 596, 1410, 48, 48 },  { "frequency LFO touch", 672, 1467, 601, 1467, 37, 37 },
    { "timbre", 547, 1080, 475, 1080, 108, 108 },       { "timbre key", 486, 1017, 415, 1020, 48, 48 },
    { "timbre velocity", 546, 1017, 475, 1020, 48, 48 }, { "timbre envelope", 606, 1017, 535, 1020, 48, 48 },
    { "timbre touch", 666, 1020, 595, 1020, 48, 48 },   { "timbre LFO", 666, 1108, 596, 1110, 48, 48 },
    { "timbre LFO touch", 672, 1167, 601, 1167, 37, 37 }, { "distortion", 342, 1080, 271, 1080, 108, 108 },
    { "distortion velocity", 342, 1017, 271, 1020, 48, 48 }, { "distortion envelope", 402, 1017, 331, 1020, 48, 48 },
    { "brightness", 138, 1080, 67, 1080, 108, 108 },    { "brightness velocity", 138, 1017, 67, 1020, 48, 48 },
    { "brightness envelope", 198, 1018, 127, 1020, 48, 48 }, { "pan", 210, 732, 139, 732, 108, 108 },
    { "volume", 474, 732, 404, 732, 108, 108 },         { "volume velocity", 474, 672, 403, 672, 48, 48 },
    { "volume touch", 534, 672, 463, 672, 48, 48 },     { "output LFO", 372, 762, 301, 762, 48, 48 },
    { "output LFO touch", 378, 819, 307, 819, 37, 37 }, { "ratio", 337, 1398, 267, 1403, 120, 72 },
    { "FIX", 137, 1548, 67, 1548, 108, 36 },            { "LIMIT", 546, 1248, 475, 1241, 108, 36 },
    { "LFO target", 372, 722, 300, 723, 48, 36 },       { "randomise", 510, 1642, 439, 1644, 48, 48 },
    // Inside the envelope boxes (amplitude at 121, 60 / 50, 60; modulation at 121, 348 / 50, 348).
    { "amplitude graph", 121 + 59, 60 + 84, 50 + 59, 60 + 83, 432, 144 },
    { "amplitude KEY", 121, 60 + 42, 50, 60 + 42, 156, 30 },
    { "amplitude RPT", 121 + 396, 60 + 42, 50 + 394, 60 + 42, 156, 30 },
    { "modulation graph", 121 + 59, 348 + 84, 50 + 59, 348 + 84, 432, 144 },
    { "modulation KEY", 121, 348 + 42, 50, 348 + 42, 156, 30 },
    { "modulation RPT", 121 + 396, 348 + 42, 50 + 396, 348 + 42, 156, 30 },
};

// Turns each operator row into two controls, one per operator, and adds them to those of the
// frame. "ring" comes out at x = 138 for OPR1 and at 1979 + 67 = 2046 for OPR2.
std::vector<Control> alwaysShownControls()
{
    std::vector<Control> out (std::begin (frameControls), std::end (frameControls));
    for (const auto& c : operatorControls)
    {
        out.push_back ({ c.what, 0, 0, c.x1, c.y1, c.w, c.h });
        out.push_back ({ c.what, 1979, 0, c.x2, c.y2, c.w, c.h });
    }
    // Exists in OPR2's panel alone, so it is added by hand and has no row in the table for both
    // operators.
    out.push_back ({ "cross-modulation", 1979, 0, 172, 1639, 54, 54 });
    return out;
}

// Controls checked on the "-Full" faces only. The first four sit in the LFO panel at 861, 1366 and
// the reverb panel at 854, 578; the others are placed directly on the face.
const Control additional[] = {
    { "LFO rate", 861, 1366, 83, 32, 72, 72 },        { "LFO intro", 861, 1366, 822, 32, 72, 72 },
    { "reverb size", 854, 578, 90, 33, 72, 72 },      { "reverb mix", 854, 578, 835, 33, 72, 72 },
    { "Glide", 0, 0, 936, 444, 240, 34 },             { "Tune", 0, 0, 1524, 444, 240, 34 },
    { "pitch envelope", 0, 0, 1206, 425, 288, 62 },
};

/** True when every pixel of the box has one colour: nothing is drawn under the control. */
bool plain (const juce::Image& image, juce::Rectangle<int> box)
{
    // The centre serves as the reference colour, so a caption line or frame edge anywhere in the
    // box is enough to fail it. The comparison is exact and allows no gradient.
    const auto colour = image.getPixelAt (box.getCentreX(), box.getCentreY());
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}

// Stops at the first differing pixel. Two missing images read as transparent everywhere and so
// count as equal, which makes the checks that expect a difference fail for them.
bool anyDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;
    return false;
}

/** A view's box in the face, y from the top: "ui_y" is the distance of its bottom
    edge from its parent's bottom, which lies parentBottom above the face's. */
juce::Rectangle<int> faceBox (int parentX, int parentBottom, int x, int y, int w, int h)
{
    // Flips the axis from bottom-up to top-down. "Freeze" at y = 192 with height 48, on a face
    // 1800 high, has its top at 1800 - 0 - 192 - 48 = 1560.
    return { parentX + x, art::faceHeight - parentBottom - y - h, w, h };
}

juce::Rectangle<int> boxOf (const Control& c) { return faceBox (c.parentX, c.parentBottom, c.x, c.y, c.w, c.h); }

TEST (FaceBackground, LeavesTheControlsBoxesPlainAndCaptionsBesideThem)
{
    for (const char* file : { "DarkModeFrame-Simple.png", "DarkModeFrame-Full.png", "LightModeFrame-Simple.png", "LightModeFrame-Full.png" })
    {
        SCOPED_TRACE (file);
        const auto face = embedded (file);
        // All the boxes below are fixed positions in a face of this size, so there is no point in
        // going on with another.
        ASSERT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, art::faceWidth, art::faceHeight));
        const bool full = juce::String (file).contains ("Full");

        for (const auto& c : alwaysShownControls())
            EXPECT_TRUE (plain (face, boxOf (c))) << c.what << (c.parentX > 0 ? " of OPR2" : "");
        // The simple faces are not held to these boxes, as the additional controls are not shown
        // over them.
        if (full)
        {
            for (const auto& c : additional)
                EXPECT_TRUE (plain (face, boxOf (c))) << c.what;
        }

        // Each macro knob has its caption in the 34 rows above it.
        for (int i = 0; i < 6; ++i)
        {
            // The six knobs stand 162 apart: i = 0 is the mix macro at 877, i = 2 the EG1 macro at
            // 1201 and i = 5 the FX macro at 1687, as in frameControls.
            const auto knob = faceBox (0, 0, 877 + 162 * i, 85, 136, 136);
            // Looks at 30 rows and stops 4 short of the knob. On a face 1800 high the knob's top
            // is 1579, so these are rows 1545 to 1574. Something must be drawn there, hence the
            // inverted check.
            EXPECT_FALSE (plain (face, knob.withY (knob.getY() - 34).withHeight (30))) << "macro " << i;
        }
    }
}

TEST (FaceBackground, FullAddsTheCaptionsOfTheAdditionalControlsOnly)
{
    for (const char* mode : { "Dark", "Light" })
    {
        SCOPED_TRACE (mode);
        // Both variants come from the same look, so the additional captions are the one thing
        // allowed to differ.
        const auto simple = embedded (std::string (mode) + "ModeFrame-Simple.png");
        const auto full = embedded (std::string (mode) + "ModeFrame-Full.png");

        // The LFO panel, the reverb panel and the row of Glide, Pitch Env and Tune differ ...
        EXPECT_TRUE (anyDifference (simple, full, faceBox (0, 0, 861, 1366, 984, 120)));
        EXPECT_TRUE (anyDifference (simple, full, faceBox (0, 0, 854, 578, 984, 120)));
        // Reaches from the left edge of Glide at 936 to the right edge of Tune at 1524 + 240 =
        // 1764.
        EXPECT_TRUE (anyDifference (simple, full, faceBox (0, 0, 936, 425, 828, 100)));
        // ... and the rest does not: the operator panels and the macro row.
        EXPECT_FALSE (anyDifference (simple, full, { 0, 0, 820, art::faceHeight }));
        // From x = 1960 to the right edge of the face, which takes in OPR2's panel at 1979 with a
        // small margin. The left strip of 820 columns above does the same for OPR1.
        EXPECT_FALSE (anyDifference (simple, full, { 1960, 0, art::faceWidth - 1960, art::faceHeight }));
        EXPECT_FALSE (anyDifference (simple, full, faceBox (0, 0, 850, 20, 1000, 240)));
    }

    // Dark and light differ.
    EXPECT_TRUE (anyDifference (embedded ("DarkModeFrame-Simple.png"), embedded ("LightModeFrame-Simple.png"), { 0, 0, 100, 100 }));
}

TEST (Overlay, TheReflectionIsMostlyTransparent)
{
    const auto reflection = embedded ("Reflection.png");
    ASSERT_TRUE (reflection.isValid());
    // Every tenth pixel in both directions is enough for a proportion. At 2700 by 1800 this takes
    // 270 * 180 = 48,600 samples, of which more than 36,450 must have an alpha of exactly 0.
    int clear = 0, total = 0;
    for (int y = 0; y < reflection.getHeight(); y += 10)
        for (int x = 0; x < reflection.getWidth(); x += 10, ++total)
            clear += reflection.getPixelAt (x, y).getAlpha() == 0 ? 1 : 0;
    EXPECT_GT (clear, total * 3 / 4);
    EXPECT_LT (clear, total); // but not empty
}
} // namespace
