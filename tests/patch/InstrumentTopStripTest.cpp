// The top strip of the built-in instrument's face, headless: its controls, the
// preset name path, the randomise-all chain with its undo transaction, undo and
// redo, and the dark and light looks.

#include "FacePanels.h"

#include "objects/control/PatchBrowser.h"
#include "objects/control/SimpleValueModel.h"
#include "presets/Lumetra_PatchManager.h"
#include "support/MessagePump.h"

namespace
{
using namespace test::face;

class TopStrip : public BuiltInFace
{
protected:
    SimpleObject& control (const char* key, const std::string& value) { return *withAttribute (topStrip(), key, value); }
    SimpleObject& buttonShowing (const std::string& image) { return control ("image", image); }

    PatchBrowser& display()
    {
        auto found = named (topStrip(), "patchbrowser");

        if (found.size() != 1)
            throw std::runtime_error ("not one name display");

        return dynamic_cast<PatchBrowser&> (*found[0]);
    }

    juce::UndoManager& undoManager() { return *controller().getUndoManager(); }

    void announcePreset (const char* name) { controller().notify ("currentpatch", name); }
};

const char* const randomiseBuses[] = { "lforandom", "op1rand", "op2rand", "bigrand", "effectrandom" };
} // namespace

TEST_F (TopStrip, EightControlsInTheirOrderAndPlaces)
{
    struct Expected
    {
        const char* name;
        const char* binding; // "key=value", or empty
        const char* x;
        const char* image;
    };

    const Expected row[] = {
        { "buttonui", "", "0", "BrowserButtonDark-72x72.png" },
        { "patchbrowser", "", "84", "" },
        { "buttonui", "", "552", "SaveButtonDark-72x72.png" },
        { "buttonui", "listener=l_rand", "636", "SparkButtonDark-72x72.png" },
        { "buttonui", "", "720", "UndoButtonDark-72x72.png" },
        { "buttonui", "", "804", "RedoButtonDark-72x72.png" },
        { "knobui", "parameter=volume", "888", "" },
        { "buttonui", "", "972", "SettingsButtonDark-72x72.png" },
    };

    std::vector<SimpleObject*> shown;

    for (auto* o : topStrip().getChildren())
        if (o != nullptr && o->getAttribute ("ui") == "1")
            shown.push_back (o);

    ASSERT_EQ (shown.size(), std::size (row));

    for (size_t k = 0; k < shown.size(); ++k)
    {
        SCOPED_TRACE (row[k].x);
        auto& o = *shown[k];
        EXPECT_EQ (o.getAttribute ("name"), row[k].name);
        EXPECT_EQ (o.getAttribute ("ui_x"), row[k].x);
        EXPECT_EQ (o.getAttribute ("ui_y"), "0");
        EXPECT_EQ (o.getAttribute ("image"), row[k].image);
        EXPECT_EQ (o.getAttribute ("size_width"), k == 1 ? "456" : "72");
        EXPECT_EQ (o.getAttribute ("size_height"), "72");

        const std::string binding = row[k].binding;
        const auto equals = binding.find ('=');
        const auto listener = o.getAttribute ("listener"), parameter = o.getAttribute ("parameter");

        if (binding.empty())
            EXPECT_TRUE (listener.empty() && parameter.empty());
        else
            EXPECT_EQ (o.getAttribute (binding.substr (0, equals).c_str()), binding.substr (equals + 1));
    }

    EXPECT_EQ (display().getAttribute ("text"), "varedaz");
}

TEST_F (TopStrip, AnnouncedPresetNameIsShownAndUndoable)
{
    announcePreset ("Factory/Deep Bass.xml");
    undoManager().beginNewTransaction();
    announcePreset ("Glass Bells");
    EXPECT_EQ (display().getAttribute ("text"), "Glass Bells");
    EXPECT_EQ (controller().getPatchName(), "Glass Bells");

    ASSERT_TRUE (undoManager().undo());
    EXPECT_EQ (display().getAttribute ("text"), "Factory/Deep Bass.xml");
    EXPECT_EQ (controller().getPatchName(), "Factory/Deep Bass.xml");
}

TEST_F (TopStrip, SavedShowsPatchSavedThenTheNameWhenTheTimerFires)
{
    announcePreset ("Glass Bells");
    controller().notify ("patchsaved", nullptr);
    EXPECT_EQ (display().getAttribute ("text"), "Patch Saved");
    EXPECT_TRUE (display().isTimerRunning());
    EXPECT_EQ (controller().getPatchName(), "Glass Bells"); // only the display shows it

    display().timerCallback();
    EXPECT_EQ (display().getAttribute ("text"), "Glass Bells");
    EXPECT_FALSE (display().isTimerRunning()); // one shot
}

TEST_F (TopStrip, RandomiseOpensATransactionFirstAndOneUndoTakesItAllBack)
{
    // Settle what the host's tree holds, then a named preset in a transaction of its own.
    processor->getValueTreeState().copyState();
    undoManager().beginNewTransaction();
    announcePreset ("Before");

    std::map<std::string, float> before;

    for (const auto& [name, p] : controller().getDeclaredByName())
        before[name] = p->getValue();

    auto& bus = tapTheBus();
    bus.numeric = { std::begin (randomiseBuses), std::end (randomiseBuses) };
    std::vector<bool> freshTransaction;
    bus.onNotify = [this, &freshTransaction] (const std::string& name)
    {
        if (name == "lforandom")
            freshTransaction.push_back (undoManager().getNumActionsInCurrentTransaction() == 0);
    };

    send (control ("listener", "l_rand"), 0.0f); // the button's value, as a click sends it

    ASSERT_EQ (freshTransaction, std::vector<bool> { true }); // batchstart ran before the first bus message

    std::vector<std::pair<std::string, float>> expected;

    for (const char* b : randomiseBuses)
        expected.emplace_back (b, 0.0f);

    EXPECT_EQ (bus.numbers, expected);

    const auto randomName = controller().getPatchName();
    EXPECT_NE (randomName, "Before");
    EXPECT_EQ (display().getAttribute ("text"), randomName);

    size_t moved = 0;

    for (const auto& [name, p] : controller().getDeclaredByName())
        moved += p->getValue() != before[name];

    EXPECT_GT (moved, 50u);

    // One click on the undo button takes back the parameters and the name together.
    // The host hears a click's changes at the next turn of the message loop, once each.
    test::pumpMessages();
    processor->getValueTreeState().copyState(); // the host's tree records the changes
    send (buttonShowing ("UndoButtonDark-72x72.png"), 1.0f);
    EXPECT_EQ (controller().getPatchName(), "Before");
    EXPECT_EQ (display().getAttribute ("text"), "Before");

    // As near as the host's tree keeps them: on its grid of 0.01.
    for (const auto& [name, p] : controller().getDeclaredByName())
        EXPECT_NEAR (p->getValue(), before[name], 0.0051f) << name;

    // The redo button brings the random name back.
    send (buttonShowing ("RedoButtonDark-72x72.png"), 0.0f);
    EXPECT_EQ (controller().getPatchName(), randomName);
}

TEST_F (TopStrip, BigrandAloneNamesThePatchWithAWord)
{
    announcePreset ("Before");
    controller().notify ("bigrand", nullptr);
    EXPECT_NE (display().getAttribute ("text"), "Before");
    EXPECT_FALSE (display().getAttribute ("text").empty());
}

TEST_F (TopStrip, MasterVolumeKnobSetsTheVolume)
{
    HostLog host (hostParameter ("volume"));
    send (control ("parameter", "volume"), 0.3f);
    EXPECT_FLOAT_EQ (valueOf ("volume"), 0.3f);
    EXPECT_EQ (host.changes, 1);
}

TEST_F (TopStrip, DarkmodeSwapsImagesAndColoursInTheTablesOrder)
{
    std::vector<std::string> log;
    // Roles in the log; the randomise button is watched too: its image never changes.
    const struct
    {
        const char* key;
        const char* value;
        const char* role;
    } watched[] = {
        { "image", "BrowserButtonDark-72x72.png", "browser" }, { "image", "SaveButtonDark-72x72.png", "save" },
        { "image", "UndoButtonDark-72x72.png", "undo" },       { "image", "RedoButtonDark-72x72.png", "redo" },
        { "image", "SettingsButtonDark-72x72.png", "settings" }, { "listener", "l_rand", "randomise" },
        { "parameter", "volume", "knob" },                      { "name", "patchbrowser", "display" },
    };

    for (const auto& w : watched)
    {
        auto& o = control (w.key, w.value);
        o.setView (new AttributeWatch (o, w.role, log)); // owned by the object
    }

    // The light look's name is dark grey: it must read on the light plate.
    const auto set = [] (const char* look, const char* text, const char* corona)
    {
        const std::string suffix = std::string (look) + "-72x72.png";
        return std::vector<std::string> { "browser image BrowserButton" + suffix, "redo image RedoButton" + suffix,
                                          "undo image UndoButton" + suffix,       "save image SaveButton" + suffix,
                                          "settings image SettingsButton" + suffix, std::string ("display colour_fore ") + text,
                                          std::string ("knob colour_fore ") + text, std::string ("knob colour_corona ") + corona };
    };
    const auto light = set ("Light", "3a3c3f", "dbd7ff");
    const auto dark = set ("Dark", "B3BAB9", "B3BAB9");

    // Each text after the opposite look; what the variable holds is truncated, anything else is 0.
    const struct
    {
        const char* text;
        bool isDark;
    } cases[] = { { "0", false }, { "1", true }, { "0.5", false }, { "2", true }, { "dark", false }, { "1.000000", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        controller().setVariableValue ("darkmode", c.isDark ? "0" : "1");
        log.clear();
        controller().setVariableValue ("darkmode", c.text);
        EXPECT_EQ (log, c.isDark ? dark : light);
    }

    EXPECT_EQ (control ("listener", "l_rand").getAttribute ("image"), "SparkButtonDark-72x72.png");
}

// The preset name the strip shows is the current preset's name, and so the one a
// saved state carries into the next session.
namespace
{
/** Stands in for the editor, whose presence is all that matters here. */
struct EditorPresence final : SimpleEditorLink
{
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override {}
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
};

PatchBrowser& nameStrip (KestroTestAudioProcessor& p)
{
    std::vector<SimpleObject*> all;

    for (auto* o : p.getController().getObjects())
        if (o != nullptr)
            all.push_back (o), test::face::collect (*o, all);

    for (auto* o : all)
        if (auto* strip = dynamic_cast<PatchBrowser*> (o))
            return *strip;

    throw std::runtime_error ("no name display");
}

class PresetNameInState : public ::testing::Test
{
protected:
    PresetNameInState()
    {
        factory.createDirectory();
        first = make();
        first->getController().setEditor (&editor);
    }

    ~PresetNameInState() override
    {
        first->getController().setEditor (nullptr);
        first.reset();
        factory.deleteRecursively();
    }

    std::unique_ptr<KestroTestAudioProcessor> make()
    {
        return test::makeProcessor (proj_blueprint, false, lumetra::makePatchManager (factory));
    }

    /** Saves the user preset "Before", which becomes the current preset. */
    void saveBefore()
    {
        auto* store = first->getPatchManager();
        // Saved anew by each case: an earlier case's file would give it the next free name, "Before (2)".
        store->getUserPatchDirectory().getChildFile ("Before.xml").deleteFile();
        auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
        metadata.setProperty ("name", "Before", nullptr);
        ASSERT_TRUE (store->savePatch (metadata, store->getUserPatchDirectory().getFullPathName(), false));
        ASSERT_EQ (first->getController().getPatchName(), "Before");
    }

    juce::UndoManager& undo() { return *first->getController().getUndoManager(); }

    /** The first processor's state restored into a new one: what its strip shows. */
    std::string restoredName()
    {
        juce::MemoryBlock state;
        first->getStateInformation (state);

        auto second = make();
        second->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_EQ (second->getController().getPatchName(), nameStrip (*second).getAttribute ("text"));
        return nameStrip (*second).getAttribute ("text");
    }

    test::ScopedSettingsHome home;
    juce::File factory = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("name-state-" + juce::Uuid().toString());
    EditorPresence editor;
    std::unique_ptr<KestroTestAudioProcessor> first;
};
} // namespace

TEST_F (PresetNameInState, TheShownNameSurvivesSaveAndRestore)
{
    auto rename = [this] (const char* name) { nameStrip (*first).stringvalue (0, name); };
    auto randomise = [this] { first->getController().notify ("bigrand", nullptr); };

    const struct
    {
        const char* what;
        bool fromPreset; // a user preset "Before" is current first
        std::function<void()> act;
        const char* expected; // nullptr: whatever name the strip shows after act
    } cases[] = {
        { "randomised", true, randomise, nullptr },
        { "renamed", true, [&] { rename ("Renamed"); }, "Renamed" },
        { "renamed, then undone", true, [&] { undo().beginNewTransaction(); rename ("Renamed"); ASSERT_TRUE (undo().undo()); }, "Before" },
        { "renamed twice, one undone", true, [&] { rename ("One"); undo().beginNewTransaction(); rename ("Two"); ASSERT_TRUE (undo().undo()); }, "One" },
        { "randomised before any preset", false, randomise, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first->getController().setEditor (nullptr);
        first = make();
        first->getController().setEditor (&editor);
        undo().clearUndoHistory();

        if (c.fromPreset)
            saveBefore();

        c.act();

        const std::string shown = nameStrip (*first).getAttribute ("text");
        ASSERT_FALSE (shown.empty());
        if (c.expected != nullptr)
            EXPECT_EQ (shown, c.expected);
        else
            EXPECT_NE (shown, "Before");

        EXPECT_EQ (restoredName(), shown);
    }
}
