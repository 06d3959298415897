#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** Runs the message loop in short turns until the condition holds or the time-out has passed;
    tells whether the condition came true. For tests that wait for posted messages and timers. */
inline bool ZTRunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
