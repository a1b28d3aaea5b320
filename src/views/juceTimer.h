#pragma once

#include <juce_events/juce_events.h>

#include <string>

class SimpleObject;

/** Clears an attribute of an object after a delay and repaints the object's
    view: the bang view's flash. The owner starts it with interval. Message
    thread. */
class juceTimer : public juce::Timer
{
public:
    juceTimer (SimpleObject* object, int intervalMs, bool repeat, std::string attribute);
    ~juceTimer() override;

    void timerCallback() override;

    SimpleObject* object = nullptr;
    int interval = 0;
    bool repeat = false;
    std::string attribute;
};
