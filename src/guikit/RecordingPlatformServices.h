#pragma once

#include "guikit/PlatformServices.h"

#include <vector>

namespace kelvane::gui
{

/** Platform services that touch nothing: every call is recorded, and the
    answers are set by the caller. A trash call succeeds when trashResult says
    so (copies alike); a chooser or message box waits until the test answers it. Special
    folders lie under root. Message thread; for tests and headless runs. */
class RecordingPlatformServices : public PlatformServices
{
public:
    struct Choice
    {
        juce::String title;
        juce::File initialLocation;
        juce::String patterns;
        bool forSaving = false;
        bool folder = false;
        ChoiceCallback callback;
    };

    struct MessageBox
    {
        juce::String title, message;
        std::function<void (int)> onResult;
    };

    explicit RecordingPlatformServices (juce::File rootFolder = {}) : root (std::move (rootFolder)) {}

    /** Records the address; when urlResult is true, the callback waits in
        urlCallbacks for the test to tell what became of it. */
    bool launchURL (const juce::URL& url, OpenedCallback opened) override
    {
        urls.push_back (url.toString (true));
        if (urlResult)
            urlCallbacks.push_back (std::move (opened));
        return urlResult;
    }

    bool moveToTrash (const juce::File& file) override
    {
        trashed.push_back (file);
        return trashResult;
    }

    bool copyToTrash (const juce::File& file) override
    {
        copiedToTrash.push_back (file);
        return trashResult;
    }

    /** Records the file; when revealResult is true, the callback waits in
        revealCallbacks for the test to tell what became of it. */
    bool revealToUser (const juce::File& file, OpenedCallback shown) override
    {
        revealed.push_back (file);
        if (revealResult)
            revealCallbacks.push_back (std::move (shown));
        return revealResult;
    }

    void chooseFileAsync (const juce::String& title, const juce::File& initialLocation, const juce::String& patterns,
                          bool forSaving, ChoiceCallback callback) override
    {
        choices.push_back ({ title, initialLocation, patterns, forSaving, false, std::move (callback) });
    }

    void chooseFolderAsync (const juce::String& title, const juce::File& initialLocation,
                            ChoiceCallback callback) override
    {
        choices.push_back ({ title, initialLocation, {}, false, true, std::move (callback) });
    }

    void showMessageBoxAsync (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) override
    {
        messageBoxes.push_back ({ options.getTitle(), options.getMessage(), std::move (onResult) });
    }

    juce::File getSpecialFolder (Folder folder) override
    {
        static const char* const names[] { "home", "documents", "music", "desktop", "data", "config", "temporary" };
        return root.getChildFile (names[(int) folder]);
    }

    /** Answers the oldest open chooser (an empty file: cancelled) and forgets it. */
    bool answerChoice (const juce::File& chosen)
    {
        if (choices.empty())
            return false;
        auto choice = std::move (choices.front());
        choices.erase (choices.begin());
        if (choice.callback)
            choice.callback (chosen);
        return true;
    }

    /** Answers the oldest open message box and forgets it. */
    bool answerMessageBox (int result)
    {
        if (messageBoxes.empty())
            return false;
        auto box = std::move (messageBoxes.front());
        messageBoxes.erase (messageBoxes.begin());
        if (box.onResult)
            box.onResult (result);
        return true;
    }

    juce::File root;
    bool trashResult = true;
    bool urlResult = true;
    bool revealResult = true;
    std::vector<juce::String> urls;
    std::vector<OpenedCallback> urlCallbacks, revealCallbacks;
    std::vector<juce::File> trashed, copiedToTrash, revealed;
    std::vector<Choice> choices;
    std::vector<MessageBox> messageBoxes;
};

} // namespace kelvane::gui
