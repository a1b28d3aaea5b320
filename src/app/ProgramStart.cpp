// The X headers and JUCE's X window system class are needed here alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "app/ProgramStart.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace lumetra
{

namespace
{
constexpr const char* usage =
    "Usage: \"Lumetra FM\" [--help]\n"
    "\n"
    "Lumetra FM, a polyphonic FM synthesizer, in a window on the X display that\n"
    "DISPLAY names. It plays through JACK when a JACK server runs, else through\n"
    "ALSA's default device; the audio and MIDI devices are chosen in Settings.\n"
    "Its settings lie in ~/.config/Kelvane/Lumetra FM/ ($XDG_CONFIG_HOME when set).\n"
    "\n"
    "  --help   print this and exit\n";

/** The connection that found the display open, held until JUCE's own is open:
    while it lives, a server that resets when its last client leaves keeps the
    atoms made on it. */
::Display* startConnection = nullptr;

/** Whether the X display opens: JUCE would otherwise go on without one (trying
    ":0.0" when DISPLAY is unset), unseen.

    JUCE looks up the window-manager atoms it writes into its windows (among them
    WM_DELETE_WINDOW, in WM_PROTOCOLS) only if some client has made them. On a
    display where no window manager has run yet they do not exist, JUCE's windows
    then offer no close request, and a window manager started later kills the
    program at its close button (XKillClient) before it saves anything. They are
    made here, before JUCE reads them. */
bool displayOpens (const char* name)
{
#if JUCE_LINUX || JUCE_BSD
    auto* x = juce::X11Symbols::getInstance();

    if (x->loadAllSymbols())
    {
        if (auto* display = x->xOpenDisplay (name))
        {
            for (const char* atom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                x->xInternAtom (display, atom, False);

            x->xSync (display, False);
            startConnection = display;
            return true;
        }
    }

    // JUCE's own start loads the library afresh.
    juce::X11Symbols::deleteInstance();
    return false;
#else
    juce::ignoreUnused (name);
    return true;
#endif
}
} // namespace

std::optional<int> exitCodeBeforeStart (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i] != nullptr && std::strcmp (argv[i], "--help") == 0)
        {
            out << usage;
            return 0;
        }
    }

#if JUCE_LINUX || JUCE_BSD
    const char* display = std::getenv ("DISPLAY");

    if (display == nullptr || display[0] == 0)
    {
        err << "Lumetra FM: no X display (DISPLAY is not set); start it in an X session or under xvfb-run\n";
        return 1;
    }

    if (! displayOpens (display))
    {
        err << "Lumetra FM: cannot open the X display \"" << display << "\"\n";
        return 1;
    }
#endif

    return std::nullopt;
}

void releaseStartDisplay()
{
#if JUCE_LINUX || JUCE_BSD
    if (startConnection == nullptr)
        return;

    // JUCE's connection first, with its atoms read; then ours may go.
    juce::XWindowSystem::getInstance();
    juce::X11Symbols::getInstance()->xCloseDisplay (std::exchange (startConnection, nullptr));
#endif
}

} // namespace lumetra
