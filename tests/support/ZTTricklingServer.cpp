/*
 * Serves a single HTTP client on a loopback port from its own thread. Whatever is requested, run()
 * answers with a fixed head, signals `connected`, then writes spaces about every 100 ms until a
 * write falls short or the object goes.
 */
#include "support/ZTTricklingServer.h"

#include <string>

ZTTricklingServer::ZTTricklingServer (const juce::String& contentType, int bytesPerTenthOfASecond)
    : juce::Thread ("Trickling server"), type (contentType), bytesPerStep (bytesPerTenthOfASecond)
{
    // Port 0 lets the system choose a free port, which address() reads back.
    listening = listener.createListener (0, "127.0.0.1");
    startThread();
}

ZTTricklingServer::~ZTTricklingServer()
{
    signalThreadShouldExit();
    // Closing the listener wakes a thread that is still waiting for its first connection.
    listener.close();
    stopThread (20000);
}

juce::String ZTTricklingServer::address (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + path;
}

void ZTTricklingServer::run()
{
    std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
    if (client == nullptr)
        return;
    char request[4096];
    client->waitUntilReady (true, 10000);
    client->read (request, sizeof (request), false);
    const juce::String head ("HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: 100000000\r\n\r\n");
    client->write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());
    connected.signal();
    const std::string step ((size_t) bytesPerStep, ' ');
    while (! threadShouldExit() && client->write (step.data(), bytesPerStep) == bytesPerStep)
        wait (100);
}
