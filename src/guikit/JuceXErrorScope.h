#pragma once

namespace kelvane::gui
{

/** While one exists, an X protocol error on JUCE's own X connection is ignored,
    and every other error goes to the handler that was installed before.

    Inside a host, Xlib's error handler is the host's (GDK's calls exit), and a
    plug-in's JUCE installs none: JUCE's event handling can ask about a window
    the window manager has just destroyed (a focus change that follows the close
    button asks for the parents of the window it leaves), and the reply's
    BadWindow would then end the host. The plug-in's editor holds one for as
    long as it lives.

    The first one installs the handler; when the last one goes, the handler that
    was there before is installed again at the message loop's next turn (the
    editor's window is destroyed after the editor, and that can raise the error
    too), or when JUCE shuts down first; unless another one was installed since
    (by the host or a library): that one stays, and ours, which it may call,
    stays in place too and hands every error on.

    The standalone program's JUCE installs a handler of its own that ignores every
    error; it is the one before ours there. Off Linux, or without an X connection,
    it does nothing. Message thread. */
class JuceXErrorScope final
{
public:
    JuceXErrorScope();
    ~JuceXErrorScope();

    /** Whether errors on JUCE's connection are ignored: a scope exists, or the last
        one went and the loop has not turned since. */
    static bool isActive() noexcept;

    JuceXErrorScope (const JuceXErrorScope&) = delete;
    JuceXErrorScope& operator= (const JuceXErrorScope&) = delete;

private:
    bool counted = false;
};

} // namespace kelvane::gui
