/*
 * Runs the project's install script in a child process against throwaway build and home folders,
 * then judges it by its exit code, its output and the files it leaves. Small text files stand in
 * for the plug-in binaries, so their content shows which copy survived and their modification
 * times decide what counts as newer. One test goes through the states an installed copy can be in,
 * the other leaves one of the two bundles unbuilt.
 */
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <optional>

namespace
{
/** A folder laid out as the build lays out its plug-ins, with one file per bundle. */
struct Bundles
{
    explicit Bundles (const juce::File& root)
        : vst3 (root.getChildFile ("VST3/Lumetra FM.vst3/Contents/x86_64-linux/Lumetra FM.so")),
          lv2 (root.getChildFile ("LV2/Lumetra FM.lv2/Lumetra FM.so"))
    {
    }

    // Returns void because the ASSERT_ macros need it; a failed one leaves this method, not the
    // calling test.
    void write (const juce::String& text, juce::Time time) const
    {
        for (const auto& f : { vst3, lv2 })
        {
            ASSERT_TRUE (f.getParentDirectory().createDirectory());
            ASSERT_TRUE (f.replaceWithText (text));
            // Comes after the text, since writing the file would set its time anew.
            ASSERT_TRUE (f.setLastModificationTime (time));
        }
    }

    juce::File vst3, lv2;
};

struct Run
{
    // Stays -1 when the process could not be started, which neither test takes for a result.
    int exitCode = -1;
    juce::String output;
};

Run runInstaller (const juce::File& home, const juce::File& built)
{
    juce::ChildProcess process;
    // The variables are set through env for the child alone, so the test's own environment stays
    // as it is and the script sees the temporary home.
    const juce::StringArray command { "env",
                                      "HOME=" + home.getFullPathName(),
                                      "PLUGIN_DIR=" + built.getFullPathName(),
                                      "bash",
                                      juce::String (LUMETRA_SOURCE_DIR) + "/scripts/install-plugins.sh" };
    Run run;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    // Read before waiting: a child that fills the pipe would block until someone empties it. Both
    // output streams arrive here, so error messages can be checked as well.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000 * test::waitScale);
    run.exitCode = (int) process.getExitCode();
    return run;
}
} // namespace

TEST (InstallPlugins, CopiesEachBundleUnlessTheInstalledOneIsAsNewOrNewer)
{
    const auto now = juce::Time::getCurrentTime();
    const auto hourAgo = now - juce::RelativeTime::hours (1);
    const auto hourAhead = now + juce::RelativeTime::hours (1);

    // The build is dated one hour ago. A copy from two hours ago is replaced; one dated an hour
    // ahead stays, and so does one of exactly the same time.
    const struct
    {
        const char* what;
        std::optional<juce::Time> installed; // the copy already there, if any
        bool replaced;
    } cases[] = {
        { "nothing installed yet", std::nullopt, true },
        { "an older copy installed", hourAgo - juce::RelativeTime::hours (1), true },
        { "a newer copy installed", hourAhead, false },
        { "the same build installed", hourAgo, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Supplies an unused path rather than a file, so folders can be created beneath it; each
        // case gets a new one.
        const juce::TemporaryFile folder;
        const auto home = folder.getFile().getChildFile ("home");
        const Bundles built (folder.getFile().getChildFile ("built"));
        built.write ("new build", hourAgo);

        // The installed bundles lie in the user's folders, under the same names.
        const auto vst3 = home.getChildFile (".vst3/Lumetra FM.vst3/Contents/x86_64-linux/Lumetra FM.so");
        const auto lv2 = home.getChildFile (".lv2/Lumetra FM.lv2/Lumetra FM.so");

        // Without an installed copy not even the home folder exists, so the script has to create
        // the whole path.
        if (c.installed.has_value())
            for (const auto& f : { vst3, lv2 })
            {
                ASSERT_TRUE (f.getParentDirectory().createDirectory());
                ASSERT_TRUE (f.replaceWithText ("installed before"));
                ASSERT_TRUE (f.setLastModificationTime (*c.installed));
            }

        const auto run = runInstaller (home, folder.getFile().getChildFile ("built"));
        EXPECT_EQ (run.exitCode, 0) << run.output;

        for (const auto& f : { vst3, lv2 })
        {
            SCOPED_TRACE (f.getFullPathName());
            // The two texts differ, so the content tells whether the script copied over the file
            // or left it alone.
            EXPECT_EQ (f.loadFileAsString(), c.replaced ? "new build" : "installed before");
        }

        // No staging folder is left beside the bundles.
        EXPECT_EQ (home.getChildFile (".vst3").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ (home.getChildFile (".lv2").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

TEST (InstallPlugins, AnUnbuiltBundleIsReportedAndTheOtherStillInstalled)
{
    const juce::TemporaryFile folder;
    const auto home = folder.getFile().getChildFile ("home");
    const auto built = folder.getFile().getChildFile ("built");
    const auto lv2 = built.getChildFile ("LV2/Lumetra FM.lv2/Lumetra FM.so");
    // Only the LV2 half of the build is laid out; Bundles is not used because it writes both.
    ASSERT_TRUE (lv2.getParentDirectory().createDirectory());
    ASSERT_TRUE (lv2.replaceWithText ("lv2 only"));

    const auto run = runInstaller (home, built);
    // The missing bundle makes the whole run fail, although the LV2 one is still copied.
    EXPECT_EQ (run.exitCode, 1);
    EXPECT_TRUE (run.output.contains ("Lumetra FM.vst3 has not been built")) << run.output;
    EXPECT_EQ (home.getChildFile (".lv2/Lumetra FM.lv2/Lumetra FM.so").loadFileAsString(), "lv2 only");
    // Not even an empty folder may appear for the bundle that was skipped.
    EXPECT_FALSE (home.getChildFile (".vst3").exists());
}
