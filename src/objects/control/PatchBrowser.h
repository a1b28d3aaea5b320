#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <string>

//==============================================================================
/** "patchhandler": takes the full path of a preset file and asks the preset store
    to load it, but only when the plug-in base record's map is not empty and has
    no key equal to the path. Nothing in this program fills that map, so it never
    loads; it still reports 0.0 and then the path. Message thread. */
class PatchHandler final : public SimpleObject
{
public:
    PatchHandler (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int inlet, const char* text) override;
    void notify (const std::string&, void*) override {}

private:
    std::string path;
};

//==============================================================================
/** "patchbrowser": the name strip. Inlet 0 opens or closes the editor's preset
    browser (a bang) or takes a preset name (a text) as an undoable change; inlet
    1 saves (a bang) or shows a passing message for four seconds (a text); inlet 2
    closes the browser. Follows "currentpatch" and "patchsaved" on the bus.
    Message thread. */
class PatchBrowser final : public SimpleObject,
                           public juce::Timer,
                           public SimpleUndoManagerUser
{
public:
    PatchBrowser (int argc, const std::string* argv);
    ~PatchBrowser() override;

    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float*) override { bang (inlet); }
    void stringvalue (int inlet, const char* text) override;
    void notify (const std::string& name, void* payload) override;
    void timerCallback() override;

    void setUndoManager (juce::UndoManager* manager) noexcept override { undoManager = manager; }
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    /** How long a passing message stays before the name returns. */
    static constexpr int passingMessageMs = 4000;

    /** One change of the shown name, recorded in the controller's undo manager. */
    class SetPatchNameAction final : public juce::UndoableAction
    {
    public:
        SetPatchNameAction (PatchBrowser* owner, std::string newName, std::string oldName);

        bool perform() override;
        bool undo() override;

    private:
        void show (const std::string& name);

        PatchBrowser* owner;
        std::string newName, oldName;
    };

private:
    void repaintView();

    juce::UndoManager* undoManager = nullptr;
};
