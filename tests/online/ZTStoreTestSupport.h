#pragma once

// The store the online tests talk to: the project's own small server on 127.0.0.1, started for
// each test, and an online manager over a real database, settings file and library folder in
// a temporary home.

#include "database/ZTDatabase.h"
#include "online/ZTOnlineManager.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreProtocol.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTSettingsFiles.h"
#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTricklingServer.h"

#include <gtest/gtest.h>

#include <map>

namespace juce
{
/** Lists read as lists in failure messages. */
inline void PrintTo (const StringArray& list, std::ostream* os)
{
    *os << "{ \"" << list.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

/** The test server: started at a free port, stopped with the object. */
class ZTStoreServer
{
public:
    ZTStoreServer();
    ~ZTStoreServer();

    int getPort() const noexcept { return port; }
    juce::String getRoot() const { return "http://127.0.0.1:" + juce::String (port); }
    juce::String getStoreAddress() const { return getRoot() + "/store"; }

    /** Sends a control command with a JSON value; returns the answer's body. */
    juce::String control (const juce::String& command, const juce::var& value = {}) const;

    void setCatalog (const juce::var& catalog) const { control ("catalog", catalog); }
    void addFile (const juce::String& name, const juce::MemoryBlock& data) const;
    void setVersions (const juce::var& document) const { control ("versions", document); }

    /** Makes the next answers (all when times is 0) of "METHOD /path" this one. */
    void override (const juce::String& route, int status, const juce::String& body, int times = 0,
                   juce::var extra = {}) const;

    /** What the server heard, oldest first. */
    juce::Array<juce::var> getRequests() const;
    juce::Array<juce::var> getRequestsTo (const juce::String& path) const;

private:
    juce::ChildProcess process;
    int port = 0;
};

/** What a processor gives the online manager: settings, a database and a library folder. */
class ZTOnlineTestHost : public ZTOnlineManager::Host, public ZTDatabase::Owner
{
public:
    ZTOnlineTestHost();

    ZTSettingsFiles& getSettingsFiles() override { return settings; }
    ZTDatabase* getDatabaseIfAvailable() override { return &database; }
    juce::File getSampleLibraryFolder() override { return libraryFolder; }
    bool isBeingDestroyed() const override { return false; }

    /** Into the test's own trash folder, each item under a free name there. */
    bool moveToTrash (const juce::File& item) override
    {
        if (beforeTrash != nullptr)
            beforeTrash();
        trash.createDirectory();
        const auto moved = item.moveFileTo (trash.getNonexistentChildFile (item.getFileNameWithoutExtension(),
                                                                           item.getFileExtension(), false));
        if (moved)
            trashed.add (item.getFileName());
        return moved;
    }

    juce::PropertiesFile& user() { return *settings.getUserSettings(); }

    juce::File libraryFolder;
    juce::File trash = libraryFolder.getParentDirectory().getChildFile ("Trash");
    juce::StringArray trashed; // names of the items moved to the trash, in order
    std::function<void()> beforeTrash; // called on the mover's thread, before each move
    ZTSettingsFiles settings { "Zentaro.xml" };
    ZTDatabase database { this };
};

/** Every notification, in order, as text ("loggedIn", "loginFailed: …", …). */
struct ZTOnlineRecorder : ZTOnlineManager::Listener
{
    juce::StringArray events;
    juce::Array<double> progress;

    void loggedIn() override { events.add ("loggedIn"); }
    void loginFailed (const juce::String& m) override { events.add ("loginFailed: " + m); }
    void loggedOut() override { events.add ("loggedOut"); }
    void catalogUpdated() override { events.add ("catalogUpdated"); }
    void requestFailed (const juce::String& m) override { events.add ("requestFailed: " + m); }
    void downloadProgressChanged (const juce::String&, double p) override { progress.add (p); }
    void downloadFinished (bool success, const juce::String& id, const juce::String& m) override
    {
        events.add (juce::String ("downloadFinished ") + (success ? "ok " : "failed ") + id + ": " + m);
    }

    bool has (const juce::String& prefix) const
    {
        for (const auto& e : events)
            if (e.startsWith (prefix))
                return true;
        return false;
    }
    juce::String first (const juce::String& prefix) const
    {
        for (const auto& e : events)
            if (e.startsWith (prefix))
                return e;
        return {};
    }
};

/** A zip archive of the given entries (path -> content); contents may be other archives. */
juce::MemoryBlock makeZip (const std::map<juce::String, juce::MemoryBlock>& entries, int compression = 9);
juce::MemoryBlock textBlock (const juce::String& text);

/** The request keys of this hour and the one before: a request made just before the hour
    turned carries the earlier one. */
inline juce::StringArray recentRequestKeys()
{
    const auto now = juce::Time::getCurrentTime();
    return { ZTStoreProtocol::makeRequestKey (now), ZTStoreProtocol::makeRequestKey (now - juce::RelativeTime::hours (1)) };
}

/** A catalog entry. */
juce::var catalogEntry (const juce::String& id, const juce::String& title, const juce::String& version = "1.0.0",
                        juce::var extra = {});

/** A test home, a server and an online manager that talks to it. */
class ZTStoreTest : public ::testing::Test
{
protected:
    ZTStoreTest();
    ~ZTStoreTest() override;

    /** A fresh manager over the same host (a restart); the old one goes first. */
    void restart();

    /** Runs the message loop until the recorder has an event with the prefix. */
    bool waitFor (const juce::String& prefix, int timeoutMs = ZTHungAfterMs);
    bool loginAs (const juce::String& email = "user@example.com", const juce::String& password = "secret");

    ZTScopedTemporaryHome home;
    ZTStoreServer server;
    std::unique_ptr<ZTOnlineTestHost> host;
    std::unique_ptr<ZTOnlineManager> manager;
    ZTOnlineRecorder recorder;
};
