/*
 * Opens a plug-in editor on a small test patch and checks what it shows and how it reacts:
 * placement of views, scaling, saved size, settings variables, patch stepping, browser visibility
 * and the links to the running application. A processor is built first, and the editor is made
 * from it and must go before it. Settings or files that the editor reads at its start are
 * therefore written between those two steps or earlier. Actions go in through the controller, the
 * editor or single patch objects, and the message queue is pumped where the effect arrives later.
 */
#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "app/LumetraPluginStandalone.h"
#include "guikit/FallbackFontLookAndFeel.h"
#include "guikit/JuceXErrorScope.h"
#include "objects/control/SimpleTextControls.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/OptionMenuUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// The settings home is the first member, so it is destroyed last and outlives both the processor
// and the editor. Tests that must change settings before the editor reads them fill processor and
// editor by hand and do not call open().
struct Face : ::testing::Test
{
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::unique_ptr<KestroTestAudioProcessorEditor> editor;

    // The editor is built on a reference to the processor, so the processor has to exist first.
    // ASSERT_NE returns from the enclosing function, which is why open() returns void.
    void open (std::vector<std::string> lines = test::facePatch())
    {
        processor = test::makeEditorProcessor (std::move (lines));
        editor = test::makeEditor (*processor);
        ASSERT_NE (editor, nullptr);
    }

    // GoogleTest runs this before the members are destroyed, and the editor goes first because it
    // was made from the processor. Resetting a pointer that a test has already emptied does
    // nothing.
    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    // Indices follow the order of the lines in test::facePatch(). The tests below rely on 0 as the
    // container, 4 as the settings button, 5 as an option menu, 6 as the scope, and 7 and 8 as the
    // canvas height and width objects. An index past the end throws from at().
    SimpleObject& object (size_t i) { return *processor->getController().getObjects().at (i); }
    SimpleObject& knobInContainer() { return *object (0).getChildren().at (0); }
    // Gives null both for an object without a view and for a view whose host is of another class,
    // so callers that dereference the result must know that the object has a host.
    KestroGraphicsJUCEInterface* hostOf (SimpleObject& o)
    {
        return o.getView() != nullptr ? dynamic_cast<KestroGraphicsJUCEInterface*> (o.getView()->getHost()) : nullptr;
    }
};

TEST_F (Face, ViewsOnlyForObjectsWhoseUiIsNotZero)
{
    open();
    struct Case { const char* what; size_t index; bool hasView; };
    for (const auto& c : { Case { "ui 1 (container)", 0, true }, Case { "ui 2", 1, true }, Case { "ui 0", 2, false },
                           Case { "no ui", 3, false } })
    {
        SCOPED_TRACE (c.what);
        // The re-layout asks every object for its view host, so a skipped object may
        // have one; it is never placed on the face.
        auto* host = hostOf (object (c.index));
        auto* parent = host != nullptr ? host->getParentComponent() : nullptr;
        // A missing host leaves parent null, which compares unequal to the overlay, so "no host"
        // and "host that was never placed" both count as having no view on the face.
        EXPECT_EQ (parent == &editor->getOverlay(), c.hasView);
    }

    // Children live in their container's host.
    EXPECT_EQ (hostOf (knobInContainer())->getParentComponent(), hostOf (object (0)));
}

// The patch counts ui_y upwards from the parent's bottom edge while JUCE counts down from the top,
// so the expected top is parent height - ui_y - own height. The bounds are in canvas units,
// because the scale sits in the overlay's transform and not in the children.
TEST_F (Face, PlacementMeasuresUiYFromTheParentsBottom)
{
    open();
    // Container: 1800 - 200 - 600; knob inside: 600 - 40 - 100.
    EXPECT_EQ (hostOf (object (0))->getBounds(), juce::Rectangle<int> (100, 1000, 800, 600));
    EXPECT_EQ (hostOf (knobInContainer())->getBounds(), juce::Rectangle<int> (50, 460, 100, 100));
    // A height of 100 and a top of 700 on the 1800 high canvas mean a ui_y of 1000: 1800 - 1000 -
    // 100 = 700.
    EXPECT_EQ (hostOf (object (1))->getBounds(), juce::Rectangle<int> (2200, 700, 100, 100));
}

TEST_F (Face, HostParametersAreBoundByNameOnly)
{
    open();
    auto* bound = hostOf (knobInContainer());
    ASSERT_EQ (bound->hostParameters.size(), 1u);
    // The lists parameters and hostParameters run in parallel: entry 0 of one is the framework
    // side of entry 0 of the other, and they are joined by the shared name "gain".
    EXPECT_EQ (bound->parameters.at (0)->getName(), "gain");
    EXPECT_EQ (bound->hostParameters.at (0), processor->getValueTreeState().getParameter ("gain"));
    EXPECT_EQ (bound->undoManager, &processor->getUndoManager());

    // "hidden" is a framework parameter without a host parameter.
    auto* unbound = hostOf (object (1));
    // The object does own one framework parameter, yet both lists of its host stay empty, so
    // parameters holds matched pairs and not everything the object declares.
    EXPECT_EQ (object (1).getParameters().size(), 1u);
    EXPECT_TRUE (unbound->hostParameters.empty());
    EXPECT_TRUE (unbound->parameters.empty());
}

TEST_F (Face, SettingsButtonOpensOnReleaseOnly)
{
    open();
    auto* adapter = editor->getSettingsButtonAdapter();
    ASSERT_NE (adapter, nullptr);
    EXPECT_EQ (adapter->model, &object (4));
    // An empty std::function converts to false. With no handler for the press, the button can act
    // on the release alone.
    EXPECT_FALSE ((bool) adapter->onMouseDown);
    EXPECT_TRUE ((bool) adapter->onMouseUp);
}

TEST_F (Face, TheNameStripsTrianglesOverAnEmptyLibraryChangeNothing)
{
    open();
    auto* link = processor->getController().getEditor();
    ASSERT_EQ (link, editor.get());
    ASSERT_NE (editor->getOverlay().getBrowser(), nullptr);
    // The visibility is read here and compared later, so the test holds whichever state the
    // browser starts in.
    const auto shown = editor->getOverlay().getBrowser()->isVisible();
    const auto current = processor->getPatchManager()->currentPatchPath;

    // An empty patch list has nothing to step to: nothing opens, nothing loads.
    link->selectPreviousPatch();
    link->selectNextPatch();
    // Work that the two calls might have posted gets its chance to run before the test concludes
    // that nothing happened.
    test::pumpMessages();
    EXPECT_EQ (editor->getOverlay().getBrowser()->isVisible(), shown);
    EXPECT_EQ (processor->getPatchManager()->currentPatchPath, current);
}

TEST_F (Face, TheNameStripsTrianglesStepThroughTheFactoryPresetsAndWrap)
{
    // Two factory presets where the store looks for them.
    const auto factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory");
    // The preset files have to be on disk before open(), because the browser's list is examined
    // right after it with no rescan in between.
    ASSERT_TRUE (factory.createDirectory());
    for (const auto* name : { "Aria", "Bolt" })
    {
        juce::XmlElement patch ("patch");
        auto* meta = patch.createNewChildElement ("metadata");
        for (const auto& [key, value] : { std::pair<const char*, const char*> { "name", name }, { "author", "Ann" },
                                          { "collection", "Pads" }, { "notes", "" }, { "category", "Pad" },
                                          { "types", "Warm" }, { "timbres", "Soft" }, { "favourite", "0" },
                                          { "instrument", "Lumetra FM" } })
            meta->setAttribute (key, value);
        patch.createNewChildElement ("parameter_data")->setAttribute ("data", "AAAA");
        ASSERT_TRUE (patch.writeTo (factory.getChildFile (juce::String (name) + ".xml")));
    }

    open();
    auto* link = processor->getController().getEditor();
    ASSERT_EQ (link, editor.get());
    auto* browser = editor->getOverlay().getBrowser();
    ASSERT_NE (browser, nullptr);
    const auto& list = browser->patchLibrary.patchList;
    // Exactly two rows are needed for the steps below, where moving on from row 1 or back from row
    // 0 must wrap.
    ASSERT_EQ (list.itemTree.getNumChildren(), 2);

    // One press of a triangle, with the row that must be selected and the preset that must be
    // loaded afterwards. The steps build on each other: none to 0, 0 to 1, 1 wraps to 0, then
    // backwards 0 wraps to 1, and 1 to 0. Reordering them changes the expected rows.
    struct Step
    {
        bool next;
        int row;
        const char* preset;
    };
    // From no selection "next" takes the first row; both ends wrap.
    const Step steps[] { { true, 0, "Aria" }, { true, 1, "Bolt" }, { true, 0, "Aria" },
                         { false, 1, "Bolt" }, { false, 0, "Aria" } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.next ? "next to " : "previous to ") + step.preset);
        if (step.next)
            link->selectNextPatch();
        else
            link->selectPreviousPatch();
        // The selected row and the loaded path are read after the queue has run, and both must
        // agree with the step.
        test::pumpMessages();
        EXPECT_TRUE (list.isRowSelected (step.row));
        EXPECT_EQ (processor->getPatchManager()->currentPatchPath,
                   factory.getChildFile (juce::String (step.preset) + ".xml").getFullPathName());
    }
}

TEST_F (Face, NoSettingsButtonNoAdapter)
{
    auto lines = test::facePatch();
    // The line is replaced and not removed, so an object with a view still stands in its place.
    // What is gone is the SettingsButtonDark text, and the adapter must then stay null instead of
    // settling on another button.
    for (auto& line : lines)
        if (line.find ("SettingsButtonDark") != std::string::npos)
            line = "+ image=\"Other.png\", name=\"buttonui\", ui=\"1\",";
    open (lines);
    EXPECT_EQ (editor->getSettingsButtonAdapter(), nullptr);
}

TEST_F (Face, JucesOwnWindowsTakeMissingCharactersFromOtherFontsWhileAnEditorLives)
{
    open();
    // Keeps a reference to the installed object itself, so that the later check compares
    // addresses: after the first editor closes, the very same look and feel must still be the
    // default, not a new one of the same class.
    const auto& installed = juce::LookAndFeel::getDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<const kelvane::gui::FallbackFontLookAndFeel*> (&installed), nullptr);

    // A second editor shares it; the last one to go puts JUCE's own back.
    auto secondProcessor = test::makeEditorProcessor (test::facePatch());
    // The second editor needs a processor of its own, and both exist before the first editor goes,
    // so the number of living editors does not drop to zero in between.
    auto second = test::makeEditor (*secondProcessor);
    editor.reset();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &installed);
    second.reset();
    secondProcessor.reset();
    EXPECT_EQ (dynamic_cast<const kelvane::gui::FallbackFontLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()),
               nullptr);
}

//==============================================================================
struct ScaleCase
{
    // The canvas is 2700 x 1800, and each size in the table keeps its 3:2 shape, so width and
    // height give the same scale: 1350 / 2700 = 900 / 1800 = 0.5.
    int width, height;
    float scale;
    // In editor pixels, not canvas units, because the scope's host is a child of the editor and
    // the overlay's transform does not reach it.
    juce::Rectangle<int> scope;
    int itemHeight;
};

class Scaling : public Face, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P (Scaling, OneTransformAndTheScopeRectangle)
{
    open();
    const auto& c = GetParam();
    editor->setSize (c.width, c.height);

    EXPECT_FLOAT_EQ (editor->getScale(), c.scale);
    EXPECT_TRUE (editor->getOverlay().getTransform() == juce::AffineTransform::scale (c.scale));
    // The browser's factor is based on a width of 2400 and not 2700, which makes it 1.125 times
    // the editor's scale: 0.5 becomes 0.5625. The alert manager has to carry the same factor.
    EXPECT_FLOAT_EQ (editor->getOverlay().getBrowser()->transform.mat11, c.scale * 2700.0f / 2400.0f);
    EXPECT_FLOAT_EQ (editor->getOverlay().getBrowser()->getAlertManager().scale, c.scale * 2700.0f / 2400.0f);
    EXPECT_EQ (editor->getScopeBounds(), c.scope);
    EXPECT_EQ (editor->getReflectionComponent().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));

    // Option menus on the face and inside containers.
    for (auto* o : { &object (5), object (0).getChildren().at (1) })
    {
        // The cast proves that the object's view really is an option menu. ASSERT_NE then guards
        // the access to itemHeight.
        auto* menu = dynamic_cast<OptionMenuUI*> (o->getView());
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (menu->itemHeight, c.itemHeight);
    }

    auto& scope = object (6);
    // The rectangle is also written back into the patch object as text. std::to_string gives a
    // float six decimals and an int none, so the first case stores "0.500000" beside "325" and
    // "100".
    EXPECT_EQ (scope.getAttribute ("scale_factor"), std::to_string (c.scale));
    EXPECT_EQ (scope.getAttribute ("ui_x"), std::to_string (c.scope.getX()));
    EXPECT_EQ (scope.getAttribute ("ui_y"), std::to_string (c.scope.getY()));
    EXPECT_EQ (scope.getView()->getHost()->getWidth(), c.scope.getWidth());
    EXPECT_EQ (scope.getView()->getHost()->getParentComponent(), editor.get());
}

INSTANTIATE_TEST_SUITE_P (Table, Scaling, ::testing::Values (
    ScaleCase { 1350, 900, 0.5f, { 325, 100, 700, 700 }, 24 },
    ScaleCase { 1500, 1000, 1000.0f / 1800.0f, { 361, 111, 778, 778 }, 27 }),
    (test::NamedBy<&ScaleCase::width, &ScaleCase::height>()));

// A plain TEST_F may use this parameterised fixture as long as it does not call GetParam(), which
// has no value here. The literals pin the exact text that the table test builds with
// std::to_string.
TEST_F (Scaling, ScaleFactorTextHasSixDecimals)
{
    open();
    editor->setSize (1350, 900);
    EXPECT_EQ (object (6).getAttribute ("scale_factor"), "0.500000");
    EXPECT_EQ (object (6).getAttribute ("ui_x"), "325");
    EXPECT_EQ (object (6).getAttribute ("ui_y"), "100");
}

//==============================================================================
struct SavedSizeCase
{
    const char* stored; // null: no entry
    // The scale expected after opening, which is 0.4 wherever the stored text is not accepted.
    float scale;
};

class SavedSize : public Face, public ::testing::WithParamInterface<SavedSizeCase> {};

TEST_P (SavedSize, StartsAtTheSavedScale)
{
    const auto& c = GetParam();
    processor = test::makeEditorProcessor (test::facePatch());
    // The entry must be in the settings file before makeEditor(), since the starting size comes
    // from it.
    if (c.stored != nullptr)
        processor->getSettingsFile().setValue ("plugin-size", c.stored);

    editor = test::makeEditor (*processor);
    // Width and height are the scaled canvas cut to whole pixels: 0.4 gives 1080 x 720 and 0.75
    // gives 2025 x 1350.
    EXPECT_EQ (editor->getHeight(), (int) (1800.0f * c.scale));
    EXPECT_EQ (editor->getWidth(), (int) (2700.0f * c.scale));
    // The tolerance allows for a scale that is worked out again from whole pixels and so may
    // differ slightly from the stored one.
    EXPECT_NEAR (editor->getScale(), c.scale, 1.0e-3f);
}

// The lower limit is exclusive: "0.1" falls back to 0.4 while "0.11" is taken. The latter opens at
// 297 x 198, below the 540 x 360 minimum of the constrainer, so the minimum does not override a
// saved size. Text that is no number ends up like a missing entry.
INSTANTIATE_TEST_SUITE_P (Table, SavedSize, ::testing::Values (
    SavedSizeCase { nullptr, 0.4f }, SavedSizeCase { "0.1", 0.4f }, SavedSizeCase { "0.11", 0.11f },
    SavedSizeCase { "nonsense", 0.4f }, SavedSizeCase { "0.75", 0.75f }),
    (test::NamedBy<&SavedSizeCase::stored>()));

TEST_F (Face, ClosedAt1200ReopensAtTwoThirds)
{
    open();
    editor->setSize (1800, 1200);
    // Closing the editor has to leave its scale in the settings, here 1200 / 1800. The processor
    // stays alive, so the next editor reads the same settings file.
    editor.reset();
    EXPECT_NEAR (processor->getSettingsFile().getDoubleValue ("plugin-size"), 2.0 / 3.0, 1.0e-6);

    editor = test::makeEditor (*processor);
    EXPECT_FLOAT_EQ (editor->getScale(), 0.6666667f);
    // Exactly 1200 shows that storing the scale as text and cutting the product to whole pixels
    // does not cost a pixel on reopening.
    EXPECT_EQ (editor->getHeight(), 1200);
}

TEST_F (Face, LimitsAndAspectOfTheCanvas)
{
    open();
    auto* constrainer = editor->getConstrainer();
    // Both minimums are a fifth of the canvas, 2700 / 5 = 540 and 1800 / 5 = 360, so the smallest
    // editor keeps the 1.5 aspect ratio.
    EXPECT_EQ (constrainer->getMinimumWidth(), 540);
    EXPECT_EQ (constrainer->getMinimumHeight(), 360);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.5);
    EXPECT_TRUE (editor->isResizable());

    // The maximum keeps the editor inside 97 % of the primary display's user area.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    {
        // The product is cut to whole pixels: a user area 1920 wide allows 1862 (1862.4). Without
        // a primary display the pointer is null and the maximum is not checked.
        EXPECT_EQ (constrainer->getMaximumWidth(), (int) (0.97 * display->userArea.getWidth()));
        EXPECT_EQ (constrainer->getMaximumHeight(), (int) (0.97 * display->userArea.getHeight()));
    }

    // The controller's link to the editor must be cleared when the editor goes, or later patch
    // calls would reach a destroyed object.
    editor.reset();
    EXPECT_EQ (processor->getController().getEditor(), nullptr);
}

TEST_F (Face, CanvasColourPaintsTheOverlay)
{
    open();
    EXPECT_EQ (editor->getOverlay().backgroundColour, juce::Colour (0xff203040));
}

TEST_F (Face, HeaderWithoutUsableCanvasFallsBackToTheControllerDefaults)
{
    // Each property is unusable in its own way: a colour that is not hexadecimal, a height that is
    // not a number and a width of zero. All three must give way to the defaults, 700 x 600 with an
    // opaque light blue.
    open (test::facePatchWithHeader ("! canvas_colour=\"zz\", canvas_ui_height=\"x\", canvas_ui_width=\"0\","));
    EXPECT_EQ (editor->getOverlay().getWidth(), 700);
    EXPECT_EQ (editor->getOverlay().getHeight(), 600);
    EXPECT_EQ (editor->getOverlay().backgroundColour, juce::Colour (0xff99ccff));
    EXPECT_EQ (editor->getHeight(), 240); // 600 x 0.4
    EXPECT_FLOAT_EQ (editor->getScale(), 0.4f);
}

//==============================================================================
TEST_F (Face, StoredVariablesArePushedMissingOnesWritten)
{
    // Built by hand because the variables have to be in the settings file before the editor starts
    // and pushes them into the patch.
    processor = test::makeEditorProcessor (test::facePatch());
    auto& file = processor->getSettingsFile();
    file.setValue ("alpha", "stored");
    // Makes sure that "beta" is absent, so the second path runs: the patch's own value "two" is
    // written to the file and not the other way round.
    file.removeValue ("beta");

    editor = test::makeEditor (*processor);
    auto& controller = processor->getController();
    EXPECT_EQ (controller.findVariable ("alpha").value_or (""), "stored");
    // getvariable "alpha" heard it and set "gamma" through setvariable.
    EXPECT_EQ (controller.findVariable ("gamma").value_or (""), "stored");
    EXPECT_EQ (file.getValue ("beta"), "two");
    EXPECT_EQ (controller.findVariable ("beta").value_or (""), "two");
}

//==============================================================================
TEST_F (Face, CanvasObjectsResizeTheEditorKeepingItsScale)
{
    open();
    // Half scale, which the two canvas changes below must keep while the editor's size and aspect
    // ratio follow the canvas.
    editor->setSize (1350, 900);
    const float h = 1200.0f, w = 1800.0f;

    // A canvas height of 1200 at scale 0.5 makes the editor 600 high, and the untouched width
    // turns the ratio into 2700 / 1200 = 2.25.
    object (7).floatvalue (0, &h);
    EXPECT_EQ (editor->getWidth(), 1350);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 2.25);
    EXPECT_FLOAT_EQ (editor->getScale(), 0.5f);
    EXPECT_EQ (editor->getOverlay().getHeight(), 1200);

    // Starts from the canvas the height change left behind, 2700 x 1200. A width of 1800 gives 900
    // pixels and 1800 / 1200 = 1.5.
    object (8).floatvalue (0, &w);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 600);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 1.5);
    EXPECT_EQ (editor->getOverlay().getWidth(), 1800);
}

TEST_F (Face, CanvasObjectsSentFromAnotherThreadWaitForTheMessageThread)
{
    open();
    editor->setSize (1350, 900);
    const float h = 1200.0f;

    // After join() the call has returned, yet neither the editor nor the header may have changed.
    // The thread's own copy of h is gone by the time the queue is pumped, so floatvalue must have
    // taken the value during the call and not kept the pointer.
    std::thread sender ([this, h] { object (7).floatvalue (0, &h); });
    sender.join();
    EXPECT_EQ (editor->getHeight(), 900);
    EXPECT_EQ (processor->getController().getHeaderProperty ("canvas_ui_height"), "1800");

    test::pumpMessages();
    EXPECT_EQ (editor->getHeight(), 600);
    // The new height is stored as float text with six decimals, whereas the earlier "1800" is the
    // text as the patch header gave it.
    EXPECT_EQ (processor->getController().getHeaderProperty ("canvas_ui_height"), "1200.000000");
}

//==============================================================================
TEST_F (Face, ScopeFollowsTheBrowsersVisibility)
{
    open();
    auto* scopeHost = object (6).getView()->getHost();
    EXPECT_TRUE (scopeHost->isVisible()); // "isBrowserVisible" absent: browser hidden

    editor->openPatchBrowser();
    EXPECT_TRUE (editor->getOverlay().getBrowser()->isVisible());
    EXPECT_FALSE (scopeHost->isVisible());
    EXPECT_TRUE ((bool) processor->getBrowserProperties().getProperty ("isBrowserVisible"));

    // JUCE's triggerClick() posts the click instead of running it at once, so the queue has to be
    // pumped before the result can be seen.
    editor->getOverlay().getBrowser()->bottomBar.closeButton.triggerClick();
    test::pumpMessages();
    EXPECT_FALSE (editor->getOverlay().getBrowser()->isVisible());
    EXPECT_TRUE (scopeHost->isVisible());
    EXPECT_FALSE ((bool) processor->getBrowserProperties().getProperty ("isBrowserVisible"));
}

TEST_F (Face, ThePatchOpensClosesAndClearsTheBrowserThroughTheLink)
{
    open();
    auto& controller = processor->getController();
    auto& browser = *editor->getOverlay().getBrowser();
    // Reads the property afresh at each call, so the checks below see the current state and not
    // one captured at the start.
    const auto stored = [this] { return (bool) processor->getBrowserProperties().getProperty ("isBrowserVisible"); };

    controller.openPatchBrowser();
    EXPECT_TRUE (browser.isVisible());
    EXPECT_TRUE (stored());
    controller.openPatchBrowser(); // a shown browser hides
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (stored());
    // The browser is hidden at this point, so it is shown once more to give closePatchBrowser()
    // something to close.
    controller.openPatchBrowser();
    controller.closePatchBrowser();
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE (stored());

    // "batchstart" empties the information panel.
    browser.metadataDisplay.setDisplay (juce::ValueTree ("Patch").setProperty ("name", "Aria", nullptr));
    // The return value is the new object's index among the top-level objects. A negative one means
    // failure, so it is checked before the cast to size_t would turn it into a huge index.
    const int at = controller.createObject (nullptr, " name=\"batchstart\",", true);
    ASSERT_GE (at, 0);
    const float one = 1.0f;
    controller.getObjects().at ((size_t) at)->floatvalue (0, &one);
    EXPECT_EQ (browser.metadataDisplay.nameLabel.getText(), "");
}

TEST_F (Face, ScopeStartsHiddenUnderAVisibleBrowser)
{
    processor = test::makeEditorProcessor (test::facePatch());
    // Set before the editor is made, so the scope's first visibility already has to follow the
    // stored state without any later change to trigger it.
    processor->getBrowserProperties().setProperty ("isBrowserVisible", true, nullptr);
    editor = test::makeEditor (*processor);
    EXPECT_TRUE (editor->getOverlay().getBrowser()->isVisible());
    EXPECT_FALSE (object (6).getView()->getHost()->isVisible());
}

TEST_F (Face, AlertsMoveOntoTheEditorAndReflectionLetsClicksThrough)
{
    open();
    EXPECT_EQ (editor->getOverlay().getBrowser()->getAlertManager().getOwner(), editor.get());
    auto& reflection = editor->getReflectionComponent();
    // Both flags start as true, so the false results below can only come from the call.
    bool self = true, children = true;
    reflection.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    // Above the face and the scope (only the alerts' click catcher comes later).
    const auto& order = editor->getChildren();
    // JUCE paints children in list order, so a higher index lies nearer the front.
    EXPECT_GT (order.indexOf (&reflection), order.indexOf (&editor->getOverlay()));
    EXPECT_GT (order.indexOf (&reflection), order.indexOf (object (6).getView()->getHost()));
}

//==============================================================================
TEST (BuiltInFace, StartsAtFourTenthsWithTheCanvasLimits)
{
    test::ScopedSettingsHome home;
    // An empty list of patch lines makes the processor use its built-in face. At 0.4 its 2700 x
    // 1800 canvas opens at 1080 x 720.
    auto processor = test::makeEditorProcessor ({});
    auto editor = test::makeEditor (*processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 540);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 360);
    EXPECT_DOUBLE_EQ (editor->getConstrainer()->getFixedAspectRatio(), 1.5);
    EXPECT_EQ (editor->getOverlay().backgroundColour, juce::Colour (0xff141414));
    // Canvas units, centred across the width: 54 + 2592 + 54 = 2700.
    EXPECT_EQ (editor->getOverlay().getBrowser()->getBounds(), juce::Rectangle<int> (54, 133, 2592, 1404));
}

TEST (BuiltInFace, PerformanceFaceAndItsPanelsArePlacedFromTheBottom)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor ({});
    auto editor = test::makeEditor (*processor);

    // The face is the one top-level object with a view on the overlay.
    juce::Component* face = nullptr;
    // The overlay also holds children of other kinds, such as the browser, so the cast picks out
    // the one that hosts a patch object.
    for (auto* child : editor->getOverlay().getChildren())
        if (dynamic_cast<KestroGraphicsJUCEInterface*> (child) != nullptr)
            face = child;

    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getBounds(), juce::Rectangle<int> (0, 0, 2700, 1800));

    struct Case { const char* panel; juce::Rectangle<int> bounds; bool visible; };
    // Positions are within the face and stay the same at any editor size. Panels may reach over
    // the canvas edge: OPR2 ends at 1979 + 800 = 2779 and OPR1 starts 2 above the top.
    const Case panels[] = { { "top strip", { 870, 36, 1128, 72 }, true },
                            { "OPR2", { 1979, 0, 800, 1800 }, true },
                            { "OPR1", { 0, -2, 800, 1800 }, true },
                            { "LFO", { 861, 314, 984, 120 }, false },
                            { "reverb", { 854, 1102, 984, 120 }, false } };

    // The five panels come first, then the 18 frame-level controls.
    ASSERT_EQ (face->getNumChildComponents(), 23);
    editor->setSize (1350, 900);
    (void) editor->createComponentSnapshot (editor->getLocalBounds()); // a paint applies "hide"

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (panels[i].panel);
        auto* panel = face->getChildComponent (i);
        EXPECT_EQ (panel->getBounds().getPosition(), panels[i].bounds.getPosition());
        EXPECT_EQ (panel->getBounds().getWidth(), panels[i].bounds.getWidth());
        EXPECT_EQ (panel->isVisible(), panels[i].visible);
    }
}
} // namespace

namespace
{
// Inside the standalone application the window frame follows the stored dark mode.
TEST (EditorInApplication, HooksUpTheApplicationsDarkMode)
{
    test::ScopedSettingsHome home;
    // A static pointer shared by the whole test program, so it is saved here and put back at the
    // end. JUCE takes the process for a standalone application as soon as it is not null, and the
    // function itself need not create anything.
    const auto previous = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    {
        // The block makes the application object go before createInstance is restored.
        lumetra::PluginStandalone app;
        auto processor = test::makeEditorProcessor (test::facePatch());
        processor->getUserSettings().getTree().setProperty (UserSettings::DarkMode, false, nullptr);

        auto editor = test::makeEditor (*processor);
        EXPECT_EQ (app.userSettingsRef.get(), &processor->getUserSettings());
        EXPECT_EQ (app.lookAndFeel.windowBorderColour, Lumetra_LookAndFeel::offWhite);

        // Changed while the editor is open and checked without pumping messages, so the border
        // colour has to follow within the call that sets the property.
        processor->getUserSettings().getTree().setProperty (UserSettings::DarkMode, true, nullptr);
        EXPECT_EQ (app.lookAndFeel.windowBorderColour, Lumetra_LookAndFeel::darkGrey);
        // The application refers to the processor's user settings, so editor and processor are
        // taken down while it still exists.
        editor.reset();
        processor.reset();
    }

    juce::JUCEApplicationBase::createInstance = previous;
}

TEST (EditorInApplication, OutsideTheApplicationNothingIsHookedUp)
{
    test::ScopedSettingsHome home;
    // A pointer left over from another test would make this process count as the application and
    // spoil the check.
    ASSERT_EQ (juce::JUCEApplicationBase::createInstance, nullptr);
    lumetra::PluginStandalone app; // an application object alone is not the running application
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    EXPECT_EQ (app.userSettingsRef.get(), nullptr);
}
} // namespace

TEST_F (Face, JucesXErrorsAreTakenWhileAnEditorExistsAndUntilTheLoopTurnsAfterTheLast)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    // Editors of earlier tests may have left the scope waiting for its final turn of the message
    // loop. Pumping first gives this test a known start.
    test::pumpMessages();
    ASSERT_FALSE (kelvane::gui::JuceXErrorScope::isActive());

    open();
    EXPECT_TRUE (kelvane::gui::JuceXErrorScope::isActive());

    // A second editor (another instance's, say) that goes first changes nothing.
    auto secondProcessor = test::makeEditorProcessor (test::facePatch());
    auto second = test::makeEditor (*secondProcessor);
    ASSERT_NE (second, nullptr);
    second.reset();
    test::pumpMessages();
    EXPECT_TRUE (kelvane::gui::JuceXErrorScope::isActive());

    // The last one's window goes after it, and may raise the error itself.
    editor.reset();
    // The scope outlasts the last editor on purpose: it is still active straight after the reset,
    // and the turn of the loop in pumpMessages() is what ends it.
    EXPECT_TRUE (kelvane::gui::JuceXErrorScope::isActive());
    test::pumpMessages();
    EXPECT_FALSE (kelvane::gui::JuceXErrorScope::isActive());
    secondProcessor.reset();
}
