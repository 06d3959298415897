#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

/** Keeps one running program per user and carries a later launch's parameter text to it.

    The running instance holds an exclusive lock on a file in a per-user folder and listens on a
    local socket in Linux's abstract namespace, named after the user and that folder (no file, so
    no path length limit and nothing stale after a crash). A later launch finds the lock taken,
    connects and sends its text. Both ends check the other's user id as the kernel reports it:
    the listener closes a foreign peer's connection unread, and a launch sends nothing to a
    listener of another user that took the name first.

    Threads: becomeRunningInstance, sendToRunningInstance and the destructor run on the caller's
    thread (the message thread in the program). The receiver is called on the message thread. */
class ZTSingleInstance : private juce::Thread
{
public:
    using Receiver = std::function<void (const juce::String& parameterText)>;

    /** The channel's files lie in folder; only peers running as acceptedUid are heard. */
    explicit ZTSingleInstance (const juce::File& folder, uid_t acceptedUid = ::geteuid());
    ~ZTSingleInstance() override;

    /** Takes the lock and starts listening. False when another instance holds the lock (or the
        folder cannot be used); the receiver then stays unused. */
    bool becomeRunningInstance (Receiver receiver);

    /** Hands the text to the running instance, retrying while it is still starting up.
        True when the whole text was delivered. */
    bool sendToRunningInstance (const juce::String& parameterText, int timeoutMs = 3000) const;

    /** $XDG_RUNTIME_DIR when it names an existing folder, else the given fallback. */
    static juce::File chooseFolder (const juce::File& fallback);

    /** The listener's address, for connecting to it. */
    struct SocketAddress
    {
        sockaddr_un address;
        socklen_t length;
    };
    SocketAddress getSocketAddress() const;

    /** The largest text a launch may hand over; longer texts are refused. */
    static constexpr int maximumTextBytes = 64 * 1024;

private:
    void run() override;
    void serve (int connection);
    bool peerIsAccepted (int connection) const;
    bool readText (int connection, juce::String& text) const;
    void closeLock();

    juce::File lockFile;
    std::string socketName;
    uid_t acceptedUid;
    int lockDescriptor = -1;
    int listenDescriptor = -1;
    Receiver receiver;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSingleInstance)
};
