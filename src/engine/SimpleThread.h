#pragma once

/** The engine's one answer to "is this the message thread?".

    True on JUCE's message thread, and on every thread while no message manager
    exists (tools that run the graph on their only thread). The answer is cached
    per thread and asked again only when the message manager changes, so the
    audio thread pays one thread-local read. Never creates the message manager:
    the first caller may be the audio thread. Any thread. */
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
