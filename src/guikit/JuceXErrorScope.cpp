// The X headers and JUCE's X window system class are needed here alone.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "guikit/JuceXErrorScope.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

#include <atomic>

namespace kelvane::gui
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
using Handler = int (*) (::Display*, XErrorEvent*);

// Read by the handler, on whichever thread reads an X reply.
std::atomic<::Display*> ownDisplay { nullptr }; // JUCE's connection while a scope exists
std::atomic<Handler> previousHandler { nullptr };

// Message thread.
int scopes = 0;
bool inXlibChain = false;    // ours was installed and not taken out again
bool restorePending = false; // the last scope went; the restore waits for the loop's next turn

int handleXError (::Display* display, XErrorEvent* event)
{
    if (display != nullptr && display == ownDisplay.load())
        return 0;

    if (const auto previous = previousHandler.load())
        return previous (display, event);

    return 0;
}

// A handler installed over ours may call it for as long as the process lives,
// also after the plug-in's library would have been unloaded.
void keepLibraryLoaded()
{
    Dl_info info {};

    if (dladdr (reinterpret_cast<void*> (&handleXError), &info) != 0 && info.dli_fname != nullptr)
        dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

void restoreNow()
{
    restorePending = false;
    ownDisplay.store (nullptr);

    if (! inXlibChain)
        return;

    // Xlib can only swap handlers: the one in force is put back if it is not ours.
    auto* x = juce::X11Symbols::getInstance();
    const auto current = x->xSetErrorHandler (previousHandler.load());

    if (current == &handleXError)
    {
        inXlibChain = false;
        return;
    }

    x->xSetErrorHandler (current);
    keepLibraryLoaded();
}

/** Restores the handler when JUCE shuts down before the posted restore ran. Made
    after JUCE's X window system, so it goes before it, with the connection open. */
struct RestoreAtShutdown final : juce::DeletedAtShutdown
{
    ~RestoreAtShutdown() override
    {
        restoreNow();
        instance = nullptr;
    }

    static inline RestoreAtShutdown* instance = nullptr;
};
} // namespace

JuceXErrorScope::JuceXErrorScope()
{
    auto* system = juce::XWindowSystem::getInstance();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;

    if (display == nullptr)
        return;

    counted = true;

    if (scopes++ > 0)
        return;

    restorePending = false;
    ownDisplay.store (display);

    if (RestoreAtShutdown::instance == nullptr)
        RestoreAtShutdown::instance = new RestoreAtShutdown();

    // Left in the chain under a later handler last time: installed over that one
    // again, ours would call itself through it.
    if (! inXlibChain)
    {
        previousHandler.store (juce::X11Symbols::getInstance()->xSetErrorHandler (handleXError));
        inXlibChain = true;
    }
}

JuceXErrorScope::~JuceXErrorScope()
{
    if (! counted || --scopes > 0)
        return;

    // The window that showed the editor goes after it (a plug-in wrapper's component
    // deletes the editor first, then its window, and waits for the server's answer,
    // a BadWindow when the host destroyed the window already): the handler stays
    // until the message loop's next turn.
    restorePending = true;
    juce::MessageManager::callAsync ([]
    {
        if (restorePending && scopes == 0)
            restoreNow();
    });
}

bool JuceXErrorScope::isActive() noexcept
{
    return ownDisplay.load() != nullptr;
}

#else

JuceXErrorScope::JuceXErrorScope() = default;
JuceXErrorScope::~JuceXErrorScope() = default;

bool JuceXErrorScope::isActive() noexcept
{
    return false;
}

#endif

} // namespace kelvane::gui
