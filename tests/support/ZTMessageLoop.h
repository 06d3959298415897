#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** How long a test waits for work that signals its end before it calls the work hung. It is long
    on purpose: a loaded machine may be many times slower than a quiet one, and a test must never
    fail only because the machine was busy. */
constexpr int ZTHungAfterMs = 180000;

/** Runs the message loop in short turns until the condition holds or the time-out has passed;
    tells whether the condition came true. For tests that wait for posted messages and timers. */
inline bool ZTRunMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = ZTHungAfterMs)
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
