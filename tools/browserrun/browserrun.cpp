// browserrun: shows browser components in a borderless window at (0, 0) and
// takes commands on standard input, one a line, for looking at them and
// driving them from scripts. A developer tool; it needs an X display.
//
//   browserrun [--factory DIR] [--size WxH] [--font-step N]
//   browserrun --sheet
//
// By default it shows the browser frame over the preset store of a processor
// built as the standalone builds it (factory presets from DIR when given, the
// user folder under HOME), filling a W x H window (2592 x 1404 unless given),
// with the overlay's look and actions, shown whatever the stored visibility
// says; it is the controller's editor link while it runs (LibraryWindow.h).
// --font-step N (0 to 5) gives the browser the font scale 1 + 0.1 N, as the
// "zbrFontSize" setting does.
// --sheet shows a 400 x 300 sheet of browser widgets (BrowserSheet.h).
//
// "ready" is printed once the window shows. After each command the message
// loop settles, then "ok VERB" is printed. Commands:
//   png FILE               writes a snapshot of the window as a PNG file
//   alert BUTTON[<tab>TEXT]  (library) types TEXT into the newest alert's field,
//                          then presses its button BUTTON
//   controller OPERATION   (browser) runs the controller's openPatchBrowser,
//                          closePatchBrowser or savePatchBrowser
//   name TEXT              (browser) the controller's setPatchName with TEXT
//   batchstart             (browser) sends 1 into the patch's first batchstart
//   press BUTTON           (browser) clicks the visible bottom-bar button BUTTON,
//                          else the first visible button of that text or tooltip
//   locate LIST ROW        (browser) prints "at X Y", the screen point in the
//                          middle of that row of LIST ("patch" or "slot")
//   row ROW show|heart|menu TEXT
//                          (browser) on that row of the patch list: prints
//                          "row ROW NAME PATH FAVOURITE ALPHA", clicks its heart,
//                          or runs its pop-up menu's entry TEXT
//   quicksave              (browser) the frame's quick save, as the Save button
//                          does with the Command key
//   dump                   (browser) prints the browser's state, tab-separated:
//                            list NAME ROW TEXT MARK   (MARK * selected, else -;
//                                                       savecol, savecat, savetype,
//                                                       savetimbre: the save
//                                                       dialogue's lists; directory
//                                                       and export: the directory
//                                                       menu's lists)
//                            label location TEXT   (the save location line)
//                            ivt KEY VALUE   (the save dialogue's inputs)
//                            gui KEY VALUE   state CHILD KEY VALUE
//                            slot N NAME PATH   alert TITLE MESSAGE BUTTONS
//                            current PATH
//                            visible PANEL   (browser, library, save, progchange,
//                                             directory)
//                            bar BUTTON   (each visible bottom-bar button)
//                            info FIELD TEXT   (name, author, notes, tag0-tag19;
//                                               empty ones left out)
//                            macro N CAPTION
//                            chooser TITLE   (each file chooser waiting)
//   choose PATH|cancel     (browser) answers the waiting file chooser with the
//                          file (relative to the working folder) or cancels it
//   quit                   ends the program (so does the end of input); the
//                          processor is destroyed, so its files are written
// An unknown option or command, or a failed one: one line on standard error,
// exit status 2. --help prints the usage line on standard output and exits with
// status 0, before anything needs a display.

#include "BrowserSheet.h"
#include "LibraryWindow.h"
#include "CommandSession.h"

#include "engine/KV_DurableWriter.h"

#include <cstdio>
#include <map>
#include <memory>

namespace
{
constexpr const char* usageLine = "usage: browserrun [--factory DIR] [--size WxH] [--font-step N] | --sheet";

int usage (const juce::String& problem)
{
    std::fprintf (stderr, "browserrun: %s; %s\n", problem.toRawUTF8(), usageLine);
    return 2;
}

juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

juce::String writeSnapshot (juce::Component& window, const juce::String& path)
{
    if (path.isEmpty())
        return "png needs a file name";

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);

    juce::MemoryOutputStream out;
    if (! juce::PNGImageFormat().writeImageToStream (image, out) || ! KV_DurableWriter::write (file, out.getData(), out.getDataSize()))
        return "cannot write " + path;

    return {};
}
} // namespace

/** "WxH" with both at least 1. */
bool parseSize (const juce::String& text, int& width, int& height)
{
    const auto w = text.upToFirstOccurrenceOf ("x", false, false);
    const auto h = text.fromFirstOccurrenceOf ("x", false, false);
    if (! w.containsOnly ("0123456789") || ! h.containsOnly ("0123456789") || w.isEmpty() || h.isEmpty()
        || w.length() > 5 || h.length() > 5)
        return false;
    width = w.getIntValue();
    height = h.getIntValue();
    return width > 0 && height > 0;
}

int main (int argc, char** argv)
{
    bool sheet = false;
    juce::File factory;
    int width = 2592, height = 1404;
    int fontStep = 0;

    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]) == "--help")
        {
            std::printf ("%s\n", usageLine);
            return std::fflush (stdout) == 0 ? 0 : 1;
        }

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--sheet")
            sheet = true;
        else if (arg == "--factory" && i + 1 < argc)
            factory = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[++i]));
        else if (arg == "--size" && i + 1 < argc)
        {
            if (! parseSize (argv[++i], width, height))
                return usage ("bad size " + juce::String (argv[i]));
        }
        else if (arg == "--font-step" && i + 1 < argc)
        {
            // The settings' font sizes are rows 0 to 5.
            const juce::String step (argv[++i]);
            if (step.isEmpty() || step.length() > 1 || ! step.containsOnly ("012345"))
                return usage ("bad font step " + step);
            fontStep = step.getIntValue();
        }
        else
            return usage ("unknown option " + arg);
    }

    if (factory != juce::File() && ! factory.isDirectory())
        return usage ("no folder " + factory.getFullPathName());

    // As in an application: JUCE then sets X up for threads and installs its
    // X error handlers, so a missing atom does not end the program.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "browserrun: no X display\n");
        return 2;
    }

    std::unique_ptr<juce::Component> window;
    std::map<juce::String, lumetra::CommandSession::Verb> verbs;

    if (sheet)
    {
        window = std::make_unique<lumetra::BrowserSheet>();
    }
    else
    {
        auto library = std::make_unique<lumetra::LibraryWindow> (factory, width, height);
        auto* shown = library.get();
        shown->setFontStep (fontStep);
        verbs["controller"] = [shown] (const juce::String& operation)
        {
            auto& controller = shown->processor->getController();
            if (operation == "openPatchBrowser")
                controller.openPatchBrowser();
            else if (operation == "closePatchBrowser")
                controller.closePatchBrowser();
            else if (operation == "savePatchBrowser")
                controller.savePatchBrowser ({});
            else
                return "unknown controller operation: " + operation;
            return juce::String();
        };
        verbs["name"] = [shown] (const juce::String& text)
        {
            shown->processor->getController().setPatchName (text.toStdString());
            return juce::String();
        };
        verbs["batchstart"] = [shown] (const juce::String&) { return shown->startBatch(); };
        verbs["row"] = [shown] (const juce::String& arguments)
        {
            const auto number = arguments.upToFirstOccurrenceOf (" ", false, false);
            if (number.isEmpty() || ! number.containsOnly ("0123456789"))
                return juce::String ("row needs a row number");
            juce::String printed;
            const auto error = shown->patchRow (number.getIntValue(), arguments.fromFirstOccurrenceOf (" ", false, false), printed);
            if (printed.isNotEmpty())
            {
                std::printf ("%s\n", printed.toRawUTF8());
                std::fflush (stdout);
            }
            return error;
        };
        verbs["quicksave"] = [shown] (const juce::String&)
        {
            shown->browser->doQuickSave();
            return juce::String();
        };
        verbs["press"] = [shown] (const juce::String& button) { return shown->pressBarButton (button); };
        verbs["locate"] = [shown] (const juce::String& arguments)
        {
            juce::Point<int> at;
            const auto error = shown->locateRow (arguments.upToFirstOccurrenceOf (" ", false, false),
                                                 arguments.fromFirstOccurrenceOf (" ", false, false).getIntValue(), at);
            if (error.isEmpty())
            {
                std::printf ("at %d %d\n", at.x, at.y);
                std::fflush (stdout);
            }
            return error;
        };
        verbs["alert"] = [shown] (const juce::String& arguments)
        {
            const bool withText = arguments.containsChar ('\t');
            return shown->pressAlertButton (arguments.upToFirstOccurrenceOf ("\t", false, false),
                                            arguments.fromFirstOccurrenceOf ("\t", false, false), withText);
        };
        verbs["choose"] = [shown] (const juce::String& answer) { return shown->answerChooser (answer); };
        verbs["dump"] = [shown] (const juce::String&)
        {
            for (const auto& line : shown->dump())
                std::printf ("%s\n", line.toRawUTF8());
            std::fflush (stdout);
            return juce::String();
        };
        window = std::move (library);
    }

    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    window->toFront (true);

    auto* shownWindow = window.get();
    verbs["png"] = [shownWindow] (const juce::String& path) { return writeSnapshot (*shownWindow, path); };

    int status = 0;
    {
        lumetra::CommandSession session (std::move (verbs), *window);
        status = session.run();
    }

    window = nullptr;
    return status;
}
