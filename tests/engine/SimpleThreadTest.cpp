#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (SimpleThread, OnlyTheMessageThreadIsTheMessageThread)
{
    // The test runner made the message manager on this thread.
    ASSERT_NE (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_TRUE (isMessageThread());
    EXPECT_TRUE (isMessageThread()); // the cached answer

    bool other = true, otherAgain = true;
    std::thread audio ([&]
    {
        other = isMessageThread();
        otherAgain = isMessageThread();
    });
    audio.join();
    EXPECT_FALSE (other);
    EXPECT_FALSE (otherAgain);
}

TEST (SimpleThread, TheAnswerFollowsTheMessageThreadWhenItMoves)
{
    // JUCE's Linux plug-in wrappers move the message thread to a host's GUI thread
    // and back without a new message manager. Each thread asks before and after.
    auto* mm = juce::MessageManager::getInstance();
    ASSERT_TRUE (isMessageThread());

    struct Answers
    {
        bool before = true, during = false, duringOnTheAudioSide = false;
    } gui;
    bool stayedOnAudioSide = true, oldThreadDuring = true, oldThreadOnAudioSide = true;

    std::atomic<int> step { 0 };
    std::thread host ([&]
    {
        gui.before = isMessageThread();
        mm->setCurrentThreadAsMessageThread();
        gui.during = isMessageThread();
        {
            const SimpleAudioThreadScope audioSide;
            gui.duringOnTheAudioSide = isMessageThread();
        }
        step = 1;

        while (step.load() != 2)
            std::this_thread::yield();
    });

    while (step.load() != 1)
        std::this_thread::yield();

    // This thread, where the manager was made, is no longer the message thread.
    oldThreadDuring = isMessageThread();
    {
        const SimpleAudioThreadScope audioSide;
        oldThreadOnAudioSide = isMessageThread();
    }

    std::thread audio ([&]
    {
        const SimpleAudioThreadScope audioSide;
        stayedOnAudioSide = isMessageThread();
    });
    audio.join();

    step = 2;
    host.join();
    mm->setCurrentThreadAsMessageThread();

    EXPECT_FALSE (gui.before);
    EXPECT_TRUE (gui.during);
    EXPECT_TRUE (gui.duringOnTheAudioSide);
    EXPECT_FALSE (oldThreadDuring);
    EXPECT_FALSE (oldThreadOnAudioSide);
    EXPECT_FALSE (stayedOnAudioSide);
    EXPECT_TRUE (isMessageThread()) << "moved back";
}
