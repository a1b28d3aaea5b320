/*
 * Drives the patch browser and patch handler objects through their inlets, the controller's
 * notifications and mouse clicks, and observes attributes, outlets and a recording editor. Bangs,
 * numbers and triangle clicks turn into requests to the editor and are dropped while none is set.
 * A patch name, arriving as text or as a "currentpatch" notification, becomes both the shown text
 * and the controller's patch name, and can be undone once an undo manager is set. The last test
 * checks that such a manager also reaches objects nested in containers.
 */
#include "PatchHarness.h"
#include "objects/control/PatchBrowser.h"
#include "views/KestroPatchBrowserUI.h"
#include "objects/control/SimpleBasic.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
/** Records what the objects ask of the editor. */
struct EditorRecorder final : SimpleEditorLink
{
    // Left out of calls, so that the list holds browser requests alone.
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override { calls.push_back ("open"); }
    void closePatchBrowser() override { calls.push_back ("close"); }
    void savePatchBrowser (const std::string& text) override { calls.push_back ("save " + text); }
    void clearBrowserForNewBatch() override { calls.push_back ("clear"); }
    void selectPreviousPatch() override { calls.push_back ("previous"); }
    void selectNextPatch() override { calls.push_back ("next"); }
    std::vector<std::string> calls;
};

PatchBrowser& browserOf (test::Patch& p)
{
    // The cast is not checked, so the patch must have loaded and its object must be a patch
    // browser; callers assert p.ok() first.
    return *dynamic_cast<PatchBrowser*> (p.target());
}

void announce (SimpleObjectController& c, const char* name)
{
    // notify takes a pointer to changeable characters, which a literal does not offer. The copy
    // lives only until this function returns.
    std::string copy (name);
    c.notify ("currentpatch", copy.data());
}
} // namespace

//==============================================================================
TEST (PatchBrowser, PortsTextsAndDefaults)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& b = browserOf (p);

    EXPECT_EQ (b.getDescription(), "load and save aupreset patches in a ui");
    EXPECT_EQ (b.getCategories(), "UI, File");
    EXPECT_EQ (b.getNotificationFlagText(), "currentpatch,patchsaved");
    ASSERT_EQ (b.getNumInlets(), 3);
    EXPECT_EQ (b.getNumOutlets(), 0);
    EXPECT_EQ (b.getInlets()[0]->description, "patch name");
    EXPECT_EQ (b.getInlets()[1]->description, "save");
    EXPECT_EQ (b.getInlets()[2]->description, "close");
    EXPECT_EQ (b.getAttribute ("text"), "browse...");
    EXPECT_EQ (b.getAttribute ("size_height"), "30");
    EXPECT_EQ (b.getAttribute ("size_width"), "250");
    EXPECT_NE (b.getUI(), nullptr);
    EXPECT_NE (dynamic_cast<KestroPatchBrowserUI*> (b.getView()), nullptr);
    EXPECT_EQ (b.getAttribute ("triangle_size"), "0.75");

    // a patch line's own value wins over the default
    auto q = test::patchWithObject ("patchbrowser", { { "text", "mine" } });
    ASSERT_TRUE (q.ok()) << q.error();
    EXPECT_EQ (q.target()->getAttribute ("text"), "mine");
}

TEST (PatchBrowser, BangsAndNumbersDriveTheEditorsBrowser)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();

    // without an editor every request is dropped
    p.sendBang (0);
    p.sendBang (1);

    EditorRecorder editor;
    p.controller().setEditor (&editor);
    // The inlet selects the request and the number's value plays no part: 7 on inlet 0 opens just
    // as a bang does, and 0 on inlet 2 still closes. Inlet 1 saves under the shown text, here the
    // default "browse...". Inlet 3 does not exist, so its bang adds no entry.
    p.sendBang (0);
    p.sendFloat (0, 7.0f);
    p.sendBang (1);
    p.sendFloat (2, 0.0f);
    p.sendBang (3);
    EXPECT_EQ (editor.calls, (std::vector<std::string> { "open", "open", "save browse...", "close" }));
    // The recorder is destroyed before the patch, because it was declared later, so the controller
    // must let go of it here.
    p.controller().setEditor (nullptr);
}

TEST (PatchBrowser, TrianglesAskTheEditorForTheNeighbouringPreset)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& b = browserOf (p);
    ASSERT_NE (b.getUI(), nullptr);
    auto* strip = dynamic_cast<KestroPatchBrowserUI*> (b.getView());
    ASSERT_NE (strip, nullptr);

    // Comes before the arrow positions are read, so that the click points match the current
    // attributes.
    strip->refreshAttributes();
    const auto click = [strip] (CPoint at)
    {
        strip->onMouseDown (at, 1);
        strip->onMouseUp (at);
    };
    // Each point lies one pixel right of its arrow's x, at half the default height of 30.
    const CPoint up { strip->upArrow.x + 1, 15 }, down { strip->downArrow.x + 1, 15 };

    click (up); // without an editor nobody is asked
    EditorRecorder editor;
    p.controller().setEditor (&editor);
    click (up);
    click (down);
    EXPECT_EQ (editor.calls, (std::vector<std::string> { "previous", "next" }));
    p.controller().setEditor (nullptr);
}

TEST (PatchBrowser, AnnouncedNameIsShownAndUndoable)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& c = p.controller();
    juce::UndoManager undo;
    c.setUndoManager (undo);
    ASSERT_EQ (browserOf (p).getUndoManager(), &undo);

    announce (c, "First");
    // JUCE collects actions into the current transaction until a new one begins. Without this call
    // a single undo would take back both names instead of returning to "First".
    undo.beginNewTransaction();
    announce (c, "Second");
    EXPECT_EQ (p.target()->getAttribute ("text"), "Second");
    EXPECT_EQ (c.getPatchName(), "Second");

    ASSERT_TRUE (undo.undo());
    // The shown text and the controller's patch name have to move together, in undo as in redo.
    EXPECT_EQ (p.target()->getAttribute ("text"), "First");
    EXPECT_EQ (c.getPatchName(), "First");

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (p.target()->getAttribute ("text"), "Second");
    EXPECT_EQ (c.getPatchName(), "Second");
}

TEST (PatchBrowser, NameBeforeAnUndoManagerIsShownButNotRecorded)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();

    // Text on inlet 0 has the same effect as an announced name. With no undo manager the change is
    // applied directly.
    p.sendString (0, "Early");
    EXPECT_EQ (p.target()->getAttribute ("text"), "Early");
    EXPECT_EQ (p.controller().getPatchName(), "Early");
    EXPECT_EQ (browserOf (p).getUndoManager(), nullptr);
}

TEST (PatchBrowser, PatchSavedShowsUntilFourSecondsAfterTheLastSave)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& c = p.controller();
    auto& b = browserOf (p);
    juce::UndoManager undo;
    c.setUndoManager (undo);
    announce (c, "Bells");

    c.notify ("patchsaved", nullptr);
    EXPECT_EQ (b.getAttribute ("text"), "Patch Saved");
    EXPECT_TRUE (b.isTimerRunning());
    EXPECT_EQ (b.getTimerInterval(), PatchBrowser::passingMessageMs);

    // the second save restarts the count: the message stays
    c.notify ("patchsaved", nullptr);
    EXPECT_EQ (b.getAttribute ("text"), "Patch Saved");
    EXPECT_TRUE (b.isTimerRunning());
    // "Patch Saved" is a passing display text and must not become the patch name.
    EXPECT_EQ (c.getPatchName(), "Bells");

    // Calling the callback directly stands for the elapsed time, so the test need not wait.
    // "Bells" has to return even after two saves; had the second one remembered the text on
    // display, "Patch Saved" would come back instead.
    b.timerCallback();
    EXPECT_EQ (b.getAttribute ("text"), "Bells");
    EXPECT_EQ (c.getPatchName(), "Bells");
    EXPECT_FALSE (b.isTimerRunning());
}

TEST (PatchBrowser, OtherTextsAndAttributes)
{
    auto p = test::patchWithObject ("patchbrowser");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& b = browserOf (p);

    // Inlet 2 accepts bangs and numbers as a close request, but plain text there changes nothing,
    // and neither does text to an inlet that does not exist.
    p.sendString (2, "ignored");
    p.sendString (5, "ignored");
    EXPECT_EQ (b.getAttribute ("text"), "browse...");
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_EQ (p.controller().getPatchName(), "");

    // A leading @ names an attribute to set. This changes the shown text without passing it on as
    // a patch name, unlike plain text on inlet 0.
    p.sendString (2, "@text hello");
    EXPECT_EQ (b.getAttribute ("text"), "hello");
    EXPECT_EQ (p.controller().getPatchName(), "");
}

//==============================================================================
TEST (PatchHandler, PortsAndTexts)
{
    auto p = test::patchWithObject ("patchhandler");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* h = p.target();

    EXPECT_EQ (h->getDescription(), "load aupreset patches");
    EXPECT_EQ (h->getCategories(), "Utility, File");
    EXPECT_EQ (h->getNotificationFlagText(), "currentpatch");
    ASSERT_EQ (h->getNumInlets(), 1);
    ASSERT_EQ (h->getNumOutlets(), 2);
    EXPECT_EQ (h->getInlets()[0]->description, "patch full-path input");
    EXPECT_EQ (h->getOutlets()[0]->description, "success output");
    EXPECT_EQ (h->getOutlets()[1]->description, "current patch string");
}

TEST (PatchHandler, ReportsZeroThenThePathAndIgnoresShortTexts)
{
    auto p = test::patchWithObject ("patchhandler");
    ASSERT_TRUE (p.ok()) << p.error();

    // A single character is too short to count as a path, and bangs or numbers do not repeat an
    // earlier one.
    p.sendString (0, "x");
    p.sendBang (0);
    p.sendFloat (0, 1.0f);
    EXPECT_EQ (p.count (0), 0);
    EXPECT_EQ (p.count (1), 0);

    p.sendString (0, "/presets/Bells.xml");
    ASSERT_EQ (p.count (0), 1);
    EXPECT_EQ (p.lastFloat (0), 0.0f);
    ASSERT_EQ (p.count (1), 1);
    EXPECT_EQ (p.lastString (1), "/presets/Bells.xml");
}

//==============================================================================
TEST (UndoManagerWalk, ReachesBrowsersAndBatchStartsInsideContainers)
{
    // One browser sits at the top level, a batch start one container deep and a second browser two
    // deep, so a walk over the top level alone would miss two of the three.
    auto c = test::loadPatch ({
        "+ name=\"patchbrowser\",",
        "{ name=\"container\",",
        "+ name=\"batchstart\",",
        "{ name=\"container\",",
        "+ name=\"patchbrowser\",",
        "}",
        "}",
    });
    juce::UndoManager undo;
    c->setUndoManager (undo);

    int reached = 0;
    // A std::function held by reference lets the lambda call itself for the children of each
    // object.
    std::function<void (const std::vector<SimpleObject*>&)> visit = [&] (const std::vector<SimpleObject*>& list)
    {
        for (auto* o : list)
        {
            // The object list may hold null entries, which have neither a type to test nor
            // children.
            if (o == nullptr)
                continue;
            // The comparison adds 1 only if the object holds this very manager, so an object that
            // was missed lowers the total.
            if (auto* b = dynamic_cast<PatchBrowser*> (o))
                reached += b->getUndoManager() == &undo;
            if (auto* s = dynamic_cast<PluginBatchStart*> (o))
                reached += s->getUndoManager() == &undo;
            visit (o->getChildren());
        }
    };
    visit (c->getObjects());
    EXPECT_EQ (reached, 3);
    EXPECT_EQ (c->getUndoManager(), &undo);
}
