// The browser's widgets off screen: look-and-feel propagation, text limits,
// the clear button, icon colours, header layout and painting.
#include "guikit/GuikitTestSupport.h"

#include "browser/DraggableButton.h"
#include "browser/ListHeader.h"
#include "browser/LookAndFeel.h"
#include "browser/Lumetra_PatchBrowserLookAndFeel.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kelvane::zbr;

namespace
{
/** Records the look-and-feel pointer it has when lookAndFeelApplied runs. */
struct Probe final : public GUI_Base, public juce::Component
{
    // Keeps the pointer as it is during the call, which shows that it is set before the hook runs
    // and not after. A probe that is not reached keeps null and a count of 0.
    void lookAndFeelApplied() override
    {
        seen = GUI_Base::lookAndFeel;
        ++applied;
    }

    LookAndFeel* seen = nullptr;
    int applied = 0;
};

TEST (GUI_Base, AppliesTheLookAndFeelDownThroughBrowserComponentsOnly)
{
    LookAndFeel lf;
    Probe root, child, grandchild, behindPlainComponent;
    juce::Component plain;

    // addChildComponent leaves the children hidden, so the walk must not depend on visibility.
    root.addChildComponent (child);
    child.addChildComponent (grandchild);
    root.addChildComponent (plain);
    plain.addChildComponent (behindPlainComponent);

    // This pointer is separate from the one JUCE's setLookAndFeel stores, which is why other tests
    // here set both.
    root.GUI_Base::lookAndFeel = &lf;
    root.applyLookAndFeelRecursively (&root);

    EXPECT_EQ (child.seen, &lf);
    EXPECT_EQ (grandchild.seen, &lf);
    EXPECT_EQ (child.applied, 1);
    EXPECT_EQ (grandchild.applied, 1);
    EXPECT_EQ (root.applied, 0); // only the children
    // The walk stops at a plain component, so a browser component behind one gets neither the
    // pointer nor the call.
    EXPECT_EQ (behindPlainComponent.GUI_Base::lookAndFeel, nullptr);
    EXPECT_EQ (behindPlainComponent.applied, 0);
}

/** Records what a text bar's listeners and owner hear, in order. */
struct Heard final : public juce::TextEditor::Listener
{
    void textEditorTextChanged (juce::TextEditor& editor) override { listener.add (editor.getText()); }

    // The first holds every change the editor reports to listeners, the second what the bar passes
    // on through its callback.
    juce::StringArray listener, callback;
};

// Tests the search bar inside a real header, because that is where it gets its look-and-feel and
// its size.
class TextBars : public ::testing::Test
{
protected:
    TextBars()
    {
        header.GUI_Base::lookAndFeel = &lf;
        header.setLookAndFeel (&lf);
        owner.GUI_Base::lookAndFeel = &lf;
        // The walk applies to children only, so the header needs a parent to start from if it is
        // to be reached itself.
        owner.addAndMakeVisible (header);
        owner.applyLookAndFeelRecursively (&owner);
        // Set before the size, because the header places the bar when it is resized.
        header.showSearchBar = true;
        header.setSize (400, 50);

        bar.addListener (&heard);
        bar.textChangedCallback = [this] { heard.callback.add (bar.getText()); };
    }

    // Detaches the header from lf before the members are destroyed.
    ~TextBars() override { header.setLookAndFeel (nullptr); }

    LookAndFeel lf;
    Probe owner;
    ListHeader header { "Patch" };
    // Refers into header, so it has to be declared after it.
    SearchBar& bar = header.searchBar;
    Heard heard;
};

TEST_F (TextBars, ASixteenthCharacterIsCutBackAndOnlyTheShortTextReachesTheOwner)
{
    // Fifteen characters, just at the limit. The messages of this change are delivered and
    // forgotten first, so only the sixteenth character is recorded.
    bar.setText ("abcdefghijklmno", true);
    test::pumpMessages();
    heard.listener.clear();
    heard.callback.clear();

    bar.moveCaretToEnd();
    bar.insertTextAtCaret ("p");
    test::pumpMessages();

    EXPECT_EQ (bar.getText(), "abcdefghijklmno");
    // The listener hears both steps, the 16 characters and the text cut back to 15, while the
    // callback is spared the text that is too long.
    EXPECT_EQ (heard.listener, juce::StringArray ("abcdefghijklmnop", "abcdefghijklmno"));
    EXPECT_EQ (heard.callback, juce::StringArray ("abcdefghijklmno"));
}

TEST_F (TextBars, NoLimitKeepsLongText)
{
    // A bar made on its own has no limit; the 15 characters belong to the header's search bar.
    TextBar plain;
    plain.setText (juce::String::repeatedString ("x", 500), true);
    test::pumpMessages();
    EXPECT_EQ (plain.getTotalNumChars(), 500);
    EXPECT_FALSE (plain.textIsEmpty);
}

TEST_F (TextBars, OnlyAFocusedBarHasACaret)
{
    // A caret blinks on a timer whether it shows or not.
    const auto carets = [] (juce::Component& root)
    {
        int count = 0;
        // A std::function, since the lambda has to call itself. It counts carets at any depth,
        // shown or hidden.
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
        {
            count += dynamic_cast<juce::CaretComponent*> (&c) != nullptr ? 1 : 0;
            for (auto* child : c.getChildren())
                walk (*child);
        };
        walk (root);
        return count;
    };

    bar.setText ("Bass", true);
    EXPECT_EQ (carets (bar), 0);

    // Called directly, as the bar is in no window that could give it the focus.
    bar.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_EQ (carets (bar), 1);
    bar.moveCaretToEnd();
    bar.insertTextAtCaret ("s");
    EXPECT_EQ (bar.getText(), "Basss") << "typing goes on at the caret";

    // Losing the focus has to remove the caret component, not just hide it, for the count to
    // return to 0.
    bar.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (carets (bar), 0);
}

TEST_F (TextBars, TheClearButtonBringsThePlaceholderBack)
{
    bar.setText ("Bass", true);
    test::pumpMessages();
    ASSERT_FALSE (bar.textIsEmpty);

    // Typed text is white; the hint is translucent white over the grey field.
    const auto brightestLeft = [this]
    {
        // Only the left half is looked at, which keeps the buttons at the right end out of the
        // measurement.
        const auto image = test::paintComponent (bar);
        float brightest = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth() / 2; ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
        return brightest;
    };
    EXPECT_FLOAT_EQ (brightestLeft(), 1.0f);

    heard.listener.clear();
    heard.callback.clear();
    // The click is posted, so the text changes when the messages are pumped. Both records then
    // hold exactly one entry, the empty text.
    bar.clearButton.triggerClick();
    test::pumpMessages();

    EXPECT_TRUE (bar.getText().isEmpty());
    EXPECT_TRUE (bar.textIsEmpty);
    EXPECT_EQ (heard.listener, juce::StringArray (""));
    EXPECT_EQ (heard.callback, juce::StringArray (""));
    // Below 0.8 it cannot be typed text, which reaches 1.0, and above 0.6 it tells the hint from
    // an empty field.
    const auto hint = brightestLeft();
    EXPECT_GT (hint, 0.6f);
    EXPECT_LT (hint, 0.8f);
}

TEST (TextBar, WrappedLinesStayClearOfTheCount)
{
    // What the bar draws itself (background, hint, count) without the editor's text.
    const auto background = [] (TextBar& bar)
    {
        juce::Image image (juce::Image::ARGB, bar.getWidth(), bar.getHeight(), true); // as a snapshot is
        juce::Graphics g (image);
        bar.paint (g);
        return image;
    };
    // The rows where two pictures of the bar differ.
    const auto rowsThatDiffer = [] (const juce::Image& a, const juce::Image& b)
    {
        // Holds each differing row once and from top to bottom, so its first and last entries are
        // the upper and lower edge of the difference. Both images must have the same size.
        juce::Array<int> rows;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    rows.add (y);
                    break;
                }
        return rows;
    };

    struct Case
    {
        int width, height;
        float fontScale;
    };
    for (const auto c : { Case { 450, 64, 1.0f }, Case { 450, 64, 1.3f }, Case { 300, 90, 1.0f }, Case { 600, 64, 1.5f } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " at " + juce::String (c.fontScale));
        LookAndFeel lf;
        // The scale is set before lookAndFeelApplied is called below; with no parent to walk from,
        // the test calls that hook itself.
        lf.fontScale = c.fontScale;
        TextBar bar;
        bar.lookAndFeel = &lf;
        bar.setLookAndFeel (&lf);
        bar.maxLength = 50;
        bar.lookAndFeelApplied();
        bar.setSize (c.width, c.height);
        // The text has 49 characters, one below the limit of 50, so it wraps but is not cut.
        bar.setText ("A rather long patch name that wraps twice or more", false);
        // Brings the last line into view, where the text comes closest to the count.
        bar.moveCaretToEnd();

        const auto withCount = background (bar);
        // Without a limit no count is drawn, so the difference between the two pictures is the
        // count alone. The limit is then restored, so that the count is in both pictures of the
        // next comparison and cancels out.
        bar.maxLength = 0;
        const auto countRows = rowsThatDiffer (withCount, background (bar));
        bar.maxLength = 50;
        ASSERT_FALSE (countRows.isEmpty()) << "a count is drawn";

        // The snapshot includes the text and withCount does not, so what differs is the text.
        const auto textRows = rowsThatDiffer (bar.createComponentSnapshot (bar.getLocalBounds(), true), withCount);
        ASSERT_FALSE (textRows.isEmpty()) << "text is drawn";
        EXPECT_LT (textRows.getLast(), countRows.getFirst()) << "text down to row " << textRows.getLast()
                                                              << ", the count from row " << countRows.getFirst();
        bar.setLookAndFeel (nullptr);
    }
}

TEST (ListHeader, PlacesItsSearchBarAndTitleByShowSearchBar)
{
    LookAndFeel lf;

    struct HeaderCase
    {
        bool showSearchBar;
        juce::Rectangle<int> barBounds;
    };
    // At 400 by 50 the bar takes the middle half of the width, 100 to 300, and the rows 10 to 39.
    // Without it the bounds are empty, yet the bar stays visible as a component.
    for (const auto c : { HeaderCase { true, { 100, 10, 200, 30 } }, HeaderCase { false, {} } })
    {
        SCOPED_TRACE (c.showSearchBar);
        ListHeader header ("Patch");
        header.setLookAndFeel (&lf);
        header.GUI_Base::lookAndFeel = &lf;
        header.applyLookAndFeelRecursively (&header);
        header.showSearchBar = c.showSearchBar;
        header.setSize (400, 50);

        EXPECT_TRUE (header.isOpaque());
        EXPECT_EQ (header.searchBar.getBounds(), c.barBounds);
        EXPECT_TRUE (header.searchBar.isVisible());

        // Channel 0x2b is 43, and 43 times 0.8 is 34.4, which becomes 34 or 0x22.
        const auto image = test::paintComponent (header);
        // The window background 0xff2b2b2b with its channels scaled by 0.8.
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colour (0xff222222));

        // With the bar the title stands on the left, else centred in the header.
        int leftOfBar = 0, middle = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 400; ++x)
            {
                // The background's brightness is about 0.13, so anything above 0.9 is taken for
                // the white title.
                const auto text = image.getPixelAt (x, y).getBrightness() > 0.9f;
                leftOfBar += text && x < 100 ? 1 : 0;
                // With the bar shown, the middle counts only above and below it, since bright
                // pixels in rows 10 to 39 could be the bar's own.
                middle += text && x > 160 && x < 240 && (y < 10 || y >= 40 || ! c.showSearchBar) ? 1 : 0;
            }
        EXPECT_EQ (leftOfBar > 0, c.showSearchBar);
        EXPECT_EQ (middle > 0, ! c.showSearchBar);
        header.setLookAndFeel (nullptr);
    }
}

TEST (ListHeader, WithoutTitleDrawsOnlyItsBackground)
{
    LookAndFeel lf;
    ListHeader header ("");
    header.setLookAndFeel (&lf);
    header.GUI_Base::lookAndFeel = &lf;
    header.setSize (300, 40);

    const auto image = test::paintComponent (header);
    // Every pixel is compared, so a stray title or search bar anywhere would fail.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xff222222)) << x << ", " << y;
    header.setLookAndFeel (nullptr);
}

TEST (SearchBar, ButtonsLieOverTheRightThirtyPercent)
{
    struct LayoutCase
    {
        int w, h;
        juce::Rectangle<int> clear, options;
    };
    // At a width of 200 the clear button starts at 140, which is 70 percent, and is 30 wide; the
    // options button spans 176 to 194. At width 0 both shrink to nothing, without negative sizes.
    for (const auto c : { LayoutCase { 200, 30, { 140, 6, 30, 18 }, { 176, 7, 18, 16 } },
                          LayoutCase { 0, 30, { 0, 6, 0, 18 }, { 0, 7, 0, 16 } } })
    {
        SCOPED_TRACE (c.w);
        SearchBar bar;
        bar.setSize (c.w, c.h);
        EXPECT_EQ (bar.clearButton.getBounds(), c.clear);
        EXPECT_EQ (bar.optionsButton.getBounds(), c.options);
    }
}

/** The colour of the opaque pixels an icon image shows. */
juce::Colour iconColour (const juce::Drawable* image)
{
    if (image == nullptr)
        return juce::Colours::transparentBlack;

    juce::Image canvas (juce::Image::ARGB, 40, 40, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so the drawing is
        // complete by then.
        juce::Graphics g (canvas);
        image->drawWithin (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    // Takes the first fully opaque pixel, because the softened edges of an icon would give a mixed
    // colour. An image without such a pixel gives the same result as no image.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (const auto c = canvas.getPixelAt (x, y); c.getAlpha() == 0xff)
                return c;
    return juce::Colours::transparentBlack;
}

TEST (IconButton, RecoloursItsPressedImageFromTheLookAndFeel)
{
    SearchBar bar;
    auto& button = bar.clearButton;
    EXPECT_EQ (button.getTooltip(), "Clear Text");
    EXPECT_EQ (bar.optionsButton.getTooltip(), "Search Options");
    EXPECT_EQ (button.getName(), "button");

    struct Shown
    {
        juce::Colour normal, over, down;
    };
    // Fetches the images anew on each call, since applying a look-and-feel may replace them.
    const auto shown = [&]
    {
        return Shown { iconColour (button.getNormalImage()), iconColour (button.getOverImage()),
                       iconColour (button.getDownImage()) };
    };
    const juce::Colour grey (0xffcccccc);

    auto before = shown();
    EXPECT_EQ (before.normal, juce::Colours::white);
    EXPECT_EQ (before.over, grey);
    EXPECT_EQ (before.down, juce::Colours::black);

    // Applied through the bar to its buttons.
    LookAndFeel base;
    bar.GUI_Base::lookAndFeel = &base;
    // The walk starts at the bar and reaches its buttons as children; only the pressed image
    // changes colour.
    bar.applyLookAndFeelRecursively (&bar);
    auto after = shown();
    EXPECT_EQ (after.normal, juce::Colours::white);
    EXPECT_EQ (after.over, grey);
    EXPECT_EQ (after.down, juce::Colour (0xfffe5000));

    // A later application replaces the colour applied last.
    Lumetra_PatchBrowserLookAndFeel product;
    // Set before the walk, which is when the buttons take the colour over.
    product.accentColour = juce::Colour (0xff19f1b5);
    bar.GUI_Base::lookAndFeel = &product;
    bar.applyLookAndFeelRecursively (&bar);
    // The pressed image is no longer black by now, so recolouring that only looked for black would
    // leave 0xfffe5000 in place.
    EXPECT_EQ (shown().down, juce::Colour (0xff19f1b5));
    EXPECT_EQ (shown().normal, juce::Colours::white);
}

TEST (DraggableButton, ShowsItsValueOnlyOnceTheLookAndFeelIsSet)
{
    DraggableButton button;
    button.setRange (0.0, 127.0, 1.0);
    button.setValue (60.0, juce::dontSendNotification);
    button.setSize (60, 30);

    EXPECT_EQ (button.getTextFromValue (60.0), "60");
    // Once set, this function decides alone: for 61 it returns an empty text, and the button does
    // not fall back to the number.
    button.valueToText = [] (double v) { return v == 60.0 ? juce::String ("C4") : juce::String(); };
    EXPECT_EQ (button.getTextFromValue (60.0), "C4");
    EXPECT_EQ (button.getTextFromValue (61.0), "");

    // Without a look-and-feel nothing is drawn over the black canvas.
    const auto bare = test::paintComponent (button);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (bare.getPixelAt (x, y), juce::Colours::black) << x << ", " << y;

    LookAndFeel lf;
    button.setLookAndFeel (&lf);
    button.GUI_Base::lookAndFeel = &lf;
    const auto image = test::paintComponent (button);
    EXPECT_EQ (image.getPixelAt (3, 15), juce::Colour (0xfffe5000)); // the background's outline
    // Counts the white pixels of the value "C4"; columns 0 to 9 and 50 to 59 are left out to stay
    // clear of the outline at the sides.
    int white = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 10; x < 50; ++x)
            white += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;
    EXPECT_GT (white, 0);
    button.setLookAndFeel (nullptr);
}
} // namespace
