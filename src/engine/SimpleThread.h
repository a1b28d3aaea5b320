#pragma once

/** The engine's one answer to "is this the message thread?".

    True on JUCE's message thread, and on every thread while no message manager
    exists (tools that run the graph on their only thread). Never creates the
    message manager: the first caller may be the audio thread. Any thread.

    A plug-in's message thread can move after the plug-in was made: JUCE's Linux
    wrappers hand it to the host's GUI thread when the editor opens (and back to
    their own thread when it closes) without a new message manager. So outside the
    audio side the answer is JUCE's own, asked at each call (it takes the manager's
    lock). On the audio side (inside a SimpleAudioThreadScope: a block, a visit of
    the graph) no lock is taken: the answer compares this thread with the last
    thread that JUCE called the message thread when it was asked, asking JUCE itself
    only before anyone has. */
bool isMessageThread() noexcept;

/** While one lives, the calling thread counts as the message thread. For a thread
    that does the message thread's work while it holds the message manager's lock (a
    plug-in host's thread building or freeing the processor while the plug-in's
    message thread is held still): the patch then loads there exactly as it loads on
    the message thread. Nests; made and destroyed on one thread. */
class SimpleMessageThreadStandIn
{
public:
    SimpleMessageThreadStandIn() noexcept;
    ~SimpleMessageThreadStandIn();

    SimpleMessageThreadStandIn (const SimpleMessageThreadStandIn&) = delete;
    SimpleMessageThreadStandIn& operator= (const SimpleMessageThreadStandIn&) = delete;
};

/** While one lives, the calling thread is on the audio side (a host block, a visit
    of the graph from a host's thread), where isMessageThread() takes no lock. Nests;
    made and destroyed on one thread; costs one thread-local write each way. */
class SimpleAudioThreadScope
{
public:
    SimpleAudioThreadScope() noexcept;
    ~SimpleAudioThreadScope();

    SimpleAudioThreadScope (const SimpleAudioThreadScope&) = delete;
    SimpleAudioThreadScope& operator= (const SimpleAudioThreadScope&) = delete;
};
