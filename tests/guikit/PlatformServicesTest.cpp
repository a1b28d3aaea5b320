/*
 * Exercises the Linux desktop services against a changed environment, temporary folders and small
 * programs put on PATH, and then the recording substitute used in their place. Launching,
 * revealing and message boxes answer through callbacks, so the tests pump the message loop until
 * an answer comes, or pump it once to show that none does. The return value of a launch says
 * whether it was begun; the callback says whether a program took the target. ScopedEnv keeps
 * changes of the environment from leaking into the next test.
 */
#include "guikit/LinuxPlatformServices.h"
#include "guikit/RecordingPlatformServices.h"
#include "support/DesktopWindows.h"
#include "support/FakeOpeners.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

using kelvane::gui::LinuxPlatformServices;
using kelvane::gui::PlatformServices;
using kelvane::gui::RecordingPlatformServices;

namespace
{
// Sets an environment variable for one test and restores it.
class ScopedEnv
{
public:
    // A null value removes the variable for the lifetime of the object. The name is kept as a
    // pointer, so it has to outlive the object, as a literal does; the destructor uses it again.
    ScopedEnv (const char* variableName, const char* value) : name (variableName)
    {
        // The old value is copied at once, since the setenv or unsetenv that follows may
        // invalidate the pointer from getenv.
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    // A variable that was missing is removed again and not set to an empty string, which a program
    // can tell apart.
    ~ScopedEnv()
    {
        if (hadValue)
            setenv (name, previous.c_str(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::string previous;
    // Needed besides previous, which is empty both for a missing variable and for one set to
    // nothing.
    bool hadValue = false;
};

TEST (LinuxPlatformServices, XdgFoldersFollowTheBaseDirectoryRule)
{
    // Made before the variables change, so the loop also shows that the folder is worked out at
    // each call and not kept from construction.
    LinuxPlatformServices services;
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    struct Case
    {
        const char* value;
        juce::File expected;
    };
    // An absolute path is taken as it is; a relative one is ignored and gives the same default as
    // no value.
    for (const auto& c : { Case { "/tmp/xdg-data", juce::File ("/tmp/xdg-data") },
                           Case { "relative/data", home.getChildFile (".local/share") },
                           Case { nullptr, home.getChildFile (".local/share") } })
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "(unset)");
        ScopedEnv env ("XDG_DATA_HOME", c.value);
        EXPECT_EQ (services.getSpecialFolder (PlatformServices::Folder::userData), c.expected);
    }

    ScopedEnv config ("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ (services.getSpecialFolder (PlatformServices::Folder::userConfig), home.getChildFile (".config"));
    EXPECT_EQ (services.getSpecialFolder (PlatformServices::Folder::userHome), home);
    // Just the type is checked here; the object from makeDefault is gone at the end of the
    // statement.
    EXPECT_NE (dynamic_cast<LinuxPlatformServices*> (PlatformServices::makeDefault().get()), nullptr);
}

TEST (LinuxPlatformServices, TrashIsMadeInTheDataFolderWhenMissing)
{
    const auto data = juce::File::createTempFile ("xdg-data");
    // The temporary string behind the pointer lives until the constructor is done, and setenv
    // makes its own copy.
    ScopedEnv env ("XDG_DATA_HOME", data.getFullPathName().toRawUTF8());
    const auto file = data.getChildFile ("victim.txt");
    // createTempFile picks a free name without making anything, so the folder has to be created
    // before the file is written. It holds no Trash yet.
    ASSERT_TRUE (data.createDirectory());
    ASSERT_TRUE (file.replaceWithText ("x"));

    LinuxPlatformServices services;
    EXPECT_TRUE (services.moveToTrash (file));
    EXPECT_FALSE (file.exists());
    // The trashed file and its info record must carry the same name, as that is how a desktop
    // pairs them when restoring.
    EXPECT_TRUE (data.getChildFile ("Trash/files/victim.txt").existsAsFile());
    EXPECT_TRUE (data.getChildFile ("Trash/info/victim.txt.trashinfo").existsAsFile());
    EXPECT_FALSE (services.moveToTrash (file)); // gone already
    data.deleteRecursively();
}

TEST (LinuxPlatformServices, OnlyPlainWebAddressesAreLaunched)
{
    struct Case
    {
        const char* address;
        bool safe;
    };
    // Accepted are http and https with a host, including the query's own characters. Refused are
    // other schemes, plain paths, a missing host, and addresses holding quotes, blanks, dollar
    // signs, backquotes or backslashes.
    for (const auto& c : { Case { "https://example.org/manual", true }, Case { "http://example.org/a?b=c&d=e#f", true },
                           Case { "not a url", false }, Case { "file:///etc/passwd", false },
                           Case { "javascript:alert(1)", false }, Case { "/usr/bin/xterm", false },
                           Case { "https://", false }, Case { "https://x/\"; rm -rf ~", false },
                           Case { "https://x/$(id)", false }, Case { "https://x/`id`", false },
                           Case { "https://x/a\\b", false } })
    {
        SCOPED_TRACE (c.address);
        EXPECT_EQ (LinuxPlatformServices::isSafeWebAddress (c.address), c.safe);
    }

    // Refused without starting anything.
    LinuxPlatformServices services;
    bool told = false;
    EXPECT_FALSE (services.launchURL (juce::URL ("https://x/$(id)"), [&told] (bool) { told = true; }));
    // A callback posted to the loop would arrive late, so the loop gets a turn before told is
    // checked.
    test::pumpMessages();
    EXPECT_FALSE (told);
}

struct OpenerCase
{
    const char* name;
    std::vector<std::pair<const char*, int>> programs; // on PATH: name, exit status (0 takes the target)
    bool opened;
    const char* openedBy; // the program that took the target, or none
};

// GoogleTest finds this by its name and argument type and uses it in failure messages, where it
// would otherwise print the struct's raw bytes.
void PrintTo (const OpenerCase& c, std::ostream* os) { *os << c.name; }

class WebAddressOpeners : public ::testing::TestWithParam<OpenerCase> {};

TEST_P (WebAddressOpeners, FirstOneThatTakesItOpensTheAddressAndNothingIsLeftToReap)
{
    const test::FakeOpeners openers (GetParam().programs);

    // Blanks, quotes and the shell's characters are refused before; what stays
    // (here "&" and "#") reaches the opener whole, as JUCE writes the address.
    const juce::URL url ("https://example.org/a?b=c&d=e#h");
    // JUCE keeps the query's parameters apart from the address; true puts them back, so this is
    // the full text the opener should get.
    const auto address = url.toString (true);
    LinuxPlatformServices services;
    // Empty means no answer yet, which must differ from an answer of false: the cases where no
    // program takes the target wait for exactly that.
    std::optional<bool> opened;
    ASSERT_TRUE (services.launchURL (url, [&opened] (bool o) { opened = o; }));
    ASSERT_TRUE (test::pumpUntil ([&opened] { return opened.has_value(); }));
    EXPECT_EQ (*opened, GetParam().opened);

    if (GetParam().openedBy != nullptr)
    {
        EXPECT_EQ (openers.argumentOf (GetParam().openedBy), address);
    }
    // A child that ended but was not waited for stays defunct. Counting right after the answer
    // requires the reaping to be done by then.
    EXPECT_EQ (test::defunctChildren(), 0);
}

// In the second case xdg-open exits with 3, so x-www-browser is tried, exits with 0 and counts as
// the opener. With an empty list the launch still begins, and the answer is false.
INSTANTIATE_TEST_SUITE_P (Table, WebAddressOpeners, ::testing::Values (
    OpenerCase { "XdgOpen", { { "xdg-open", 0 }, { "firefox", 0 } }, true, "xdg-open" },
    OpenerCase { "AFailingOneLeavesItToTheNext", { { "xdg-open", 3 }, { "x-www-browser", 0 } }, true, "x-www-browser" },
    OpenerCase { "NoneOnThePath", {}, false, nullptr },
    OpenerCase { "NoneThatTakesIt", { { "xdg-open", 4 }, { "firefox", 1 } }, false, nullptr }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

class FolderOpeners : public ::testing::TestWithParam<OpenerCase> {};

TEST_P (FolderOpeners, FirstOneThatTakesItShowsTheFilesFolderAndNothingIsLeftToReap)
{
    const test::FakeOpeners openers (GetParam().programs);

    // The shell's characters in the name stay text: the path is an argument.
    const auto folder = openers.root.getChildFile ("a b $(touch x) `id` \"q\"");
    const auto file = folder.getChildFile ("Patch.xml");
    // Creating the file makes its missing parent folder too.
    ASSERT_TRUE (file.create());
    LinuxPlatformServices services;

    // A file is shown by opening the folder it is in, a folder by opening itself, so both rounds
    // expect the same argument.
    for (const auto& shown : { file, folder })
    {
        SCOPED_TRACE (shown.getFullPathName());
        std::optional<bool> opened;
        ASSERT_TRUE (services.revealToUser (shown, [&opened] (bool o) { opened = o; }));
        ASSERT_TRUE (test::pumpUntil ([&opened] { return opened.has_value(); }));
        EXPECT_EQ (*opened, GetParam().opened);
        if (GetParam().openedBy != nullptr)
        {
            EXPECT_EQ (openers.argumentOf (GetParam().openedBy), folder.getFullPathName());
        }
        EXPECT_EQ (test::defunctChildren(), 0);
    }
    // Had a shell expanded the name, its touch command would have left a file "x" in the working
    // directory.
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());

    // Nothing to show: nothing is started, and nothing answers.
    bool told = false;
    // Neither the file nor its parent "gone" exists, so there is no folder to fall back on; the
    // next call passes an empty path.
    EXPECT_FALSE (services.revealToUser (openers.root.getChildFile ("gone/Patch.xml"), [&told] (bool) { told = true; }));
    EXPECT_FALSE (services.revealToUser (juce::File(), [&told] (bool) { told = true; }));
    test::pumpMessages();
    EXPECT_FALSE (told);
}

INSTANTIATE_TEST_SUITE_P (Table, FolderOpeners, ::testing::Values (
    OpenerCase { "XdgOpen", { { "xdg-open", 0 }, { "nautilus", 0 } }, true, "xdg-open" },
    OpenerCase { "AFailingOneLeavesItToTheNext", { { "xdg-open", 3 }, { "nautilus", 0 } }, true, "nautilus" },
    OpenerCase { "NoneOnThePath", {}, false, nullptr },
    OpenerCase { "NoneThatTakesIt", { { "xdg-open", 4 }, { "dolphin", 1 } }, false, nullptr }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RecordingPlatformServices, RecordsCallsAndWaitsForAnswers)
{
    RecordingPlatformServices services (juce::File ("/fake"));
    EXPECT_TRUE (services.launchURL (juce::URL ("https://example.org/manual"), nullptr));
    // The preset result is what moveToTrash returns; the call is recorded all the same, as the
    // count of 1 at the end shows.
    services.trashResult = false;
    EXPECT_FALSE (services.moveToTrash (juce::File ("/fake/a.xml")));
    services.revealToUser (juce::File ("/fake/b.xml"), nullptr);

    // Starts as a path no answer gives, so that an empty file, the answer for a cancelled choice,
    // can be told from no answer.
    juce::File chosen ("/unset");
    services.chooseFolderAsync ("Pick", juce::File ("/fake"), [&] (juce::File f) { chosen = f; });
    ASSERT_EQ (services.choices.size(), 1u);
    EXPECT_TRUE (services.choices[0].folder);
    EXPECT_EQ (chosen, juce::File ("/unset")); // nothing until answered
    EXPECT_TRUE (services.answerChoice ({}));
    EXPECT_EQ (chosen, juce::File());
    // The one pending choice was used up by the answer before, so there is nothing left to answer.
    EXPECT_FALSE (services.answerChoice ({}));

    int result = -1;
    services.showMessageBoxAsync (juce::MessageBoxOptions().withTitle ("Oops").withMessage ("Bad file"),
                                  [&] (int r) { result = r; });
    ASSERT_EQ (services.messageBoxes.size(), 1u);
    EXPECT_EQ (services.messageBoxes[0].message, "Bad file");
    services.answerMessageBox (1);
    EXPECT_EQ (result, 1);

    EXPECT_EQ (services.urls, std::vector<juce::String> { "https://example.org/manual" });
    EXPECT_EQ (services.trashed.size(), 1u);
    EXPECT_EQ (services.revealed.size(), 1u);
    EXPECT_EQ (services.getSpecialFolder (PlatformServices::Folder::userData), juce::File ("/fake/data"));
}

TEST (LinuxPlatformServicesWindow, MessageBoxReportsItsButton)
{
    LinuxPlatformServices services;
    int result = -1;
    services.showMessageBoxAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle ("Warning")
                                      .withMessage ("Something")
                                      .withButton ("OK"),
                                  [&] (int r) { result = r; });

    auto* modal = juce::ModalComponentManager::getInstance();
    // The box may open some turns after the call. The limit of 200 rounds lets a missing box fail
    // the test instead of hanging it.
    for (int i = 0; i < 200 && modal->getNumModalComponents() == 0; ++i)
        test::pumpMessages();
    ASSERT_EQ (modal->getNumModalComponents(), 1);
    auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
    // The box has to be JUCE's own AlertWindow; a native dialog could not be found or closed this
    // way.
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getName(), "Warning");

    // Stands for a click on the button. The result comes back through the message loop, hence the
    // second wait, which ends once result is no longer -1.
    box->exitModalState (1);
    for (int i = 0; i < 200 && result < 0; ++i)
        test::pumpMessages();
    EXPECT_EQ (result, 1);
}
} // namespace
