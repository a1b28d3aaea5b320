#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#if LUMETRA_TEST_HAVE_X11
 #include "support/XErrorHandling.h"
#endif

namespace
{
/** Keeps JUCE initialised (MessageManager and friends) for the whole run, so
    value trees, timers and callAsync work in any test without each fixture
    setting JUCE up again. */
class JuceEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }

    // Shut JUCE down before main returns, while everything it uses still exists.
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
#ifdef LUMETRA_TEST_HOME
    // ctest sets this too; doing it here also keeps a test binary run by hand
    // away from the real ~/.config.
    setenv ("HOME", LUMETRA_TEST_HOME, 1);
#endif

#ifdef LUMETRA_TEST_FACTORY_PRESETS
    // The factory presets of an installation (/opt) are the machine's, not the
    // suite's: every test sees a factory folder that nothing made, unless it sets
    // one of its own (the program reads this variable, presets/Paths.h).
    setenv ("LUMETRA_FACTORY_PRESETS", LUMETRA_TEST_FACTORY_PRESETS, 1);
#endif

    // The caller's XDG folders would stand in for the test home's.
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");

    // Ends with whatever runs it (ctest, a shell): a killed run leaves no test
    // behind, and the test's own children end with it (support/ChildProcesses.h).
    // Not when the runner has gone already (then the parent is another process).
    if (const auto runner = getppid(); runner > 1)
        if (prctl (PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() != runner)
            return 1;

#if LUMETRA_TEST_HAVE_X11
    test::installXErrorHandler();
    test::reportRefusedDisplay();
#endif

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
