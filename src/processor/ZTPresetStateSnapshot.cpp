#include "processor/ZTPresetStateSnapshot.h"

ZTPresetStateSnapshot::ZTPresetStateSnapshot (std::function<juce::ValueTree()> copy) : copyTree (std::move (copy)) {}

ZTPresetStateSnapshot::~ZTPresetStateSnapshot()
{
    stopTimer();
    followed.removeListener (this);
}

void ZTPresetStateSnapshot::follow (juce::ValueTree tree)
{
    JUCE_ASSERT_MESSAGE_THREAD
    followed.removeListener (this);
    followed = std::move (tree);
    followed.addListener (this);
    edited();
}

void ZTPresetStateSnapshot::publish()
{
    JUCE_ASSERT_MESSAGE_THREAD
    stopTimer();
    auto copy = copyTree();
    const juce::ScopedLock sl (lock);
    std::swap (published, copy); // the previous copy goes outside the lock
}

juce::ValueTree ZTPresetStateSnapshot::get() const
{
    const juce::ScopedLock sl (lock);
    return published;
}

void ZTPresetStateSnapshot::edited()
{
    // The first edit after a copy schedules the next: a burst of edits costs one copy, and a
    // long run of edits one copy per period.
    if (! isTimerRunning())
        startTimer (refreshDelayMs);
}

void ZTPresetStateSnapshot::timerCallback()
{
    publish();
}
