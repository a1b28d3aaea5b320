#include "plugin/HostRunLoopLink.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <pluginterfaces/gui/iplugview.h>

 #include <algorithm>
 #include <map>
 #include <vector>
#endif

namespace lumetra::plugin
{

#if JUCE_LINUX || JUCE_BSD
namespace
{
using namespace Steinberg;

// The run loop's interface identifier, spelled here: the SDK's own definition
// lives in the VST3 wrapper, which the other formats do not link.
const TUID runLoopIid = INLINE_UID (0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);

/** The process's faces and the run loops their hosts named. */
class Keeper final : private Linux::IEventHandler, private Linux::ITimerHandler, private juce::LinuxEventLoopInternal::Listener
{
public:
    static Keeper& get()
    {
        static Keeper keeper;
        return keeper;
    }

    void offer (HostRunLoopLink* link, FUnknown* handler)
    {
        if (handler == nullptr)
            handlers.erase (link);
        else
            handlers[link] = handler;
    }

    void forget (HostRunLoopLink* link)
    {
        handlers.erase (link);
        openFaces.erase (link);

        if (openFaces.empty())
        {
            stopTicking();
            leave();
        }
    }

    void faceOpened (HostRunLoopLink* link) { ++openFaces[link]; }

    void faceClosed (HostRunLoopLink* link)
    {
        if (const auto found = openFaces.find (link); found != openFaces.end() && --found->second <= 0)
            openFaces.erase (found);

        if (openFaces.empty())
        {
            // The wrapper's message thread takes over once its last face is gone.
            stopTicking();
            leave();
            return;
        }

        if (ticking != nullptr)
            return;

        // The wrapper lets go of the loop only after this face is deleted: look
        // at the next turn of the loop that a face still open is served by.
        for (const auto& entry : openFaces)
            if (auto* loop = loopOf (entry.first))
            {
                if (loop->registerTimer (this, 10) == kResultTrue)
                    ticking = loop;
                return;
            }
    }

private:
    Keeper() { juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this); }
    ~Keeper() override { juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this); }

    void PLUGIN_API onTimer() override
    {
        auto* loop = ticking;
        stopTicking();

        if (loop != nullptr && ! openFaces.empty() && (served == nullptr || served == loop))
            serve (loop);
    }

    void PLUGIN_API onFDIsSet (Linux::FileDescriptor fd) override { juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd); }

    void fdCallbacksChanged() override
    {
        if (auto* loop = served)
        {
            leave();
            serve (loop);
        }
    }

    void serve (Linux::IRunLoop* loop)
    {
        // A descriptor the loop still serves for the wrapper is refused, and stays
        // the wrapper's (a face opened since brought it back): this takes only
        // those that nobody serves.
        for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            if (std::find (held.begin(), held.end(), fd) == held.end() && loop->registerEventHandler (this, fd) == kResultTrue)
                held.push_back (fd);

        served = held.empty() ? nullptr : loop;
    }

    void leave()
    {
        if (served != nullptr)
            served->unregisterEventHandler (this);
        served = nullptr;
        held.clear();
    }

    void stopTicking()
    {
        if (ticking != nullptr)
            ticking->unregisterTimer (this);
        ticking = nullptr;
    }

    // The host owns its loops; the references counted here do nothing in the hosts we know.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }

    /** The run loop the host offers now: Ardour names it only once a face is made.
        The reference the answer carries is kept: the host owns its loop. */
    Linux::IRunLoop* loopOf (HostRunLoopLink* link) const
    {
        const auto found = handlers.find (link);
        void* loop = nullptr;

        if (found == handlers.end() || found->second->queryInterface (runLoopIid, &loop) != kResultOk)
            return nullptr;

        return static_cast<Linux::IRunLoop*> (loop);
    }

    std::map<HostRunLoopLink*, FUnknown*> handlers;
    std::map<HostRunLoopLink*, int> openFaces;
    Linux::IRunLoop* served = nullptr; // holds the descriptors in held
    std::vector<int> held;
    Linux::IRunLoop* ticking = nullptr;
};
} // namespace

HostRunLoopLink::~HostRunLoopLink()
{
    Keeper::get().forget (this);
}

void HostRunLoopLink::setIComponentHandler (Steinberg::FUnknown* handler)
{
    // The handler outlives the processor, which the host's component ends first.
    Keeper::get().offer (this, handler);
}

void HostRunLoopLink::editorOpened (juce::Component& editor)
{
    editor.addComponentListener (this);
    Keeper::get().faceOpened (this);
}

void HostRunLoopLink::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    Keeper::get().faceClosed (this);
}

#else

HostRunLoopLink::~HostRunLoopLink() = default;
void HostRunLoopLink::setIComponentHandler (Steinberg::FUnknown*) {}
void HostRunLoopLink::editorOpened (juce::Component&) {}
void HostRunLoopLink::componentBeingDeleted (juce::Component&) {}

#endif

} // namespace lumetra::plugin
