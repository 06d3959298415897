#pragma once

#include "database/ZTDatabase.h"
#include "foundation/TaskRunner.h"
#include "online/ZTStoreInstaller.h"
#include "online/ZTStoreProduct.h"
#include "online/ZTTokenStore.h"
#include "foundation/ZTSettingsFiles.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class ZTStoreDownload;

/**
    The client of the store and account web service: the user's login, the store's product
    list (mirrored into the database's products table), and the downloads of libraries.

    Each processor owns one. Every web request runs on the manager's own task runner and every
    download on its own thread; their answers come back to the message thread as posted
    messages, where all state changes and every listener call happen. A posted answer that
    arrives after `shutDown` or after the manager has gone is dropped, and neither a shut-down
    nor the destructor waits for a stalled server: they close the open streams first.

    The login token lives in the protected token store, never in the settings file; the e-mail
    and the token's expiry live in the settings. Nothing is sent while no store address is set
    (see ZTOnlineSettings).

    Threads: message thread, except where a function says otherwise.
*/
class ZTOnlineManager
{
public:
    /** What the manager needs of its owner (the processor). */
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual ZTSettingsFiles& getSettingsFiles() = 0;
        virtual ZTDatabase* getDatabaseIfAvailable() = 0;
        /** The library folder downloads install into. */
        virtual juce::File getSampleLibraryFolder() = 0;
        virtual bool isBeingDestroyed() const = 0;
        /** Moves an item to the user's trash, where the user can restore it; true when moved.
            Any thread. */
        virtual bool moveToTrash (const juce::File& item) { return item.moveToTrash(); }
    };

    /** Hears the manager; every call arrives on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void loggedIn() {}
        virtual void loginFailed (const juce::String& /*message*/) {}
        virtual void loggedOut() {}
        virtual void catalogUpdated() {}
        virtual void requestFailed (const juce::String& /*message*/) {}
        virtual void downloadProgressChanged (const juce::String& /*productId*/, double /*progress*/) {}
        virtual void downloadFinished (bool /*success*/, const juce::String& /*productId*/,
                                       const juce::String& /*message*/) {}
    };

    using RequestCallback = std::function<void (bool success, int statusCode, juce::String body,
                                                juce::String errorMessage, juce::StringPairArray responseHeaders)>;

    static constexpr int workerStopTimeoutMs = 5000;
    static constexpr const char* loginEmailKey = "loginEmail";
    static constexpr const char* legacyTokenKey = "loginJwtToken";
    static constexpr const char* tokenExpiryKey = "loginJwtExpiresAt";

    /** The manager of the host; the token store is the user's own unless a test gives one. */
    explicit ZTOnlineManager (Host& host, ZTTokenStore tokenStore = ZTTokenStore());

    /** Cancels the downloads, closes the open requests' streams and stops the worker. */
    ~ZTOnlineManager();

    //==============================================================================
    /** Reads the stored login (moving an old plain token out of the settings) and the products
        table. Does not log in: `restoreSession` does. */
    void initialise (Host& host);

    /** Cuts the link to the host before it is torn down: downloads are cancelled, open streams
        closed, later answers dropped and later calls do nothing. */
    void shutDown();
    void stop() { shutDown(); }

    bool isShuttingDown() const { return stopping; }
    Host* getOwner() const { return host; }

    //==============================================================================
    /** Logs in from the stored login when it has an hour left, else refreshes it; then
        refreshes the catalog when it is older than an hour. */
    void restoreSession();
    void login (const juce::String& email, const juce::String& password);
    void registerUser (const juce::String& email, const juce::String& firstName, const juce::String& lastName,
                       const juce::String& password, RequestCallback callback);
    void refreshToken (RequestCallback callback);
    void logout();
    void registerDeviceToken (const juce::String& deviceToken);

    bool isLoggedIn() const { return loggedIn; }
    juce::String getLoginEmail() const { return loginEmail; }
    juce::int64 getTokenExpiresAt() const { return tokenExpiresAt; }
    /** The last device token sent. */
    juce::String getDeviceToken() const { return deviceToken; }

    /** A page of the maker's web site for the account; empty while logged out or while no
        site address is set. The token never goes into the address. */
    juce::URL getAccountPageUrl (const juce::String& path) const;

    //==============================================================================
    juce::Array<std::shared_ptr<ZTStoreProduct>> getProducts() const { return products; }
    std::shared_ptr<ZTStoreProduct> getProduct (const juce::String& productId) const;
    void fetchCatalog();
    void refreshCatalog();
    void refreshProductFromDatabase (int productId);
    juce::int64 getLastCatalogFetch() const { return lastCatalogFetch; }
    /** Test seam: pretends the last catalog was applied at that time. */
    void setLastCatalogFetch (juce::int64 milliseconds) { lastCatalogFetch = milliseconds; }

    //==============================================================================
    void downloadProduct (const juce::String& productId, bool isUpdate);
    void cancelAllDownloads();
    int getNumDownloads() const;

    //==============================================================================
    /** The store's base address followed directly by the path; an empty URL when no store
        address is set. */
    juce::URL getApiUrl (const juce::String& path) const;

    /** Sends a request from the worker; see the class comment for where the answer goes. A
        request that needs a login answers at once, on this thread, when there is no token. */
    void apiRequest (const juce::URL& url, bool usePost, bool requiresLogin, RequestCallback callback);

    static juce::String makeRequestKey();

    /** The worker that runs the requests (the store grid queues its thumbnail loads on it). */
    TaskRunner& getTaskRunner() noexcept { return taskRunner; }
    const ZTTokenStore& getTokenStore() const noexcept { return tokenStore; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    struct Channel;
    struct Request;
    struct DownloadRecord;

    void send (std::shared_ptr<Request> request);
    /** `answer` is empty when the body was larger than the settings allow. */
    void handleAnswer (std::shared_ptr<Request> request, bool connected, int status,
                       const std::optional<juce::String>& answer, const juce::StringPairArray& headers);
    void sendRefresh (RequestCallback callback);
    bool storeToken (const juce::String& body, juce::String& message);
    void handleCatalogAnswer (bool success, int status, const juce::String& body, const juce::String& message,
                              const juce::StringPairArray& headers);
    void loadProductsFromDatabase();
    struct CatalogMerge;
    /** Entries merged into the product records per turn of the message thread. */
    static constexpr int catalogEntriesPerTurn = 500;
    void applyCatalog (const juce::var& parsed);
    void mergeCatalogPart (std::shared_ptr<CatalogMerge> merge);
    void removeStaleProducts (const juce::Array<juce::var>& entries);
    void syncProductsTable();
    void applyInstalledLibraries (const juce::StringArray& ids,
                                  const std::vector<juce::Array<ZTDatabase::SampleLibraryRow>>& libraries);
    void announceCatalogUpdated();
    void handleDownloadUrlAnswer (const juce::String& productId, bool isUpdate, bool success, int status,
                                  const juce::String& body, const juce::String& message);
    void handleFinishedDownload (int downloadId, bool success, const juce::String& message,
                                 const juce::Array<ZTDatabase::SampleLibraryRow>& rows);
    void notifyDownloadFinished (bool success, const juce::String& productId, const juce::String& message);
    juce::PropertiesFile* getSettings() const;
    ZTDatabase* getDatabase() const;
    bool canWriteSettings() const;
    void callListeners (const std::function<void (Listener&)>& call);

    juce::ListenerList<Listener> listeners;
    Host* host;
    ZTTokenStore tokenStore;
    std::shared_ptr<Channel> channel;
    juce::String token;
    bool loggedIn = false;
    bool stopping = false;
    juce::String loginEmail;
    juce::int64 tokenExpiresAt = 0;
    juce::int64 lastCatalogFetch = 0;
    int catalogGeneration = 0; // a newer catalog's merge supersedes one still under way
    juce::String deviceToken;
    juce::Array<std::shared_ptr<ZTStoreProduct>> products;
    juce::CriticalSection downloadLock;
    juce::OwnedArray<DownloadRecord> downloads;
    int nextDownloadId = 1;
    // How the downloads' installs reach the database and the trash: closed when the host goes,
    // so an install that outlives the cancel never touches a host that has gone.
    std::shared_ptr<ZTStoreInstaller::Gate> installGate;
    void closeInstallGate();
    // Its tasks hold the channel and copies, never the manager: a request or a picture stalled
    // on its server is let go rather than holding up the close of an instance.
    TaskRunner taskRunner { "OnlineManager TaskRunner", TaskRunner::WhenStalled::letGo };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTOnlineManager)
};
