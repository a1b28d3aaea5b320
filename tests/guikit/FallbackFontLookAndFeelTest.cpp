// JUCE's own windows (its file chooser behind the platform services) draw names
// in any script the installed fonts cover while DefaultFallbackFonts lives:
// Japanese from Noto CJK (installed by scripts/install-deps.sh), and Latin text
// exactly as JUCE's plain default look-and-feel draws it. The suite runs under
// xvfb-run: the chooser is a real window.
#include "GuikitTestSupport.h"
#include "guikit/FallbackFontLookAndFeel.h"
#include "guikit/FallbackTypeface.h"
#include "guikit/LinuxPlatformServices.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using kelvane::gui::DefaultFallbackFonts;
using kelvane::gui::FallbackTypeface;
using kelvane::gui::LinuxPlatformServices;

namespace
{
const auto japanese = juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac");
const auto snowBank = juce::String::fromUTF8 ("Snow Bank \xe2\x98\x83");
// Two private-use characters of the last plane: no font here has them, so they
// draw as the font's box for a missing glyph, as Japanese did before.
const auto unknown = juce::String::charToString (0x10fffd) + juce::String::charToString (0x10fffc);

TEST (DefaultFallbackFonts, FontsFoundByNameFallBackWhileItLives)
{
    auto& jucesOwn = juce::LookAndFeel::getDefaultLookAndFeel();
    {
        juce::SharedResourcePointer<DefaultFallbackFonts> fonts;
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &fonts->lookAndFeel);

        for (const auto& font : { juce::Font (15.0f), juce::Font (17.0f, juce::Font::bold) })
        {
            SCOPED_TRACE (font.toString());
            auto* typeface = dynamic_cast<FallbackTypeface*> (font.getTypefacePtr().get());
            ASSERT_NE (typeface, nullptr);
            const auto latin = typeface->typefaceFor ('S');
            ASSERT_NE (latin, nullptr);
            EXPECT_EQ (latin->getName(), typeface->getName()) << "Latin stays with the system font asked for";
            for (auto character : japanese)
            {
                const auto drawer = typeface->typefaceFor (character);
                ASSERT_NE (drawer, nullptr);
                EXPECT_NE (drawer->getName(), typeface->getName());
            }
        }
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &jucesOwn) << "JUCE's own back when the last holder went";
    EXPECT_EQ (dynamic_cast<FallbackTypeface*> (juce::Font (15.0f).getTypefacePtr().get()), nullptr);
}

template <typename Type>
Type* firstDescendantOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<Type*> (child))
            return found;
        if (auto* found = firstDescendantOf<Type> (*child))
            return found;
    }
    return nullptr;
}

/** A picture of the chooser and where it shows the title, the file name field and the list. */
struct ChooserPicture
{
    juce::Image image;
    juce::Rectangle<int> title, field, list;
};

/** Opens the platform's file chooser on a collection file named after the
    collection, waits for its list, takes its picture and cancels it. */
class ChooserWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }

    ChooserPicture picture (const juce::String& collection)
    {
        // A folder of its own for each, its name of one length, so that the path field matches in length.
        const auto folder = home.getChildFile ("folder" + juce::String (++folders));
        folder.deleteRecursively();
        folder.createDirectory();
        const auto file = folder.getChildFile (collection + ".lmfmCol");
        file.replaceWithText ("collection");
        file.setLastModificationTime (juce::Time (2026, 0, 1, 12, 0)); // the list shows it

        LinuxPlatformServices services;
        bool answered = false;
        services.chooseFileAsync ("Export your collection: " + collection, file, "*.lmfmCol", false,
                                  [&answered] (juce::File) { answered = true; });

        ChooserPicture shot;
        auto* modal = juce::ModalComponentManager::getInstance();
        juce::FileChooserDialogBox* box = nullptr;
        juce::FileListComponent* list = nullptr;
        const bool shown = test::pumpUntil ([&] {
            box = modal->getNumModalComponents() > 0 ? dynamic_cast<juce::FileChooserDialogBox*> (modal->getModalComponent (0))
                                                     : nullptr;
            list = box != nullptr ? firstDescendantOf<juce::FileListComponent> (*box) : nullptr;
            return list != nullptr && box->isShowing() && ! list->directoryContentsList.isStillLoading()
                   && list->directoryContentsList.getNumFiles() == 1 && list->getComponentForRowNumber (0) != nullptr;
        });
        EXPECT_TRUE (shown) << "no chooser with its file listed";
        if (! shown)
            return shot;

        box->setSize (700, 500);
        auto* field = firstDescendantOf<juce::TextEditor> (*box);
        auto* browser = firstDescendantOf<juce::FileBrowserComponent> (*box);
        EXPECT_NE (field, nullptr);
        EXPECT_NE (browser, nullptr);
        if (field == nullptr || browser == nullptr)
            return shot;
        EXPECT_EQ (field->getText(), collection + ".lmfmCol");
        field->setCaretVisible (false); // it blinks

        test::pumpMessages();
        shot.image = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        shot.title = { 0, 0, box->getWidth(), box->getLocalArea (browser, browser->getLocalBounds()).getY() };
        shot.field = box->getLocalArea (field, field->getLocalBounds());
        shot.list = box->getLocalArea (list, list->getLocalBounds());

        box->exitModalState (0);
        EXPECT_TRUE (test::pumpUntil ([&] { return answered; }));
        return shot;
    }

    static int differingPixels (const ChooserPicture& a, const ChooserPicture& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.image.getPixelAt (x, y) != b.image.getPixelAt (x, y))
                    ++count;
        return count;
    }

    juce::File home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("choosers");
    int folders = 0;
};

TEST_F (ChooserWindow, TitleFieldAndListDrawJapaneseNames)
{
    const juce::SharedResourcePointer<DefaultFallbackFonts> fonts;
    const auto named = picture (snowBank + japanese);
    const auto boxes = picture (snowBank + unknown);
    ASSERT_TRUE (named.image.isValid() && boxes.image.isValid());
    test::saveSnapshot (named.image, "chooser-japanese");
    test::saveSnapshot (boxes.image, "chooser-missing-glyphs");

    // Where the names stand, the Japanese glyphs are not the boxes of missing ones.
    struct Area
    {
        const char* what;
        juce::Rectangle<int> area;
    };
    for (const auto& a : { Area { "title", named.title }, Area { "file name field", named.field }, Area { "list", named.list } })
    {
        SCOPED_TRACE (a.what);
        ASSERT_FALSE (a.area.isEmpty());
        EXPECT_GT (differingPixels (named, boxes, a.area), 20);
    }
}

TEST_F (ChooserWindow, LatinNamesDrawAsJuceAloneDrawsThem)
{
    const auto plain = picture ("Snow Bank");
    ChooserPicture withFallback;
    {
        const juce::SharedResourcePointer<DefaultFallbackFonts> fonts;
        withFallback = picture ("Snow Bank");
    }
    ASSERT_TRUE (plain.image.isValid() && withFallback.image.isValid());
    ASSERT_EQ (plain.image.getBounds(), withFallback.image.getBounds());
    // (The path field names each picture's own folder.)
    for (const auto& area : { plain.title, plain.field, plain.list })
    {
        ASSERT_FALSE (area.isEmpty());
        EXPECT_EQ (differingPixels (plain, withFallback, area), 0) << area.toString();
    }
}
} // namespace
