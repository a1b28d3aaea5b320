#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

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
