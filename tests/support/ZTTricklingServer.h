#pragma once

#include "support/ZTMessageLoop.h"

#include <juce_core/juce_core.h>

/** A server on this machine that answers its first connection with a good head, then sends its
    body a few bytes at a time for ever (until it goes), as a server on a failing line does. The
    rate is the test's: above the network layer's own slow-line limit it is never cut off. */
class ZTTricklingServer : private juce::Thread
{
public:
    ZTTricklingServer (const juce::String& contentType, int bytesPerTenthOfASecond);
    ~ZTTricklingServer() override;

    bool isListening() const { return listening; }
    juce::String address (const juce::String& path) const;

    /** Waits (up to the bound that means hung) until a client has had the head. */
    bool waitForClient() { return connected.wait (ZTHungAfterMs); }

private:
    void run() override;

    const juce::String type;
    const int bytesPerStep;
    juce::StreamingSocket listener;
    bool listening = false;
    juce::WaitableEvent connected;
};
