// "Show Patch File" and the directory menu's "Show Folder" on the desktop's
// own services, with fake openers on PATH: the first that takes the folder
// shows it, a failing one passes it on, and when none takes it the browser's
// alert says where the file is. No opener is left for the program to reap.
#include "browser/directory/FrameWithDesktop.h"

#include "browser/ShowInFileManager.h"
#include "guikit/LinuxPlatformServices.h"
#include "support/FakeOpeners.h"

#include <functional>

using namespace kelvane::zbr;

namespace
{
/** The Linux services, telling the test when an opener's answer came back. */
class AnsweringServices final : public kelvane::gui::PlatformServices
{
public:
    bool launchURL (const juce::URL& url, OpenedCallback opened) override { return own.launchURL (url, std::move (opened)); }
    bool moveToTrash (const juce::File& file) override { return own.moveToTrash (file); }
    bool copyToTrash (const juce::File& file) override { return own.copyToTrash (file); }
    bool revealToUser (const juce::File& file, OpenedCallback shown) override
    {
        started = own.revealToUser (file, [this, shown] (bool opened)
        {
            answered = true;
            if (shown)
                shown (opened);
        });
        return started;
    }
    void chooseFileAsync (const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                          bool forSaving, ChoiceCallback callback) override
    {
        own.chooseFileAsync (title, initialLocation, patterns, forSaving, std::move (callback));
    }
    void chooseFolderAsync (const juce::String& title, const juce::File& initialLocation, ChoiceCallback callback) override
    {
        own.chooseFolderAsync (title, initialLocation, std::move (callback));
    }
    void showMessageBoxAsync (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) override
    {
        own.showMessageBoxAsync (options, std::move (onResult));
    }
    juce::File getSpecialFolder (Folder folder) override { return own.getSpecialFolder (folder); }

    bool started = false, answered = false;

private:
    kelvane::gui::LinuxPlatformServices own;
};

struct OpenerCase
{
    const char* what;
    std::vector<std::pair<const char*, int>> programs; // on PATH: name, exit status (0 takes the folder)
    const char* takenBy;                                // none: the notice shows
};

class ShowInFileManager : public test::FrameWithDesktop
{
public:
    ShowInFileManager() { store->metadataLibrary->setFileActions (services); }

    /** Runs the popup entry of that text of the menu. */
    static void choose (juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
    }

    std::shared_ptr<AnsweringServices> services = std::make_shared<AnsweringServices>();
};

TEST_F (ShowInFileManager, TheFirstOpenerThatTakesItShowsTheFolderElseTheAlertSaysWhereItIs)
{
    const auto preset = home.factory().getChildFile ("Aria.xml");
    ASSERT_TRUE (preset.existsAsFile());

    struct Entry
    {
        const char* what;
        std::function<void()> choose;
        juce::String notice;
    };
    const Entry entries[] {
        { "Show Patch File",
          [this, preset]
          {
              auto& list = frame->patchLibrary.patchList;
              list.selectRow (list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::pathID, preset.getFullPathName())));
              test::pumpMessages();
              choose (list.popup.menu, "Show Patch File");
          },
          "No program could show the file. It is at: " + preset.getFullPathName() },
        { "Show Folder",
          [this]
          {
              menu().directoryList.selectRow (0);
              choose (menu().directoryList.popup.menu, "Show Folder");
          },
          "No program could show the folder. It is at: " + home.factory().getFullPathName() },
    };

    const OpenerCase cases[] {
        { "xdg-open takes it", { { "xdg-open", 0 }, { "nautilus", 0 } }, "xdg-open" },
        { "a failing one passes it on", { { "xdg-open", 3 }, { "nautilus", 0 } }, "nautilus" },
        { "none on PATH", {}, nullptr },
        { "none takes it", { { "xdg-open", 4 }, { "dolphin", 1 } }, nullptr },
    };

    for (const auto& entry : entries)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (entry.what) + ", " + c.what);
            const test::FakeOpeners openers (c.programs);
            services->started = services->answered = false;

            entry.choose();
            ASSERT_TRUE (services->started);
            ASSERT_TRUE (test::pumpUntil ([this] { return services->answered; }));
            test::pumpMessages();

            if (c.takenBy != nullptr)
            {
                EXPECT_EQ (openers.argumentOf (c.takenBy), home.factory().getFullPathName());
                EXPECT_EQ (alertCount(), 0);
            }
            else
            {
                ASSERT_EQ (alertCount(), 1);
                EXPECT_EQ (lastAlert()->title, "WARNING");
                EXPECT_EQ (lastAlert()->message, entry.notice);
                press ("Close");
                waitForAlertsToGo();
            }
            EXPECT_EQ (test::defunctChildren(), 0);
        }
    }
}

TEST_F (ShowInFileManager, TheNoticeNeedsItsOwnerStill)
{
    // The answer comes from the message loop: a list gone by then shows nothing.
    auto recording = std::make_shared<kelvane::gui::RecordingPlatformServices>();
    const auto alerts = frame->alertManager;
    {
        juce::Component owner;
        showInFileManager (*recording, home.factory(), true, owner, alerts);
    }
    ASSERT_EQ (recording->revealCallbacks.size(), 1u);
    recording->revealCallbacks[0] (false);
    EXPECT_EQ (alertCount(), 0);

    // Nothing could be started: the notice shows at once.
    recording->revealResult = false;
    juce::Component owner;
    showInFileManager (*recording, home.factory(), true, owner, alerts);
    ASSERT_EQ (alertCount(), 1);
    EXPECT_EQ (lastAlert()->message, "No program could show the folder. It is at: " + home.factory().getFullPathName());
}
} // namespace
