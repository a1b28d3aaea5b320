#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "guikit/EmbeddedResources.h"
#include "presets/Lumetra_PatchManager.h"
#include "support/MessagePump.h"
#include "support/ViewSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
// The face patch drawn at scale 0.5 (1350 x 900).
TEST (FacePixels, CanvasContainerGradientAndKnobWhereThePatchPutsThem)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    editor->setSize (1350, 900);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    test::ViewSnapshot::save (image, "editor-face-0.5");
    auto px = [&image] (int x, int y) { return test::ViewSnapshot::pixel (image, x, y); };

    // A free point shows "canvas_colour".
    EXPECT_EQ (px (1320, 20), juce::Colour (0xff203040));

    // The container covers canvas (100, 1000)-(900, 1600): editor (50, 500)-(450, 800);
    // "colour_back" at its top, "colour_back2" at its bottom (angle 270).
    const auto top = px (100, 501), bottom = px (100, 798);
    EXPECT_GT (top.getRed(), 240);
    EXPECT_LT (top.getBlue(), 15);
    EXPECT_LT (bottom.getRed(), 15);
    EXPECT_GT (bottom.getBlue(), 240);
    // Outside it, just left of its edge, the canvas again.
    EXPECT_EQ (px (45, 600), juce::Colour (0xff203040));

    // The knob covers canvas (2200, 700)-(2300, 800): editor (1100, 350)-(1150, 400).
    // Its corona (green, 16 wide) passes the top of its circle.
    const auto corona = px (1125, 352);
    EXPECT_GT (corona.getGreen(), 200);
    EXPECT_LT (corona.getRed(), 60);
    EXPECT_EQ (px (1125, 340), juce::Colour (0xff203040));
}
} // namespace

namespace
{
// The browser floats over the face and the scope at the browser's inset.
TEST (FacePixels, BrowserCoversTheFaceInsideItsInset)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    editor->setSize (1350, 900);
    editor->openPatchBrowser();

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true);
    test::ViewSnapshot::save (image, "editor-browser-0.5");
    auto px = [&image] (int x, int y) { return test::ViewSnapshot::pixel (image, x, y); };

    // Canvas (54, 133, 2592, 1404) at 0.5: (27, 66) to (1323, 768). The row is
    // below the reflection's sheen, so the bare canvas shows left of the inset.
    EXPECT_EQ (px (20, 500), juce::Colour (0xff203040));
    EXPECT_NE (px (40, 500), juce::Colour (0xff203040));
    EXPECT_EQ (px (100, 700), editor->getOverlay().getBrowser()->findColour (juce::ResizableWindow::backgroundColourId));
    EXPECT_GT (px (100, 790).getBlue(), 200); // the container below the panel
    EXPECT_EQ (px (100, 700), px (700, 300)); // the same panel over the container and the scope's place
}
} // namespace

namespace
{
/** The pixels of a box brighter than the unlit captions of the dark look. */
int brightPixels (const juce::Image& image, juce::Rectangle<int> box)
{
    int n = 0;
    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            n += test::ViewSnapshot::pixel (image, x, y).getPerceivedBrightness() > 0.7f ? 1 : 0;
    return n;
}

/** The keyboard mode the face shows: 0 when the switch lights "MONO" (its left
    half), 1 when it lights "POLY" (its right half), -1 for both or neither. */
int shownKeyboardMode (KestroTestAudioProcessorEditor& editor)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true);
    // The 106 x 46 switch stands 892 from the left and 34 above the bottom of the
    // 2700 x 1800 face, drawn here at half size.
    const juce::Rectangle<int> box (446, 900 - 17 - 23, 53, 23);
    const int mono = brightPixels (image, box.withWidth (26)), poly = brightPixels (image, box.withTrimmedLeft (27));
    return mono > 0 && poly == 0 ? 0 : poly > 0 && mono == 0 ? 1 : -1;
}

SimpleObject* findByType (const std::vector<SimpleObject*>& list, const std::string& type)
{
    for (auto* o : list)
    {
        if (o == nullptr)
            continue;
        if (o->getTypeName() == type)
            return o;
        if (auto* inner = findByType (o->getChildren(), type))
            return inner;
    }
    return nullptr;
}

// Whatever sets "monopoly", the Kbd Mode switch shows that value: the face never
// shows a mode the instrument does not play.
TEST (FacePixels, TheKeyboardModeSwitchShowsTheModeThatPlays)
{
    test::ScopedSettingsHome home;
    const auto factory = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kbd-mode-" + juce::Uuid().toString());
    ASSERT_TRUE (factory.createDirectory());
    for (const char* file : { "Init.xml", "Growler.xml", "Tine Piano.xml" })
    {
        int n = 0;
        const char* data = findEmbeddedResource (file, n);
        ASSERT_NE (data, nullptr) << file;
        ASSERT_TRUE (factory.getChildFile (file).replaceWithData (data, (size_t) n));
    }

    // The patch text alone first, then the processor with its presets.
    std::unique_ptr<KestroTestAudioProcessor> processor = test::makeEditorProcessor ({});
    auto editor = test::makeEditor (*processor);
    editor->setSize (1350, 900);

    auto monopoly = [&] { return processor->getController().getDeclaredByName().at ("monopoly")->getValue(); };
    auto host = [&]() -> juce::RangedAudioParameter& { return *processor->getValueTreeState().getParameter ("monopoly"); };
    auto load = [&] (const char* file) { ASSERT_TRUE (processor->getPatchManager()->handlePatchLoad (factory.getChildFile (file).getFullPathName())); };
    auto controlChange = [&] (int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, value), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        processor->processBlock (buffer, midi);
    };
    auto withStore = [&]
    {
        editor.reset();
        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager (factory);
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        processor->prepareToPlay (44100.0, 64);
        editor = test::makeEditor (*processor);
        editor->setSize (1350, 900);
    };

    const struct
    {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        { "text-only load", [] {} },
        { "start with the default preset", withStore },
        { "a monophonic preset", [&] { load ("Growler.xml"); } },
        { "a polyphonic preset", [&] { load ("Tine Piano.xml"); } },
        { "host automation", [&] { host().setValueNotifyingHost (0.0f); } },
        { "host automation back", [&] { host().setValueNotifyingHost (1.0f); } },
        { "the Init preset", [&] { load ("Growler.xml"); load ("Init.xml"); } },
        { "a learned controller", [&]
          {
              // Learn controller 20 for the switch's parameter, then turn it down.
              auto& c = processor->getController();
              auto* midiin = findByType (c.getObjects(), "midiin");
              ASSERT_NE (midiin, nullptr);
              midiin->bang (0);
              c.setMidiLearnSelection (c.getDeclaredByName().at ("monopoly").get());
              controlChange (127);
              midiin->bang (0);
              controlChange (0);
              ASSERT_EQ (monopoly(), 0.0f);
          } },
        { "undo of a host change", [&]
          {
              auto& undo = processor->getUndoManager();
              const float before = monopoly();
              processor->getValueTreeState().copyState();
              undo.beginNewTransaction();
              host().setValueNotifyingHost (before == 0.0f ? 1.0f : 0.0f);
              processor->getValueTreeState().copyState(); // the host's tree records the change
              ASSERT_NE (monopoly(), before);
              ASSERT_TRUE (undo.undo());
              ASSERT_EQ (monopoly(), before);
          } },
    };

    std::set<float> seen;
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        test::pumpMessages();
        seen.insert (monopoly());
        EXPECT_EQ (shownKeyboardMode (*editor), (int) monopoly()) << "monopoly " << monopoly();
    }

    // Both modes came up along the way.
    EXPECT_EQ (seen, (std::set<float> { 0.0f, 1.0f }));

    editor.reset();
    processor.reset();
    factory.deleteRecursively();
}
} // namespace

namespace
{
/** The editor painted whole onto an image first filled with colour beneath. */
juce::Image paintedOver (KestroTestAudioProcessorEditor& editor, juce::Colour beneath)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), false);
    image.clear (image.getBounds(), beneath);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
    return image;
}

/** The pixels of the editor's paint that change with what lies beneath it. */
int pixelsShowingThrough (KestroTestAudioProcessorEditor& editor)
{
    const auto overRed = paintedOver (editor, juce::Colours::red);
    const auto overGreen = paintedOver (editor, juce::Colour (0xff00ff00));
    int differing = 0;

    for (int y = 0; y < overRed.getHeight(); ++y)
        for (int x = 0; x < overRed.getWidth(); ++x)
            differing += overRed.getPixelAt (x, y) != overGreen.getPixelAt (x, y) ? 1 : 0;

    return differing;
}

// The editor says it is opaque, so the window skips painting beneath it: every
// pixel must be the editor's own, whatever lies beneath, including a fractional
// edge of the scaled overlay, the strip beyond the face's aspect and the
// browser's panels, which say they are opaque too.
TEST (FacePixels, NothingBeneathTheEditorShowsThroughAtAnySize)
{
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor (test::facePatch());
    auto editor = test::makeEditor (*processor);
    EXPECT_TRUE (editor->isOpaque());

    const juce::Point<int> sizes[] = { { 1350, 900 }, { 1001, 667 }, { 1100, 700 }, { 901, 613 }, { 640, 480 } };

    for (const auto size : sizes)
    {
        editor->setSize (size.x, size.y);
        EXPECT_EQ (pixelsShowingThrough (*editor), 0) << size.toString();
    }

    editor->setSize (1350, 900);
    editor->openPatchBrowser();
    EXPECT_EQ (pixelsShowingThrough (*editor), 0) << "with the browser open";
}
} // namespace
