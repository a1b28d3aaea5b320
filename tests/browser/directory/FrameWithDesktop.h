/*
 * Writes preset files, builds a preset store over them, hands the store's library the recording
 * desktop and then opens the browser frame on that store. The order matters: the files have to
 * exist before the store is constructed, and the frame works on the store by reference. Tests then
 * drive the frame's menus and read back its alerts, with press() and waitForAlertsToGo() running
 * the message loop so that the effects of a click arrive.
 */
#pragma once

// The product frame over a one-preset factory folder, with recording desktop
// services for choosers, reveals and the trash, and helpers for its alerts.
#include "presets/PresetTestSupport.h"

#include "browser/frame/Lumetra_PatchBrowser.h"
#include "guikit/AlertComponentBase.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

namespace test
{
using namespace kelvane::zbr;

class FrameWithDesktop : public ::testing::Test
{
public:
    /** Factory presets as (name, collection). */
    explicit FrameWithDesktop (std::vector<std::pair<const char*, const char*>> presets = { { "Aria", "Pads" } })
    {
        for (const auto& [name, collection] : presets)
            test::writePreset (home.factory().getChildFile (juce::String (name) + ".xml"), metadata (name, collection));
        store = std::make_unique<Lumetra_PatchManager> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        store->metadataLibrary->setFileActions (desktop);
        frame = std::make_unique<Lumetra_PatchBrowser> (*store);
        frame->setSize (1400, 900);
        test::pumpMessages();
    }

    ~FrameWithDesktop() override
    {
        // The frame was built on *store, so it goes while the store is alive; the pump then
        // delivers messages left behind before the members are destroyed.
        frame.reset();
        test::pumpMessages();
    }

    /** A full preset's metadata in that collection. */
    static std::vector<std::pair<std::string, std::string>> metadata (const std::string& name, const std::string& collection)
    {
        auto list = test::fullMetadata (name);
        for (auto& [key, value] : list)
            if (key == "collection")
                value = collection;
        return list;
    }

    DirectoryMenu& menu() { return frame->directoryMenu; }

    /** A folder under the test home; made unless asked otherwise. */
    juce::File folder (const juce::String& relative, bool make = true) const
    {
        const auto f = home.folder().getChildFile (relative);
        if (make)
            f.createDirectory();
        return f;
    }

    // Null when there is no alert, and also when the newest one is of another class, so a test can
    // wait for a report with buttons to follow a progress alert.
    kelvane::gui::AlertWithButtons* lastAlert() const
    {
        return dynamic_cast<kelvane::gui::AlertWithButtons*> (frame->getAlertManager().getAlerts().getLast());
    }

    int alertCount() const { return frame->getAlertManager().getAlerts().size(); }

    bool isRescanning() const
    {
        for (auto* alert : frame->getAlertManager().getAlerts())
            if (alert->title == "REFRESHING...")
                return true;
        return false;
    }

    /** Clicks the last alert's button of that text and lets the alert go. */
    void press (const juce::String& text)
    {
        auto* alert = lastAlert();
        ASSERT_NE (alert, nullptr);
        // triggerClick() posts the click as a message, so no handler changes the button list
        // during this loop; the pump below delivers it. A text that matches no button clicks
        // nothing.
        for (auto* button : alert->buttons)
            if (button->getButtonText() == text)
                button->triggerClick();
        test::pumpMessages();
    }

    void waitForAlertsToGo()
    {
        ASSERT_TRUE (test::pumpUntil ([this] { return frame->getAlertManager().getAlerts().isEmpty(); }));
    }

    juce::StringArray paths() const
    {
        juce::StringArray list;
        for (const auto& f : store->directories)
            list.add (f.getFullPathName());
        return list;
    }

    test::ScopedPresetHome home;
    test::TreeStateHost host;
    // Takes its folder from home, so home has to be declared first: members are built in
    // declaration order.
    std::shared_ptr<kelvane::gui::RecordingPlatformServices> desktop =
        std::make_shared<kelvane::gui::RecordingPlatformServices> (home.folder());
    std::unique_ptr<Lumetra_PatchManager> store;
    std::unique_ptr<Lumetra_PatchBrowser> frame;
};

} // namespace test
