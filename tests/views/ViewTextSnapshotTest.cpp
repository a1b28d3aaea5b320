// Names on the face as typed: the name strip and a text button, painted by their
// JUCE host, draw the same pixels as JUCE drawing the text itself through the
// surface's font. Japanese and the snowman come from system fonts (Noto CJK and
// DejaVu, installed by scripts/install-deps.sh); Latin text draws exactly as the
// embedded font alone draws it.

#include "PatchHarness.h"
#include "ViewSnapshot.h"
#include "engine/SimpleObjectController.h"
#include "guikit/FallbackTypeface.h"
#include "views/KestroPatchBrowserUI.h"
#include "views/TextButtonUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using kelvane::gui::FallbackTypeface;

constexpr int viewWidth = 250, viewHeight = 40;
const auto foreground = juce::Colours::white;

/** One view of a name on a 250 x 40 canvas, white on black, in the face's font. */
struct NameView
{
    virtual ~NameView() = default;
    virtual KestroGraphicsJUCEInterface& host() = 0;
    /** The texts the view draws and where (view coordinates), after a paint. */
    virtual std::vector<std::pair<juce::String, CPoint>> drawnLines() = 0;
    virtual void setText (const std::string& text) = 0;
};

struct StripView final : NameView
{
    explicit StripView (const std::string& text)
    {
        for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>> {
                 { "size_width", std::to_string (viewWidth) }, { "size_height", std::to_string (viewHeight) },
                 { "text", text }, { "colour_fore", "ffffff" }, { "colour_back", "000000" }, { "draw_frame", "0" },
                 { "font_name", "BarlowSemiCondensed-Regular.ttf" }, { "font_size", "20" },
                 { "text_x_padding", "8" }, { "text_y_padding", "10" } })
            model.setAttribute (key, value);
        view = std::make_unique<KestroPatchBrowserUI> (&model);
        view->init();
    }

    KestroGraphicsJUCEInterface& host() override { return *view->juceHost(); }

    std::vector<std::pair<juce::String, CPoint>> drawnLines() override
    {
        return { { juce::String::fromUTF8 (view->shownText.c_str()), CPoint { 8.0, 10.0 } } };
    }

    void setText (const std::string& text) override
    {
        model.setAttribute ("text", text);
        view->refreshAttributes();
    }

    test::ViewModel model;
    std::unique_ptr<KestroPatchBrowserUI> view;
};

struct ButtonView final : NameView
{
    explicit ButtonView (const std::string& text)
    {
        controller = test::loadPatch ({ "+ name=\"textbuttonui\", size_width=\"" + std::to_string (viewWidth)
                                        + "\", size_height=\"" + std::to_string (viewHeight) + "\", text=\"" + text
                                        + "\", font_name=\"BarlowSemiCondensed-Regular.ttf\", font_size=\"20\", "
                                          "font_colour=\"ffffff\", colour_back=\"000000\", draw_frame=\"0\"," });
        auto* object = controller->getObjects().at (0);
        object->getUI();
        view = dynamic_cast<TextButtonUI*> (object->getView());
        view->init();
    }

    KestroGraphicsJUCEInterface& host() override { return *view->juceHost(); }

    std::vector<std::pair<juce::String, CPoint>> drawnLines() override
    {
        std::vector<std::pair<juce::String, CPoint>> lines;
        for (size_t i = 0; i < view->lines.size(); ++i)
            lines.push_back ({ juce::String::fromUTF8 (view->lines[i].c_str()), view->positions[i] });
        return lines;
    }

    void setText (const std::string& text) override
    {
        view->model->setAttribute ("text", text);
        view->refreshAttributes();
    }

    std::unique_ptr<SimpleObjectController> controller;
    TextButtonUI* view = nullptr;
};

struct NameCase
{
    const char* name;
    bool strip; // else the text button
    const char* text;
    const char* shown;
    bool latin; // drawn by the embedded font alone
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

class NameSnapshot : public ::testing::TestWithParam<NameCase>
{
protected:
    std::unique_ptr<NameView> makeView (const std::string& text) const
    {
        if (GetParam().strip)
            return std::make_unique<StripView> (text);
        return std::make_unique<ButtonView> (text);
    }
};

/** The pixels that differ between two images of one size. */
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

TEST_P (NameSnapshot, DrawsTheGlyphsOfTheNameAsTyped)
{
    const auto& c = GetParam();
    auto view = makeView (c.text);
    test::ViewSnapshot snapshot (view->host(), viewWidth, viewHeight);
    const auto drawn = snapshot.take();
    test::ViewSnapshot::save (drawn, std::string ("name-") + c.name);

    const auto lines = view->drawnLines();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].first, juce::String::fromUTF8 (c.shown));

    // The surface's font falls back to system fonts, and has one for every character shown.
    auto& surface = view->host().surface;
    ASSERT_TRUE (surface.isFontInitialised());
    auto* typeface = dynamic_cast<FallbackTypeface*> (surface.getJuceFont().getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);
    const auto embedded = typeface->typefaceFor ('A');
    ASSERT_NE (embedded, nullptr);
    for (auto character : lines[0].first)
    {
        const auto drawer = typeface->typefaceFor (character);
        ASSERT_NE (drawer, nullptr) << "no font here has U+" << juce::String::toHexString ((int) character);
        EXPECT_EQ (drawer == embedded, c.latin) << "U+" << juce::String::toHexString ((int) character);
    }

    // The same view without its text, and JUCE drawing the text into it: in the
    // surface's font, or for Latin text in the embedded font alone, as before.
    const auto font = c.latin ? juce::Font (embedded).withPointHeight ((float) surface.getJuceFont().getHeightInPoints())
                              : surface.getJuceFont();
    view->setText ("");
    auto expected = snapshot.take();
    {
        juce::Graphics g (expected);
        g.setColour (foreground);
        g.setFont (font);
        const auto fontHeight = font.getHeight();
        for (const auto& [text, at] : lines)
            g.drawText (text, (int) at.x, (int) ((float) viewHeight - fontHeight - (float) at.y), viewWidth,
                        (int) fontHeight, juce::Justification (33), false);
    }
    test::ViewSnapshot::save (expected, std::string ("name-") + c.name + "-expected");

    EXPECT_EQ (differingPixels (drawn, expected), 0);
    // And the text left ink: glyphs, not nothing.
    EXPECT_GT (differingPixels (drawn, snapshot.take()), 40);
}

INSTANTIATE_TEST_SUITE_P (Table, NameSnapshot, ::testing::Values (
    NameCase { "StripJapaneseAndSnowman", true, "presets/\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83.xml",
               "\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83", false },
    NameCase { "StripLatin", true, "Snow", "SNOW", true },
    NameCase { "ButtonJapaneseAndSnowman", false, "\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83",
               "\xe6\x97\xa5\xe6\x9c\xac\xe2\x98\x83", false },
    NameCase { "ButtonLatin", false, "Snow", "SNOW", true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
