#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

/** Measures how long the message thread is held: another thread posts a stamped message every
    millisecond, and the message thread notes the longest wait of one for its turn. */
class ZTStallProbe
{
public:
    ZTStallProbe() : pinger ([this] { ping(); }) {}

    ~ZTStallProbe()
    {
        running = false;
        pinger.join();
    }

    double getLongestMs() const { return longestMs.load(); }
    void include (double ms) { longestMs = juce::jmax (longestMs.load(), ms); }

    /** Stops listening (messages still queued find the probe gone). Message thread. */
    void close() { *token = false; }

private:
    void ping()
    {
        while (running)
        {
            const auto stamp = juce::Time::getMillisecondCounterHiRes();
            juce::MessageManager::callAsync ([this, stamp, alive = token] {
                if (*alive)
                    include (juce::Time::getMillisecondCounterHiRes() - stamp);
            });
            juce::Thread::sleep (1);
        }
    }

    std::shared_ptr<bool> token = std::make_shared<bool> (true);
    std::atomic<bool> running { true };
    std::atomic<double> longestMs { 0.0 };
    std::thread pinger;
};

/*  Runs some work on the message thread until it says it has finished, with a probe watching
    the message thread meanwhile: the longest stall (the call that starts the work counts too)
    and the whole time. Message thread only. */
struct ZTMessageStallMeter
{
    double longestStallMs = 0.0;
    double totalMs = 0.0;

    void measure (const std::function<void()>& start, const std::function<bool()>& finished)
    {
        auto* messageManager = juce::MessageManager::getInstance();
        ZTStallProbe probe;
        const auto begin = juce::Time::getMillisecondCounterHiRes();
        start();
        probe.include (juce::Time::getMillisecondCounterHiRes() - begin);
        while (! finished())
            messageManager->runDispatchLoopUntil (1);
        totalMs = juce::Time::getMillisecondCounterHiRes() - begin;
        messageManager->runDispatchLoopUntil (5); // the pings of the last turns
        longestStallMs = probe.getLongestMs();
        probe.close();
    }
};
