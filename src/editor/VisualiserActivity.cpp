#include "editor/VisualiserActivity.h"

#include "processor/KestroTestAudioProcessor.h"

#include <utility>

VisualiserActivity::VisualiserActivity (KestroTestAudioProcessor& p)
    : processor (p), clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    processor.addListener (this);
}

VisualiserActivity::~VisualiserActivity()
{
    processor.removeListener (this);
}

bool VisualiserActivity::shouldAnimate()
{
    const double now = clock();
    const uint32_t audible = processor.getAudibleBlockCount();
    const uint32_t changed = changes.load (std::memory_order_relaxed);

    // The start's hold runs from the first look, not from the face's making: on a
    // slow machine the window may show later than a hold after that, and a
    // visualiser that rested from its first tick would never have drawn its rings.
    if (! looked)
    {
        looked = true;
        seenAudibleBlocks = audible;
        seenChanges = changed;
        lastActivity = now;
    }

    // A count that moved since the last look means sound or a change in between,
    // however short.
    if (audible != seenAudibleBlocks || changed != seenChanges)
    {
        seenAudibleBlocks = audible;
        seenChanges = changed;
        lastActivity = now;
    }

    return now - lastActivity < holdMilliseconds;
}

void VisualiserActivity::setClock (Clock newClock)
{
    clock = std::move (newClock);
    looked = false;
}

void VisualiserActivity::audioProcessorParameterChanged (juce::AudioProcessor*, int, float)
{
    changes.fetch_add (1, std::memory_order_relaxed);
}

void VisualiserActivity::audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&)
{
    changes.fetch_add (1, std::memory_order_relaxed);
}
