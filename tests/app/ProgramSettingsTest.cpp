// The built program under real pointer and key input (xdotool) on the test's X
// display: the settings dialogue opened from the face and closed every way, and
// the user's choices (dark mode, Freeze, tempo) kept through every way of quitting.

#include "ProgramTestSupport.h"

#include "support/ChildProcesses.h"
#include "support/FaceLayout.h"
#include "support/Sanitizers.h"

#include "patch/InstrumentPatch.h"
#include "presets/KV_GzipHandler.h"

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using namespace std::chrono_literals;
using test::ChildProcess;
using test::pollUntil;
using test::ScreenRect;
namespace xdo = test::xdo;

constexpr float canvasWidth = 2700.0f;
// JUCE's own title bar on the main window and the dialogue.
constexpr int titleBarHeight = 26;
// How long the program may take to handle input made before, under load.
constexpr auto catchUpBound = test::InputSync::catchUpBound;

/** The canvas box of a face object of the built-in patch (see test::canvasBoxOf). */
juce::Rectangle<float> canvasBoxOf (const std::string& key, const std::string& value)
{
    return test::canvasBoxOf (std::string (lumetra::builtInPatchText()), key, value);
}

/** Where the face lies on the screen: the content of the main window, whose
    editor keeps the canvas's proportions under a title bar and an even border. */
struct FaceOnScreen
{
    explicit FaceOnScreen (ScreenRect window)
    {
        // window = content + 2 border across; content + 2 border + title bar down,
        // and the content is 1.5 times as wide as it is high.
        border = (int) std::lround (1.5 * (window.height - titleBarHeight) - window.width);
        const int width = window.width - 2 * border;
        scale = (float) width / canvasWidth;
        origin = { window.x + border, window.y + border + titleBarHeight };
    }

    juce::Point<int> toScreen (juce::Point<float> canvas) const
    {
        return { origin.x + (int) std::lround (canvas.x * scale), origin.y + (int) std::lround (canvas.y * scale) };
    }

    ScreenRect toScreen (juce::Rectangle<float> canvas) const
    {
        const auto a = toScreen (canvas.getTopLeft()), b = toScreen (canvas.getBottomRight());
        return { a.x, a.y, b.x - a.x, b.y - a.y };
    }

    int border = 0;
    float scale = 1.0f;
    juce::Point<int> origin;
};

//==============================================================================
class ProgramSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (scripts/test.sh runs the suite under xvfb-run)";

        ASSERT_TRUE (xdo::installed()) << "xdotool is missing; scripts/install-deps.sh installs it";

        ASSERT_TRUE (test::runAndRead ("command -v jackd").find ("jackd") != std::string::npos)
            << "jackd is missing; scripts/install-deps.sh installs jackd2";

        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumetra-settings-" + juce::Uuid().toString());
        home = folder.getChildFile ("home");
        home.createDirectory();

        sync = std::make_unique<test::InputSync>();
        ASSERT_TRUE (sync->isOpen()) << "the X display \"" << std::getenv ("DISPLAY") << "\" refused the connection; "
                                     << whatTheProgramSays();

        // A private server with the dummy driver: the program opens the same device
        // on every machine, so the dialogue's device section has one height.
        serverName = "lumetra-settings-" + std::to_string (getpid());
        jackd = std::make_unique<test::PrivateJackServer> (serverName);
        ASSERT_TRUE (jackd->started());
    }

    void TearDown() override
    {
        jackd.reset();
        folder.deleteRecursively();
        sync.reset();
    }

    juce::File settingsFolder() const { return home.getChildFile (".config/Kelvane/Lumetra FM"); }

    /** The program's own account of the display, when the test could not open it. */
    std::string whatTheProgramSays()
    {
        ChildProcess app ({ LUMETRA_APP_PATH }, { "HOME=" + home.getFullPathName().toStdString() }, folder.getChildFile ("display.log"));
        int status = 0;
        app.waitForExit (10s, status);
        return app.report();
    }

    std::unique_ptr<ChildProcess> start()
    {
        log = folder.getChildFile ("app-" + juce::String (++runs) + ".log");
        // Leaks of the audio libraries are not ours (see BuiltProgramTest).
        return std::make_unique<ChildProcess> (std::vector<std::string> { LUMETRA_APP_PATH },
                                               std::vector<std::string> { "HOME=" + home.getFullPathName().toStdString(),
                                                                          "JACK_DEFAULT_SERVER=" + serverName,
                                                                          "ASAN_OPTIONS=detect_leaks=0" },
                                               log);
    }

    /** The main window once it is mapped, and the face's place on the screen. */
    std::optional<FaceOnScreen> waitForFace (ChildProcess& app)
    {
        std::optional<long> window;
        if (! app.waitFor ([&] { return (window = xdo::findVisibleWindow (app.getPid(), "Lumetra FM")).has_value(); }, 60s))
            return std::nullopt;

        mainWindow = *window;
        const auto bounds = xdo::geometry (mainWindow);
        if (! bounds.has_value())
            return std::nullopt;

        return FaceOnScreen (*bounds);
    }

    std::optional<long> settingsWindow (ChildProcess& app) { return xdo::findVisibleWindow (app.getPid(), "Settings"); }

    /** The dialogue's place on the screen, once a search finds it and xdotool can
        read its geometry: under load either may fail for a moment after it maps. */
    std::optional<ScreenRect> settingsGeometry (ChildProcess& app)
    {
        std::optional<ScreenRect> bounds;
        pollUntil ([&]
                   {
                       const auto window = settingsWindow (app);
                       return window.has_value() && (bounds = xdo::geometry (*window)).has_value();
                   },
                   10s);
        return bounds;
    }

    /** Clicks the settings button until the dialogue shows; the dialogue then has the
        keyboard focus, as when it opens (catching up moved it to the main window). */
    bool openSettings (ChildProcess& app, const ScreenRect& button)
    {
        return sync->inputUntil (mainWindow, [&] { xdo::click (button.x + button.width / 2, button.y + button.height / 2); },
                                 [&] { return settingsWindow (app).has_value(); })
            && focusSettings (app);
    }

    /** Gives the dialogue the keyboard focus once it has handled the input made before. */
    bool focusSettings (ChildProcess& app)
    {
        const auto window = settingsWindow (app);
        return window.has_value() && sync->caughtUp (*window, catchUpBound);
    }

    void clickCanvas (const FaceOnScreen& face, juce::Rectangle<float> box)
    {
        const auto p = face.toScreen (box.getCentre());
        xdo::click (p.x, p.y);
    }

    /** The processor's settings file (patch variables) and the user settings tree. */
    juce::String variable (const char* name) const
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile file (settingsFolder().getChildFile ("Lumetra FM.xml"), options);
        return file.getValue (name);
    }

    juce::var userSetting (const char* name) const
    {
        return KV_GzipHandler::getValueTreeFromFile (settingsFolder().getChildFile ("props.kelvane")).getProperty (name);
    }

    int quitAndWait (ChildProcess& app, int signal)
    {
        app.signal (signal);
        int status = -1;
        EXPECT_TRUE (app.waitForExit (60s, status)) << "still running after the signal: " << app.report();
        return status;
    }

    juce::File folder, home, log;
    std::string serverName;
    std::unique_ptr<test::PrivateJackServer> jackd;
    std::unique_ptr<test::InputSync> sync;
    long mainWindow = 0;
    int runs = 0;
};

//==============================================================================
TEST_F (ProgramSettings, DialogueLeavesItsButtonFreeAndEachWayClosesOnlyTheDialogue)
{
    auto app = start();
    ASSERT_TRUE (app->started());
    const auto face = waitForFace (*app);
    ASSERT_TRUE (face.has_value()) << "no window titled \"Lumetra FM\": " << app->report();

    const auto buttonBox = canvasBoxOf ("image", "SettingsButtonDark-72x72.png");
    ASSERT_FALSE (buttonBox.isEmpty()) << "the built-in patch has no settings button";
    const auto button = face->toScreen (buttonBox);

    struct Way
    {
        const char* name;
        std::function<void (const ScreenRect& dialogue)> close;
    };

    const Way ways[] = {
        { "its close button", [] (const ScreenRect& d)
          {
              // JUCE's title bar: the close button is its last, right-hand square.
              xdo::click (d.right() - titleBarHeight / 2 - 6, d.y + titleBarHeight / 2 + 1);
          } },
        { "Escape", [&] (const ScreenRect& d)
          {
              xdo::click (d.x + 60, d.y + titleBarHeight + 60); // the dialogue takes the keyboard
              // The key goes where the focus is when it is sent: the click must have been handled.
              focusSettings (*app);
              xdo::keys ("Escape");
          } },
        { "the settings button again", [&] (const ScreenRect&) { xdo::click (button.x + button.width / 2, button.y + button.height / 2); } },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        ASSERT_TRUE (openSettings (*app, button)) << "the settings button opened no window\n" << log.loadFileAsString();

        const auto dialogue = settingsGeometry (*app);
        ASSERT_TRUE (dialogue.has_value());
        EXPECT_FALSE (dialogue->intersects (button)) << "the dialogue covers the settings button";

        EXPECT_TRUE (sync->inputUntil (mainWindow, [&] { way.close (*dialogue); }, [&] { return ! settingsWindow (*app).has_value(); }))
            << "the dialogue is still there";
        EXPECT_TRUE (app->isRunning()) << "the program ended\n" << log.loadFileAsString();
        EXPECT_TRUE (app->waitFor ([&] { return xdo::findVisibleWindow (app->getPid(), "Lumetra FM").has_value(); }, 10s))
            << "the main window went";

        if (! app->isRunning())
            return;
    }

    const auto status = quitAndWait (*app, SIGTERM);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

//==============================================================================
struct QuitPath
{
    const char* name;
    bool clean; // ends through the program's own quit
    std::function<void (ChildProcess&, const FaceOnScreen&, const ScreenRect& window)> quit;
};

class KeptThroughQuit : public ProgramSettings,
                        public ::testing::WithParamInterface<QuitPath>
{
};

TEST_P (KeptThroughQuit, DarkModeFreezeAndTempo)
{
    const auto& path = GetParam();

    auto app = start();
    ASSERT_TRUE (app->started());
    auto face = waitForFace (*app);
    ASSERT_TRUE (face.has_value()) << "no window titled \"Lumetra FM\": " << app->report();

    // The defaults a fresh home starts with.
    ASSERT_TRUE (app->waitFor ([&] { return variable ("standalone_tempo").isNotEmpty(); }, 30s)) << app->report();
    const auto tempoBefore = variable ("standalone_tempo");
    const auto freezeBefore = variable ("freeze-macros");

    // Freeze: one click on its button, made again only if the program handled it and
    // Freeze stayed (a face still drawing its first frames may not take it).
    const auto freeze = canvasBoxOf ("image", "FreezeButtonDark-48x48.png");
    ASSERT_FALSE (freeze.isEmpty());
    const auto freezeChanged = [&] { return variable ("freeze-macros") != freezeBefore; };
    EXPECT_TRUE (sync->inputUntil (mainWindow, [&] { clickCanvas (*face, freeze); }, freezeChanged)) << "Freeze did not change";

    // Tempo: its box shows with the additional controls; dragged down by 40 pixels
    // it rises. The face takes clicks now; the drag waits until it has handled this one.
    const auto additional = canvasBoxOf ("tooltip", "Show/Hide Additional Controls");
    ASSERT_FALSE (additional.isEmpty());
    clickCanvas (*face, additional);
    ASSERT_TRUE (sync->caughtUp (mainWindow, catchUpBound)) << "the click on the additional controls was not handled";
    const auto tempo = canvasBoxOf ("tooltip", "Tempo");
    ASSERT_FALSE (tempo.isEmpty());
    const auto tempoAt = face->toScreen (tempo.getCentre());
    const auto tempoChanged = [&] { return variable ("standalone_tempo") != tempoBefore; };
    EXPECT_TRUE (sync->inputUntil (mainWindow, [&] { xdo::drag (tempoAt.x, tempoAt.y, 40, *sync, mainWindow); }, tempoChanged))
        << "the tempo did not change";

    // Dark mode: off, through the settings dialogue's row and its pop-up; then the
    // dialogue closes with Escape.
    const auto button = face->toScreen (canvasBoxOf ("image", "SettingsButtonDark-72x72.png"));
    ASSERT_TRUE (openSettings (*app, button)) << log.loadFileAsString();
    const auto dialogue = settingsGeometry (*app);
    ASSERT_TRUE (dialogue.has_value());
    {
        // The dialogue's content is 600 wide. Scrolled to its end, the viewport
        // (24, 134, 552, 542) shows the last row's centre 60 above its bottom and
        // each row 36 above the next; "Dark mode" is the second of five. Its box
        // fills the right half; the pop-up lists "Off" just below the box.
        const int border = (dialogue->width - 600) / 2;
        const juce::Point<int> content { dialogue->x + border, dialogue->y + border + titleBarHeight };
        const int rowY = content.y + 134 + 542 - 60 - 36 * 3;
        const auto darkModeOff = [&] { return userSetting ("darkMode").toString() == "0"; };
        const int dialogueWindows = xdo::visibleWindowCount (app->getPid());

        // The row is clicked once the dialogue has handled the scroll; a click lost
        // while the pop-up opens is made again, for as long as the choice has not taken.
        const auto end = std::chrono::steady_clock::now() + 120s * test::waitScale;

        while (! darkModeOff() && std::chrono::steady_clock::now() < end)
        {
            xdo::wheel (content.x + 300, content.y + 400, 30);
            focusSettings (*app);
            const int before = xdo::visibleWindowCount (app->getPid());
            xdo::click (content.x + 424, rowY);
            const auto popUpShown = [&] { return xdo::visibleWindowCount (app->getPid()) > before; };

            // No catching up while the pop-up is open: it closes when the program loses
            // the focus. The program is only woken, so that it handles the clicks.
            const auto dialogueWindow = settingsWindow (*app);

            if (! dialogueWindow.has_value())
                break;

            const auto shownOrChosen = [&] (const std::function<bool()>& condition)
            {
                return pollUntil ([&] { sync->wake (*dialogueWindow); return condition(); }, 10s);
            };

            if (! shownOrChosen (popUpShown))
                continue;

            // JUCE's pop-up ignores a release that comes within 250 ms of its window's
            // creation (so that the opening click's release picks nothing), and on an
            // idle machine the pop-up is found sooner than that: the item is clicked
            // again for as long as the pop-up stays open and the choice has not taken.
            while (popUpShown() && ! darkModeOff() && std::chrono::steady_clock::now() < end)
            {
                xdo::click (content.x + 357, rowY + 25);
                pollUntil ([&] { sync->wake (*dialogueWindow); return darkModeOff() || ! popUpShown(); }, 1s);
            }

            shownOrChosen (darkModeOff);
        }

        EXPECT_TRUE (darkModeOff()) << "dark mode is " << userSetting ("darkMode").toString();

        // Escape reaches the dialogue once the pop-up has gone and the dialogue has the
        // focus; the close is asked for again while the dialogue stays.
        pollUntil ([&] { return xdo::visibleWindowCount (app->getPid()) <= dialogueWindows; }, 10s);
        const auto escape = [&]
        {
            xdo::click (content.x + 60, content.y + 60);
            focusSettings (*app);
            xdo::keys ("Escape");
        };

        EXPECT_TRUE (sync->inputUntil (mainWindow, escape, [&] { return ! settingsWindow (*app).has_value(); }))
            << "the settings dialogue stayed open";
    }

    const auto tempoSet = variable ("standalone_tempo");
    const auto freezeSet = variable ("freeze-macros");
    ASSERT_TRUE (app->isRunning()) << log.loadFileAsString();

    // Quit the row's way: the changes are on disk already, so even a kill keeps them.
    {
        const auto window = xdo::geometry (mainWindow);
        ASSERT_TRUE (window.has_value());
        path.quit (*app, *face, *window);
        int status = -1;
        ASSERT_TRUE (app->waitForExit (60s, status)) << "still running\n" << log.loadFileAsString();

        if (path.clean)
        {
            EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << log.loadFileAsString();
        }
    }

    // A start cut short before anything is read or shown.
    {
        auto shortRun = start();
        ASSERT_TRUE (shortRun->started());
        const auto status = quitAndWait (*shortRun, SIGTERM);
        EXPECT_TRUE (WIFEXITED (status) || WIFSIGNALED (status));
    }

    // A whole run: started, shown, quit cleanly. It reads what is stored and
    // writes back what it read.
    {
        auto again = start();
        ASSERT_TRUE (waitForFace (*again).has_value()) << again->report();
        const auto status = quitAndWait (*again, SIGTERM);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << log.loadFileAsString();
    }

    EXPECT_EQ (variable ("standalone_tempo"), tempoSet);
    EXPECT_EQ (variable ("freeze-macros"), freezeSet);
    EXPECT_EQ (variable ("darkmode").getDoubleValue(), 0.0) << variable ("darkmode");
    EXPECT_EQ (userSetting ("darkMode").toString(), "0");
}

INSTANTIATE_TEST_SUITE_P (
    EachWay, KeptThroughQuit,
    ::testing::Values (
        QuitPath { "SIGTERM", true, [] (ChildProcess& app, const FaceOnScreen&, const ScreenRect&) { app.signal (SIGTERM); } },
        QuitPath { "SIGINT", true, [] (ChildProcess& app, const FaceOnScreen&, const ScreenRect&) { app.signal (SIGINT); } },
        QuitPath { "CloseButton", true, [] (ChildProcess& app, const FaceOnScreen&, const ScreenRect& w)
                   {
                       // A click that lands while the window is busy may be lost: it is
                       // made again while the program still runs (a second click on a
                       // closing window does nothing).
                       const auto end = std::chrono::steady_clock::now() + 120s * test::waitScale;

                       do
                       {
                           xdo::click (w.right() - titleBarHeight / 2 - 8, w.y + titleBarHeight / 2 + 4);
                           pollUntil ([&] { return ! app.isRunning(); }, 15s);
                       }
                       while (app.isRunning() && std::chrono::steady_clock::now() < end);
                   } },
        QuitPath { "Killed", false, [] (ChildProcess& app, const FaceOnScreen&, const ScreenRect&) { app.signal (SIGKILL); } }),
    [] (const ::testing::TestParamInfo<QuitPath>& row) { return std::string (row.param.name); });

//==============================================================================
/** A settings file of JUCE's XML form with count entries: JUCE's reader of such files
    takes seconds on 50,000, with the window not shown and signals not heard meanwhile. */
std::string settingsWithEntries (int count)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";

    for (int k = 0; k < count; ++k)
        text += "  <VALUE name=\"extra" + std::to_string (k) + "\" val=\"" + std::to_string (k) + "\"/>\n";

    return text + "</PROPERTIES>\n";
}

/** A zlib stream that inflates to 200 MB of zeros. */
std::string inflatesTo200MB()
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipper (out, 9, 0);
        const std::vector<char> zeros (1 << 20, 0);

        for (int k = 0; k < 200; ++k)
            zipper.write (zeros.data(), zeros.size());
    }
    return { static_cast<const char*> (out.getData()), out.getDataSize() };
}

TEST_F (ProgramSettings, UnreadableSettingsFilesAreKeptAsideAndSaidOnce)
{
    const char* files[] = { "Lumetra FM.settings", "Lumetra FM.xml", "midi.xml", "props.kelvane" };

    struct Case
    {
        const char* what;
        std::function<std::string (const char* name)> content;
        std::function<juce::String (const char* name)> said; // after the file's path
    };

    const auto bomb = inflatesTo200MB();
    const auto oversized = settingsWithEntries (50000);

    const Case cases[] = {
        // Not UTF-8 (a lone 0xff): the readers refuse it whole.
        { "damaged", [] (const char* name) { return std::string (name) + "<PROPERTIES><VALUE name=\"x\" val=\"\xff\"/></PROPERTIES>"; },
          [] (const char*) { return juce::String (" is damaged"); } },
        { "oversized", [&] (const char* name) { return std::string (name) == "props.kelvane" ? bomb : oversized; },
          [] (const char* name) { return juce::String (name) == "props.kelvane" ? " is too large" : " holds more than 1024 entries"; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settingsFolder().deleteRecursively();
        settingsFolder().createDirectory();

        for (const auto* name : files)
        {
            const auto bytes = c.content (name);
            ASSERT_TRUE (settingsFolder().getChildFile (name).replaceWithData (bytes.data(), bytes.size()));
        }

        auto app = start();
        ASSERT_TRUE (waitForFace (*app).has_value()) << "the program did not start: " << app->report();
        const auto status = quitAndWait (*app, SIGTERM);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);

        const auto output = log.loadFileAsString();

        for (const auto* name : files)
        {
            SCOPED_TRACE (name);
            juce::MemoryBlock kept;
            EXPECT_TRUE (settingsFolder().getChildFile (juce::String (name) + ".bad").loadFileAsData (kept));
            EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.content (name)) << "not kept aside whole";

            const auto path = settingsFolder().getChildFile (name).getFullPathName();
            const auto said = juce::StringArray::fromLines (output);
            int count = 0;
            for (const auto& line : said)
                count += line.contains (path + c.said (name)) ? 1 : 0;
            EXPECT_EQ (count, 1) << output;
        }
    }
}
} // namespace
