/*
 * Runs the instrument's editor inside the real standalone window and drives it with mouse events
 * fed to the window's native peer, so that hit testing, resizing and layering all take part.
 * SetUp() builds the window, which makes the processor and editor through the callbacks given to
 * it, and then keeps plain pointers to the editor and peer. The window owns both, so they are
 * valid only until TearDown() destroys it.
 */
#include "EditorTestSupport.h"

#include "../app/AppTestSupport.h"
#include "app/StandaloneFilterWindow.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kelvane::StandaloneFilterWindow;

/** The main window of the standalone application with the instrument's editor on
    the face patch. Real windows need an X display (the suite runs under xvfb-run). */
class EditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        // Must come before the window is built, because its content asks the processor for an
        // editor.
        KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);
        window = std::make_unique<StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, settings.get(), []
        {
            return std::unique_ptr<juce::AudioProcessor> (test::makeEditorProcessor (test::facePatch()).release());
        });
        window->setVisible (true);

        auto* content = dynamic_cast<StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
        ASSERT_NE (content, nullptr);
        editor = dynamic_cast<KestroTestAudioProcessorEditor*> (content->getEditor());
        ASSERT_NE (editor, nullptr);
        peer = window->getPeer();
        ASSERT_NE (peer, nullptr);
        test::openedLongAgo (*editor);
    }

    void TearDown() override { window = nullptr; }

    /** A mouse event at a point of the editor, through the window's peer, as X delivers it. */
    void mouse (juce::Point<float> inEditor, bool down)
    {
        // Goes from editor to screen to peer coordinates, so callers can think in editor points
        // wherever the window sits.
        const auto inPeer = peer->globalToLocal (editor->localPointToGlobal (inEditor));
        // The event carries the button state, not an action: a first "down" is a press, another
        // "down" at a new point is a drag, and no button is a release.
        const auto mods = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    // Members are initialised in this order, so the home folder exists before the settings file is
    // opened; the window holds a plain pointer to those settings and is destroyed before them.
    test::TemporaryHome home;
    std::unique_ptr<juce::PropertiesFile> settings = test::openStandaloneSettings();
    std::unique_ptr<StandaloneFilterWindow> window;
    KestroTestAudioProcessorEditor* editor = nullptr;
    juce::ComponentPeer* peer = nullptr;
};

TEST_F (EditorWindow, FaceOpensAtFourTenthsOfTheCanvas)
{
    // 2700 x 0.4 = 1080 and 1800 x 0.4 = 720.
    EXPECT_EQ (editor->getWidth(), 1080);
    EXPECT_EQ (editor->getHeight(), 720);
    EXPECT_FLOAT_EQ (editor->getScale(), 0.4f);
    EXPECT_EQ (window->getContentComponent()->getLocalBounds(), editor->getLocalBounds());
}

TEST_F (EditorWindow, DraggingTheResizeCornerKeepsTheAspect)
{
    // Four pixels in from both edges, to land on the resize corner inside the editor.
    const juce::Point<float> corner ((float) editor->getWidth() - 4.0f, (float) editor->getHeight() - 4.0f);
    mouse (corner, true);
    // Deliberately lopsided: followed freely it would give 1320 x 740, a ratio of about 1.78, so
    // the 1.5 expected below shows that the aspect is enforced.
    mouse (corner + juce::Point<float> (240.0f, 20.0f), true);
    mouse (corner + juce::Point<float> (240.0f, 20.0f), false);

    EXPECT_GT (editor->getWidth(), 1080);
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.5, 0.01);
    EXPECT_NEAR (editor->getScale(), editor->getHeight() / 1800.0f, 1.0e-6f);
}

TEST_F (EditorWindow, AClickReachesTheSettingsButtonThroughTheReflection)
{
    auto* adapter = editor->getSettingsButtonAdapter();
    ASSERT_NE (adapter, nullptr);
    int presses = 0, releases = 0;
    // Replacing both handlers counts the events and keeps the click from opening the settings
    // dialogue.
    adapter->onMouseDown = [&presses] { ++presses; };
    adapter->onMouseUp = [&releases] { ++releases; };

    // The button covers canvas (2500, 128) to (2572, 200); at 0.4 its middle is (1014.4, 65.6).
    const juce::Point<float> middle (1014.0f, 65.0f);
    // The reflection lies over the whole editor, the button under it.
    EXPECT_TRUE (editor->getReflectionComponent().getBounds().contains (middle.toInt()));
    mouse (middle, true);
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (releases, 0);
    mouse (middle, false);
    EXPECT_EQ (releases, 1);
}

TEST_F (EditorWindow, ScopeHidesWhileTheBrowserShows)
{
    auto& controller = editor->getOverlay().processor.getController();
    // Index 6 is the scope in the face patch's top-level object order.
    auto* scopeHost = controller.getObjects().at (6)->getView()->getHost();
    ASSERT_NE (scopeHost, nullptr);
    EXPECT_TRUE (scopeHost->isShowing());

    controller.openPatchBrowser();
    EXPECT_TRUE (editor->getOverlay().getBrowser()->isShowing());
    // Checks the host's own visible flag, which is stricter than isShowing(): that would also be
    // false if only a parent were hidden.
    EXPECT_FALSE (scopeHost->isVisible());

    const auto close = editor->getOverlay().getBrowser()->bottomBar.closeButton.getScreenBounds().getCentre().toFloat();
    // The button's centre is in screen coordinates, while mouse() expects a point in the editor.
    mouse (editor->getLocalPoint (nullptr, close), true);
    mouse (editor->getLocalPoint (nullptr, close), false);
    test::pumpMessages();
    EXPECT_FALSE (editor->getOverlay().getBrowser()->isVisible());
    EXPECT_TRUE (scopeHost->isShowing());
}
} // namespace
