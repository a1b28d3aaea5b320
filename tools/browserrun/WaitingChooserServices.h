#pragma once

#include "guikit/PlatformServices.h"

#include <deque>
#include <memory>

namespace lumetra
{

/** browserrun's desktop: file and folder choosers wait for the script's
    "choose" command instead of opening a dialogue; everything else (trash,
    reveal, addresses, message boxes, folders) is the real desktop's.
    Message thread. */
class WaitingChooserServices final : public kelvane::gui::PlatformServices
{
public:
    explicit WaitingChooserServices (std::shared_ptr<kelvane::gui::PlatformServices> desktopServices)
        : desktop (std::move (desktopServices))
    {
    }

    bool launchURL (const juce::URL& url, OpenedCallback opened) override
    {
        return desktop->launchURL (url, std::move (opened));
    }
    bool moveToTrash (const juce::File& file) override { return desktop->moveToTrash (file); }
    bool copyToTrash (const juce::File& file) override { return desktop->copyToTrash (file); }
    bool revealToUser (const juce::File& file, OpenedCallback shown) override
    {
        return desktop->revealToUser (file, std::move (shown));
    }

    void chooseFileAsync (const juce::String& title, const juce::File&, const juce::String&, bool,
                          ChoiceCallback callback) override
    {
        waiting.push_back ({ title, std::move (callback) });
    }

    void chooseFolderAsync (const juce::String& title, const juce::File&, ChoiceCallback callback) override
    {
        waiting.push_back ({ title, std::move (callback) });
    }

    void showMessageBoxAsync (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) override
    {
        desktop->showMessageBoxAsync (options, std::move (onResult));
    }

    juce::File getSpecialFolder (Folder folder) override { return desktop->getSpecialFolder (folder); }

    /** The titles of the choosers waiting, oldest first. */
    juce::StringArray waitingTitles() const
    {
        juce::StringArray titles;
        for (const auto& chooser : waiting)
            titles.add (chooser.title);
        return titles;
    }

    /** Answers the oldest waiting chooser (an empty file: cancelled); false when none waits. */
    bool answer (const juce::File& chosen)
    {
        if (waiting.empty())
            return false;
        auto chooser = std::move (waiting.front());
        waiting.pop_front();
        if (chooser.callback)
            chooser.callback (chosen);
        return true;
    }

private:
    struct Chooser
    {
        juce::String title;
        ChoiceCallback callback;
    };

    std::shared_ptr<kelvane::gui::PlatformServices> desktop;
    std::deque<Chooser> waiting;
};

} // namespace lumetra
