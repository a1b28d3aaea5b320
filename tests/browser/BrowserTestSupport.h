#pragma once

// A product frame over a store in a temporary HOME whose desktop calls are
// recorded, and ways to read and answer the frame's alerts.

#include "presets/PresetTestSupport.h"

#include "browser/frame/Lumetra_PatchBrowser.h"
#include "guikit/AlertComponentBase.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/DesktopWindows.h"

#include <memory>

namespace test
{
/** The product store, recording loads instead of making them. */
class LoadCounter final : public Lumetra_PatchManager
{
public:
    using Lumetra_PatchManager::Lumetra_PatchManager;

    bool handlePatchLoad (juce::String path) override
    {
        loads.add (path);
        currentPatchPath = path;
        return true;
    }

    juce::StringArray loads;
};

/** Presets written into the factory folder (or, after usePresetsOfTheUser, the
    user's) before the store reads them. */
class FrameFixture
{
public:
    FrameFixture() : desktop (std::make_shared<RecordingFileActions> (home.folder().getChildFile ("desktop"))) {}

    virtual ~FrameFixture()
    {
        frame = nullptr;
        store = nullptr;
    }

    juce::File presetFile (const juce::String& fileName) const { return presetFolder.getChildFile (fileName + ".xml"); }

    /** addPreset writes into the user preset folder from now on: presets the
        browser may delete or rename (the factory folder is read-only to it). */
    void usePresetsOfTheUser()
    {
        presetFolder = Paths::getUserPresetsFolder();
        presetFolder.createDirectory();
    }

    /** A valid preset "name" of the collection in the file named fileName (name when empty). */
    juce::File addPreset (const juce::String& name, const juce::String& collection, const juce::String& fileName = {})
    {
        auto metadata = fullMetadata (name.toStdString());
        for (auto& [key, value] : metadata)
            if (key == "collection")
                value = collection.toStdString();
        return writePreset (presetFile (fileName.isEmpty() ? name : fileName), metadata);
    }

    /** The store (after the presets are written) and the frame over it. */
    void open()
    {
        store = std::make_unique<LoadCounter> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        store->metadataLibrary->setFileActions (desktop);
        frame = std::make_unique<Lumetra_PatchBrowser> (*store);
        frame->setSize (1200, 800);
        pumpMessages();
    }

    kelvane::zbr::MDL_Manager& library() const { return *store->metadataLibrary; }

    /** The live alerts with buttons, oldest first. */
    juce::Array<kelvane::gui::AlertWithButtons*> alerts() const
    {
        juce::Array<kelvane::gui::AlertWithButtons*> shown;
        for (auto* alert : frame->getAlertManager().getAlerts())
            if (auto* withButtons = dynamic_cast<kelvane::gui::AlertWithButtons*> (alert);
                withButtons != nullptr && withButtons->isVisible())
                shown.add (withButtons);
        return shown;
    }

    /** "TITLE|MESSAGE|BUTTON,BUTTON" of each live alert with buttons. */
    juce::StringArray alertTexts() const
    {
        juce::StringArray texts;
        for (auto* alert : alerts())
            texts.add (alert->title + "|" + alert->message + "|" + alert->buttonTexts.joinIntoString (","));
        return texts;
    }

    /** Presses the button of the newest alert that has it; false when none has. */
    bool press (const juce::String& text)
    {
        const auto shown = alerts();
        for (int i = shown.size(); --i >= 0;)
            for (auto* button : shown[i]->buttons)
                if (button->getButtonText() == text)
                {
                    button->onClick();
                    pumpMessages();
                    return true;
                }
        return false;
    }

    /** Waits until no progress alert is left, its finish run. */
    bool waitForJobs()
    {
        const auto busy = [this]
        {
            for (auto* alert : frame->getAlertManager().getAlerts())
                if (dynamic_cast<kelvane::gui::AlertWithThread*> (alert) != nullptr)
                    return true;
            return false;
        };
        const bool ended = pumpUntil ([&] { return ! busy(); });
        pumpMessages(); // what the finish posted
        return ended;
    }

    ScopedPresetHome home;
    juce::File presetFolder = home.factory();
    TreeStateHost host;
    std::shared_ptr<RecordingFileActions> desktop;
    std::unique_ptr<LoadCounter> store;
    std::unique_ptr<Lumetra_PatchBrowser> frame;
};
} // namespace test
