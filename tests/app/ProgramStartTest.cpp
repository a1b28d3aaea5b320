// The built program before JUCE starts: "--help" prints the usage, and with no X
// display to open it says so in one line and exits 1. Either way it leaves every
// file of the user's home as it was.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "support/ChildProcesses.h"

#include <csignal>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** Path, size, time and bytes of every file under the folder. */
std::map<juce::String, juce::String> filesUnder (const juce::File& folder)
{
    std::map<juce::String, juce::String> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto& file = entry.getFile();
        files[file.getRelativePathFrom (folder)] = file.isDirectory()
                                                     ? juce::String ("folder")
                                                     : juce::String (file.getSize()) + " "
                                                           + juce::String (file.getLastModificationTime().toMilliseconds())
                                                           + " " + file.loadFileAsString();
    }
    return files;
}

struct Run
{
    int status = -1;
    juce::String out, err;
};

/** Runs the program with the environment given (nothing else of the test's). */
Run runProgram (const std::vector<std::string>& args, const std::vector<std::string>& environment,
                const juce::File& outputs)
{
    const auto outFile = outputs.getChildFile ("out.txt"), errFile = outputs.getChildFile ("err.txt");
    std::vector<std::string> all { LUMETRA_APP_PATH };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    auto env = environment;
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    const std::string outPath = outFile.getFullPathName().toStdString(), errPath = errFile.getFullPathName().toStdString();

    Run run;
    const pid_t parent = getpid();
    const pid_t pid = fork();

    if (pid == 0)
    {
        // Only async-signal-safe calls here. Killed with the test, should it hang.
        test::endWithParent (parent, SIGKILL);
        const int in = open ("/dev/null", O_RDONLY), out = open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                  err = open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2 (in, 0) < 0 || dup2 (out, 1) < 0 || dup2 (err, 2) < 0)
            _exit (126);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    if (pid > 0)
    {
        // The program ends at once in every case here; ctest's limit bounds a hang.
        int status = 0;
        if (waitpid (pid, &status, 0) == pid && WIFEXITED (status))
            run.status = WEXITSTATUS (status);
    }

    run.out = outFile.loadFileAsString();
    run.err = errFile.loadFileAsString();
    return run;
}

struct StartCase
{
    const char* name;
    std::vector<std::string> args;
    const char* display; // null: DISPLAY unset
    int status;
    const char* out; // the start of standard output
    const char* err; // all of standard error
};

void PrintTo (const StartCase& c, std::ostream* os) { *os << c.name; }

class ProgramStart : public ::testing::TestWithParam<StartCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (root.createDirectory());
        ASSERT_TRUE (home.getChildFile (".config/Kelvane/Lumetra FM").createDirectory());
        // What a user has: settings (one of them not even readable as settings) and a preset.
        ASSERT_TRUE (home.getChildFile (".config/Kelvane/Lumetra FM/Lumetra FM.settings")
                         .replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>\n"));
        ASSERT_TRUE (home.getChildFile (".config/Kelvane/Lumetra FM/midi.xml").replaceWithText ("not xml"));
        ASSERT_TRUE (home.getChildFile (".local/share/Kelvane/Lumetra FM/Presets").createDirectory());
        ASSERT_TRUE (home.getChildFile (".local/share/Kelvane/Lumetra FM/Presets/Pad.xml").replaceWithText ("<x/>"));
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFiles))
            entry.getFile().setLastModificationTime (juce::Time (2025, 0, 1, 12, 0));
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root = juce::File::createTempFile ("program-start");
    juce::File home = root.getChildFile ("home");
};

TEST_P (ProgramStart, EndsBeforeJuceStartsAndTouchesNoFile)
{
    const auto& c = GetParam();
    std::vector<std::string> environment { "HOME=" + home.getFullPathName().toStdString(),
                                           "PATH=/usr/bin:/bin", "LANG=C.UTF-8" };
    if (c.display != nullptr)
        environment.push_back (std::string ("DISPLAY=") + c.display);

    const auto before = filesUnder (home);
    const auto run = runProgram (c.args, environment, root);

    EXPECT_EQ (run.status, c.status);
    EXPECT_TRUE (run.out.startsWith (c.out)) << run.out;
    EXPECT_EQ (run.err, juce::String (c.err));
    EXPECT_EQ (filesUnder (home), before) << "the home's files are as they were, and no file was added";
}

INSTANTIATE_TEST_SUITE_P (Table, ProgramStart, ::testing::Values (
    StartCase { "WithoutADisplay", {}, nullptr, 1, "",
                "Lumetra FM: no X display (DISPLAY is not set); start it in an X session or under xvfb-run\n" },
    StartCase { "WithAnEmptyDisplay", {}, "", 1, "",
                "Lumetra FM: no X display (DISPLAY is not set); start it in an X session or under xvfb-run\n" },
    // A display number no X server here uses.
    StartCase { "WithADisplayThatDoesNotAnswer", {}, ":4711", 1, "", "Lumetra FM: cannot open the X display \":4711\"\n" },
    StartCase { "HelpWithoutADisplay", { "--help" }, nullptr, 0, "Usage: \"Lumetra FM\" [--help]\n", "" },
    StartCase { "HelpAfterAnotherArgument", { "-x", "--help" }, ":4711", 0, "Usage: \"Lumetra FM\" [--help]\n", "" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
