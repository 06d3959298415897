#pragma once

#include "engine/TaskRunner.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The account and store client as the processor sees it.

    The account service is not connected yet: nobody is ever logged in, a session restore
    reports "logged out", and a device token is only recorded. The entry points are the ones the
    processor calls, so the store can fill them without touching the processor.

    Threads: message thread. */
class ZTOnlineManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void loggedIn() {}
        virtual void loginFailed (const juce::String& /*message*/) {}
        virtual void loggedOut() {}
        virtual void catalogUpdated() {}
        virtual void requestFailed (const juce::String& /*message*/) {}
    };

    static constexpr int workerStopTimeoutMs = 5000;

    explicit ZTOnlineManager (juce::AudioProcessor& owner);
    ~ZTOnlineManager();

    /** Reads the stored login; there is none to read while no service is connected. */
    void initialise (juce::AudioProcessor& owner);

    /** Restores the stored session: with no service, the listeners hear `loggedOut`. */
    void restoreSession();

    /** Remembers the push-notification token; a blank token is ignored. */
    void registerDeviceToken (const juce::String& token);

    /** Cuts the link to the processor before it is torn down; later calls do nothing. */
    void shutDown();

    bool isLoggedIn() const { return false; }
    bool isShuttingDown() const { return shuttingDown; }
    juce::AudioProcessor* getOwner() const { return owner; }

    /** The worker that requests to the service will run on. */
    TaskRunner& getTaskRunner() noexcept { return taskRunner; }
    juce::String getDeviceToken() const { return deviceToken; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    juce::AudioProcessor* owner;
    bool shuttingDown = false;
    juce::String deviceToken;
    juce::ListenerList<Listener> listeners;
    TaskRunner taskRunner { "OnlineManager TaskRunner" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTOnlineManager)
};
