// The built VST3 in a host that drives every plug-in face from one run loop of
// its own, as Ardour 7 does: the loop serves each descriptor for one handler
// only (a second is refused), drops every descriptor of a handler at once and
// calls timers. Two instances with their faces open; one is removed; the other
// face must still be read, or it neither paints nor takes clicks.

#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace ardourlike
{
using namespace Steinberg;

// The SDK's identifiers, spelled here: this executable's JUCE defines only some.
const TUID componentIid = INLINE_UID (0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
const TUID controllerIid = INLINE_UID (0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
const TUID connectionIid = INLINE_UID (0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
const TUID runLoopIid = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
const TUID frameIid = INLINE_UID (0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
const TUID handlerIid = INLINE_UID (0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);

// A TUID parameter decays to a pointer, but sizeof (TUID) names the array type, so all 16 bytes
// are compared.
bool same (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

/** Ardour 7's run loop: one handler per descriptor, a handler's descriptors dropped together. */
class SharedRunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        // The check looks at the descriptor alone, so a second registration is refused even when
        // it comes from the handler that already holds it.
        if (handler == nullptr || handlers.count (fd) > 0)
            return kInvalidArgument;
        handlers[fd] = handler;
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // erase returns the next entry, so the walk goes on without touching the removed one. With
        // 5 and 7 held by one handler and 9 by another, dropping the first handler leaves just 9.
        // A handler that holds nothing still gets kResultTrue.
        for (auto it = handlers.begin(); it != handlers.end();)
            it = it->second == handler ? handlers.erase (it) : std::next (it);
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        if (handler == nullptr || ms == 0)
            return kInvalidArgument;
        // The first call falls due one whole interval after registration, not at the next turn.
        timers.push_back ({ handler, std::chrono::milliseconds (ms), Clock::now() + std::chrono::milliseconds (ms) });
        return kResultTrue;
    }

    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        for (auto it = timers.begin(); it != timers.end();)
            it = it->handler == handler ? timers.erase (it) : std::next (it);
        return kResultTrue;
    }

    // The counts are constants because the loop lives on the test's stack: a release from the
    // plug-in must never delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    /** One turn: the ready descriptors' handlers, then the timers that are due. */
    void turn (int timeoutMs)
    {
        // The poll set is a copy of the map's keys, so a handler may register or unregister while
        // the results are being walked.
        std::vector<pollfd> ready;
        for (const auto& [fd, handler] : handlers)
            ready.push_back ({ fd, POLLIN, 0 });
        // poll returns as soon as a descriptor is ready, so timeoutMs is the longest wait, not a
        // fixed one. With no descriptors the turn sleeps instead, which lets time pass for the
        // timers.
        if (! ready.empty())
            ::poll (ready.data(), ready.size(), timeoutMs);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));

        // The handler is looked up again for each ready descriptor, since one called earlier in
        // this turn may have dropped it. A pointer saved before the poll could by then belong to a
        // destroyed handler.
        for (const auto& p : ready)
            if ((p.revents & POLLIN) != 0)
                if (const auto found = handlers.find (p.fd); found != handlers.end())
                    found->second->onFDIsSet (p.fd);

        const auto now = Clock::now();
        // onTimer may add or remove timers, which would invalidate iterators into the vector, so a
        // copy is walked. The search in the live list skips a handler that an earlier timer of
        // this turn has unregistered.
        for (const auto& timer : std::vector<Timer> (timers))
            if (timer.due <= now && std::any_of (timers.begin(), timers.end(), [&] (const Timer& t) { return t.handler == timer.handler; }))
            {
                // The next call counts from now, not from the missed time, so a late turn causes
                // no burst: with a 16 ms interval due at 100 and a turn at 150, there is one call
                // and the next is due at 166. This comes before onTimer, which may change the
                // list.
                for (auto& t : timers)
                    if (t.handler == timer.handler)
                        t.due = now + t.interval;
                timer.handler->onTimer();
            }
    }

    // Public because the test compares the registered descriptors before and after a removal. The
    // handlers are not owned.
    std::map<int, Linux::IEventHandler*> handlers;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    std::vector<Timer> timers;
};

/** The host's side of one instance: its component handler and its view's frame,
    both of which name the shared loop (Ardour's answers once a face exists). */
class HostSide final : public Vst::IComponentHandler, public IPlugFrame
{
public:
    // The loop is held by reference and shared by both instances, so it must outlive them.
    explicit HostSide (SharedRunLoop& l) : loop (l) {}

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }
    // Any size is granted at once by passing it back to the view; the X window around it keeps its
    // own size.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* rect) override { return view->onSize (rect); }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // The run loop is a separate object, handed out from here whether the plug-in asks through
        // the host context, the component handler or the frame. The casts below matter because
        // each base has its own position in this object, and a void pointer keeps no record of
        // which one was meant.
        if (same (iid, runLoopIid))
            *obj = static_cast<Linux::IRunLoop*> (&loop);
        else if (same (iid, frameIid))
            *obj = static_cast<IPlugFrame*> (this);
        else if (same (iid, handlerIid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }

private:
    SharedRunLoop& loop;
};

template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    // A successful query hands over a reference that the caller must release. The cast from void
    // is unchecked, so Interface has to be the type that iid names.
    void* found = nullptr;
    return object != nullptr && object->queryInterface (iid, &found) == kResultOk ? static_cast<Interface*> (found) : nullptr;
}

/** One instance of the built plug-in with its face in a window of ours. */
struct Instance
{
    // A step that fails returns early and leaves the later members null or false. The destructor
    // tests these to undo what was done, and the test reads attached to learn whether the whole
    // sequence succeeded.
    Instance (IPluginFactory& factory, const TUID componentClass, SharedRunLoop& loop, Display* display) : host (loop), x (display)
    {
        void* made = nullptr;
        if (factory.createInstance (componentClass, componentIid, &made) != kResultOk)
            return;
        component = static_cast<Vst::IComponent*> (made);
        // HostSide inherits FUnknown through two bases, so the cast has to choose one; a plain
        // conversion would be ambiguous.
        component->initialize (static_cast<Vst::IComponentHandler*> (&host));

        TUID controllerClass {};
        if (component->getControllerClassId (controllerClass) != kResultOk
            || factory.createInstance (controllerClass, controllerIid, &made) != kResultOk)
            return;
        controller = static_cast<Vst::IEditController*> (made);
        controller->initialize (static_cast<Vst::IComponentHandler*> (&host));
        controller->setComponentHandler (&host);

        componentPoint = query<Vst::IConnectionPoint> (component, connectionIid);
        controllerPoint = query<Vst::IConnectionPoint> (controller, connectionIid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // The two halves are joined directly, in both directions, so their messages pass
            // without the host between them.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        }

        view = controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, 1200, 800, 0, 0, 0);
        XMapWindow (x, window);
        // The server must have created the window before its id is given to the plug-in, which may
        // use it over another X connection.
        XSync (x, False);
        // The frame is set before attaching so that the view can already reach the run loop
        // through it while it opens.
        view->setFrame (&host);
        attached = view->attached (reinterpret_cast<void*> (window), kPlatformTypeX11EmbedWindowID) == kResultTrue;
    }

    ~Instance()
    {
        // Teardown starts with the view, which sits in the window and belongs to the controller's
        // side; the window goes last.
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->setFrame (nullptr);
            view->release();
        }
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Both directions are cut before either point is released, so neither half keeps a
            // pointer to a released peer.
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            componentPoint->release();
            controllerPoint->release();
        }
        if (controller != nullptr)
        {
            // The handler is a member of this Instance, so the controller has to let go of it
            // before the Instance is gone.
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (window != 0)
        {
            XDestroyWindow (x, window);
            XSync (x, False);
        }
    }

    HostSide host;
    Display* x;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    IPlugView* view = nullptr;
    ::Window window = 0;
    bool attached = false;
};

/** Whether data waits on the descriptor, unread. */
bool unread (int fd)
{
    // A zero timeout makes this a look without waiting, and poll consumes nothing, so asking does
    // not change the answer.
    pollfd p { fd, POLLIN, 0 };
    return ::poll (&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}
} // namespace ardourlike

using namespace Steinberg;
using namespace ardourlike;

TEST (Vst3RunLoop, RemovingOneInstanceLeavesTheOthersFaceServedByTheHostsLoop)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    auto* module = dlopen (LUMETRA_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    using Enter = bool (*) (void*);
    using Exit = bool (*)();
    using GetFactory = IPluginFactory* (*)();
    // The module's entry function takes the dlopen handle and has to run before the factory is
    // requested.
    if (auto enter = reinterpret_cast<Enter> (dlsym (module, "ModuleEntry")))
        enter (module);
    auto* factory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"))();
    ASSERT_NE (factory, nullptr);

    TUID componentClass {};
    bool found = false;
    // The factory may list controller classes too, so the search goes by category and stops at the
    // first audio effect.
    for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (TUID));
            found = true;
        }
    }
    ASSERT_TRUE (found);

    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    ardourlike::SharedRunLoop loop;

    {
        // The inner scope makes sure both instances are gone before the display is closed and the
        // module unloaded, as their destructors call into both.
        auto first = std::make_unique<ardourlike::Instance> (*factory, componentClass, loop, display);
        auto second = std::make_unique<ardourlike::Instance> (*factory, componentClass, loop, display);
        ASSERT_TRUE (first->attached && second->attached);

        // Fifty turns of at most 10 ms waiting each, about half a second, let the faces open and
        // register their descriptors.
        for (int i = 0; i < 50; ++i)
            loop.turn (10);
        ASSERT_FALSE (loop.handlers.empty()) << "the faces never asked the host's loop to read for them";
        // Taken while both faces are open, this set is the yardstick for the rest of the test. It
        // does not record which instance's handler held a descriptor.
        std::set<int> read;
        for (const auto& [fd, handler] : loop.handlers)
            read.insert (fd);

        // If the departing handler held descriptors that the other face needs too, unregistering
        // it drops those as well, and the remaining instance has to register them anew.
        first.reset();

        // The host turns its loop; the remaining face's descriptors must be read
        // again, also the X connection an exposure of its window makes ready.
        bool served = false;
        // The wait ends as soon as the whole set is registered again, and gives up after 500
        // turns, about five seconds of waiting.
        for (int i = 0; i < 500 && ! served; ++i)
        {
            loop.turn (10);
            served = std::all_of (read.begin(), read.end(), [&] (int fd) { return loop.handlers.count (fd) > 0; });
        }
        // An expectation rather than an assertion, so the check for unread data below still runs
        // and names the descriptors concerned.
        EXPECT_TRUE (served) << "after one instance went, the loop reads " << loop.handlers.size() << " of the "
                             << read.size() << " descriptors the faces were read by";

        // Zero width and height reach to the window's edges, and True asks the server for exposure
        // events. XSync then makes sure the request has been processed before the loop turns.
        XClearArea (display, second->window, 0, 0, 0, 0, True);
        XSync (display, False);
        for (int i = 0; i < 20; ++i)
            loop.turn (10);
        // A descriptor still readable after these turns has data that no handler consumed, which
        // registration alone would not reveal.
        for (const auto fd : read)
            EXPECT_FALSE (unread (fd)) << "descriptor " << fd << " is left unread";

        second.reset();
    }

    XCloseDisplay (display);
    // The exit function is code inside the module, so it has to run before dlclose unmaps it.
    if (auto leave = reinterpret_cast<Exit> (dlsym (module, "ModuleExit")))
        leave();
    dlclose (module);
}
