// The rest of the gesture that opened the editor's window (a host opens it with a
// double-click, and it can appear under the pointer) does nothing on the face;
// the user's own clicks afterwards act as ever. Mouse events go in through the
// window's peer, as X delivers them; the guard's clock is the test's.
#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"

#include "engine/SimpleObjectController.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace opening_click
{
/** The instrument's face in a window of its own, another window beside it. */
class OpeningClick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        ASSERT_NE (editor, nullptr);
        editor->getOpeningClickGuard().setClock ([this] { return now; });
        editor->addToDesktop (0);
        editor->setVisible (true);
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);

        elsewhere.setBounds (editor->getScreenBounds().getRight() + 10, 0, 100, 100);
        elsewhere.addToDesktop (0);
        elsewhere.setVisible (true);
        ASSERT_NE (elsewhere.getPeer(), nullptr);

        visualiserArea = findObject ([] (SimpleObject& o) { return o.getAttribute ("activeColour") == "80FF0000"; });
        ASSERT_NE (visualiserArea, nullptr);
        ASSERT_NE (editor->getSettingsButtonAdapter(), nullptr);
        settingsButton = editor->getSettingsButtonAdapter()->model;
        test::pumpMessages();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    SimpleObject* findObject (const std::function<bool (SimpleObject&)>& matches)
    {
        std::vector<const std::vector<SimpleObject*>*> levels { &processor->getController().getObjects() };
        for (size_t i = 0; i < levels.size(); ++i)
            for (auto* o : *levels[i])
            {
                if (o == nullptr)
                    continue;
                if (matches (*o) && o->getUI() != nullptr)
                    return o;
                levels.push_back (&o->getChildren());
            }
        return nullptr;
    }

    /** The middle of an object's view on the screen. */
    static juce::Point<float> middleOf (SimpleObject* object)
    {
        return object->getUI()->getScreenBounds().getCentre().toFloat();
    }

    /** The pointer at a screen point over the window of peer, the left button held or not. */
    void mouse (juce::ComponentPeer& target, juce::Point<float> onScreen, bool down)
    {
        const auto mods = down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys();
        target.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, target.globalToLocal (onScreen), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
    }

    void click (juce::Point<float> onScreen)
    {
        mouse (*peer, onScreen, false);
        mouse (*peer, onScreen, true);
        mouse (*peer, onScreen, false);
        test::pumpMessages();
    }

    /** The declared parameters' values: a whole-patch randomise moves most of them. */
    std::vector<float> values()
    {
        std::vector<float> all;
        for (const auto& p : processor->getController().getDeclaredParameters())
            all.push_back (p->getValue());
        return all;
    }

    static int changed (const std::vector<float>& before, const std::vector<float>& after)
    {
        int n = 0;
        for (size_t i = 0; i < before.size() && i < after.size(); ++i)
            n += before[i] != after[i] ? 1 : 0;
        return n;
    }

    bool settingsShown() const
    {
        return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isVisible();
    }

    /** Past the double-click time since the window showed. */
    void later() { now += 10.0 * juce::MouseEvent::getDoubleClickTimeout(); }

    double now = 1000.0;
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor = test::makeEditorProcessor ({});
    std::unique_ptr<KestroTestAudioProcessorEditor> editor = test::makeEditor (*processor);
    juce::ComponentPeer* peer = nullptr;
    juce::Component elsewhere;
    SimpleObject* visualiserArea = nullptr;
    SimpleObject* settingsButton = nullptr;
};

TEST_F (OpeningClick, APressRightAfterTheWindowShowsDoesNothingWithItsDragAndRelease)
{
    const auto before = values();

    // The visualiser acts on the press (randomise), the settings button on the
    // release (the settings window).
    now += 0.5 * juce::MouseEvent::getDoubleClickTimeout();
    mouse (*peer, middleOf (visualiserArea), true);
    later(); // held on past the opening: still the same gesture
    mouse (*peer, middleOf (settingsButton), true);
    mouse (*peer, middleOf (settingsButton), false);
    test::pumpMessages();

    EXPECT_EQ (changed (before, values()), 0) << "the opening press randomised the patch";
    EXPECT_FALSE (settingsShown()) << "the opening gesture's release opened the settings";
}

TEST_F (OpeningClick, AReleaseWhosePressTheFaceNeverSawDoesNothing)
{
    later();
    const auto before = values();

    // Pressed on another window, released over the face: the release alone.
    const auto beside = elsewhere.getScreenBounds().getCentre().toFloat();
    mouse (*elsewhere.getPeer(), beside, false);
    mouse (*elsewhere.getPeer(), beside, true);
    mouse (*peer, middleOf (settingsButton), false);
    test::pumpMessages();

    EXPECT_FALSE (settingsShown()) << "a release without its press opened the settings";
    EXPECT_EQ (changed (before, values()), 0);

    // The user's own click there acts.
    click (middleOf (settingsButton));
    EXPECT_TRUE (settingsShown());
}

TEST_F (OpeningClick, AClickAfterTheOpeningRandomisesTheWholePatch)
{
    later();
    const auto before = values();
    click (middleOf (visualiserArea));

    // The whole-patch randomise moves most of the declared parameters.
    EXPECT_GT (changed (before, values()), 50);
}
} // namespace opening_click
