// The application's quit request. quit() stops the message loop for good, so
// these cases live apart from the suites that keep using the message queue;
// ctest runs each case in a process of its own.

#include "AppTestSupport.h"

#include "app/LumetraPluginStandalone.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
bool quitWasRequested()
{
    return juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

TEST (QuitRequest, DismissesModalComponentsAndQuitsOnTheRetry)
{
    test::TemporaryHome home;
    lumetra::PluginStandalone app;
    ASSERT_FALSE (quitWasRequested());

    int result = -1;
    juce::Component dialog;
    dialog.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }));
    ASSERT_TRUE (dialog.isCurrentlyModal());

    app.systemRequestedQuit();

    EXPECT_FALSE (dialog.isCurrentlyModal());
    test::pumpMessages();
    EXPECT_EQ (result, 0) << "dismissed with result 0";
    EXPECT_FALSE (quitWasRequested()) << "the quit waits for the retry";

    // The retry runs on a one-shot timer; poll for it with a bound.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60) * test::waitScale;
    while (! quitWasRequested() && std::chrono::steady_clock::now() < end)
    {
        test::pumpMessages();
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    EXPECT_TRUE (quitWasRequested());
}

TEST (QuitRequest, WithNothingModalQuitsAtOnce)
{
    test::TemporaryHome home;
    lumetra::PluginStandalone app;

    app.systemRequestedQuit();

    EXPECT_TRUE (quitWasRequested());
}
} // namespace
