// browserrun: shows browser components in a borderless window at (0, 0) and
// takes commands on standard input, one a line, for looking at them and
// driving them from scripts. A developer tool; it needs an X display.
//
//   browserrun --sheet
//
// --sheet shows a 400 x 300 sheet of browser widgets (BrowserSheet.h).
//
// "ready" is printed once the window shows. After each command the message
// loop settles, then "ok VERB" is printed. Commands:
//   png FILE   writes a snapshot of the window as a PNG file
//   quit       ends the program (so does the end of input)
// An unknown option or command, or a failed one: one line on standard error,
// exit status 2.

#include "BrowserSheet.h"
#include "CommandSession.h"

#include <cstdio>
#include <memory>

namespace
{
int usage (const juce::String& problem)
{
    std::fprintf (stderr, "browserrun: %s; usage: browserrun --sheet\n", problem.toRawUTF8());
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

    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return "cannot write " + path;

    out.flush();
    return out.getStatus().wasOk() ? juce::String() : "cannot write " + path;
}
} // namespace

int main (int argc, char** argv)
{
    bool sheet = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (arg == "--sheet")
            sheet = true;
        else
            return usage ("unknown option " + arg);
    }

    if (! sheet)
        return usage ("nothing to show");

    // As in an application: JUCE then sets X up for threads and installs its
    // X error handlers, so a missing atom does not end the program.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "browserrun: no X display\n");
        return 2;
    }

    auto window = std::make_unique<lumetra::BrowserSheet>();
    window->setTopLeftPosition (0, 0);
    window->addToDesktop (0);
    window->setVisible (true);
    window->toFront (true);

    int status = 0;
    {
        lumetra::CommandSession session ({ { "png", [&window] (const juce::String& path)
                                             { return writeSnapshot (*window, path); } } },
                                         *window);
        status = session.run();
    }

    window = nullptr;
    return status;
}
