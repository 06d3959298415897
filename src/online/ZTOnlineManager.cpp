#include "online/ZTOnlineManager.h"

#include "files/ZTInstallNaming.h"
#include "model/ZTFolders.h"
#include "online/ZTKeyedMutex.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreDownload.h"
#include "online/ZTStoreProtocol.h"
#include "processor/ZTLog.h"

#include <set>

namespace
{
constexpr const char* unknownConnectionError = "Unknown error when trying to connect.";
constexpr const char* noStoreAddress = "No store address is set up, or it is not a secure (https) address.";
constexpr const char* unparsableAnswer = "Unable to parse the Tindrel server's response.";
constexpr const char* noDownloadUrl = "Unable to find a download URL for this sample library. ";

juce::int64 now()
{
    return juce::Time::currentTimeMillis();
}

juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name, bool& found)
{
    for (const auto& key : headers.getAllKeys())
        if (key.equalsIgnoreCase (name))
        {
            found = true;
            return headers[key].trim();
        }
    found = false;
    return {};
}
} // namespace

//==============================================================================
/** What the worker and the download threads share with the manager. They hold it, never the
    manager: the manager may go while a request still waits for its server. */
struct ZTOnlineManager::Channel
{
    ZTOnlineManager* manager = nullptr; // read and cleared on the message thread only
    std::atomic<bool> stopping { false };
    std::mutex streamLock;
    std::set<juce::WebInputStream*> openStreams;

    /** Wakes every request that waits for its server; they then end at once. */
    void closeStreams()
    {
        stopping = true;
        const std::lock_guard<std::mutex> lock (streamLock);
        for (auto* stream : openStreams)
            stream->cancel();
    }

    /** Runs the call on the message thread while the manager lives and has not stopped. */
    static void post (const std::shared_ptr<Channel>& channel, std::function<void (ZTOnlineManager&)> call)
    {
        juce::MessageManager::callAsync ([channel, call = std::move (call)]
        {
            if (channel->manager != nullptr && ! channel->stopping)
                call (*channel->manager);
        });
    }
};

struct ZTOnlineManager::Request
{
    juce::URL url;
    bool usePost = false;
    bool requiresLogin = false;
    bool isRefresh = false;
    bool repeated = false; // sent again once after a 401 and a successful refresh
    RequestCallback callback;
};

struct ZTOnlineManager::DownloadRecord
{
    int id = 0;
    juce::String productId;
    bool isUpdate = false;
    std::unique_ptr<ZTStoreDownload> download;
};

//==============================================================================
ZTOnlineManager::ZTOnlineManager (Host& h, ZTTokenStore store)
    : host (&h), tokenStore (std::move (store)), channel (std::make_shared<Channel>())
{
    channel->manager = this;
}

ZTOnlineManager::~ZTOnlineManager()
{
    channel->manager = nullptr;
    channel->closeStreams();
    cancelAllDownloads();
    taskRunner.stop (workerStopTimeoutMs);
}

void ZTOnlineManager::initialise (Host& h)
{
    if (stopping)
        return;

    const ZTKeyedMutex::ScopedLock lock ("api");
    host = &h;
    loadProductsFromDatabase();

    auto* settings = getSettings();
    if (settings == nullptr)
        return;

    // Earlier versions kept the token in the settings in plain text: it moves to the protected
    // store and leaves the settings file.
    if (const auto legacy = settings->getValue (legacyTokenKey).trim(); legacy.isNotEmpty())
    {
        if (tokenStore.save (legacy))
        {
            settings->removeValue (legacyTokenKey);
            settings->saveIfNeeded();
        }
        token = legacy;
    }

    loginEmail = settings->getValue (loginEmailKey);
    if (token.isEmpty())
        token = tokenStore.load();
    if (const auto expiry = settings->getValue (tokenExpiryKey).getLargeIntValue(); expiry > 0)
        tokenExpiresAt = expiry;
}

void ZTOnlineManager::shutDown()
{
    host = nullptr;
    stopping = true;
    channel->closeStreams();
    cancelAllDownloads();
}

//==============================================================================
juce::PropertiesFile* ZTOnlineManager::getSettings() const
{
    return host != nullptr ? host->getSettingsFiles().getUserSettings() : nullptr;
}

ZTDatabase* ZTOnlineManager::getDatabase() const
{
    return host != nullptr ? host->getDatabaseIfAvailable() : nullptr;
}

bool ZTOnlineManager::canWriteSettings() const
{
    return ! stopping && host != nullptr && ! host->isBeingDestroyed() && getSettings() != nullptr;
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ZTOnlineManager::callListeners (const std::function<void (Listener&)>& call)
{
    listeners.call ([&call] (Listener& l) { call (l); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

//==============================================================================
juce::URL ZTOnlineManager::getApiUrl (const juce::String& path) const
{
    auto* settings = getSettings();
    const auto base = settings != nullptr ? ZTOnlineSettings::getStoreAddress (*settings) : juce::String();
    return base.isEmpty() ? juce::URL() : juce::URL (base + path);
}

juce::String ZTOnlineManager::makeRequestKey()
{
    return ZTStoreProtocol::makeRequestKey (juce::Time::getCurrentTime());
}

void ZTOnlineManager::apiRequest (const juce::URL& url, bool usePost, bool requiresLogin, RequestCallback callback)
{
    auto request = std::make_shared<Request>();
    request->url = url;
    request->usePost = usePost;
    request->requiresLogin = requiresLogin;
    request->callback = std::move (callback);
    send (std::move (request));
}

void ZTOnlineManager::send (std::shared_ptr<Request> request)
{
    if (request->requiresLogin && token.isEmpty())
    {
        request->callback (false, -1, {}, "This API call requires authentication.", {});
        return;
    }
    if (stopping)
        return;

    if (! ZTStoreProtocol::isAllowedAddress (request->url))
    {
        // Nothing leaves the machine without a secure store address; the caller still hears.
        Channel::post (channel, [request] (ZTOnlineManager&)
                       { request->callback (false, 0, {}, noStoreAddress, {}); });
        return;
    }

    juce::String headers = "Accept: application/json";
    if (token.isNotEmpty())
        headers << "\r\nAuthorization: Bearer " << token;

    auto* settings = getSettings();
    const auto timeoutMs = settings != nullptr ? ZTOnlineSettings::getRequestTimeoutMs (*settings)
                                               : ZTOnlineSettings::defaultRequestTimeoutMs;

    taskRunner.addTask ([shared = channel, request, headers, timeoutMs]
    {
        if (shared->stopping)
            return;

        // No redirects: the Authorization header must not follow the request anywhere else.
        juce::WebInputStream stream (request->url, request->usePost);
        stream.withExtraHeaders (headers).withConnectionTimeout (timeoutMs).withNumRedirectsToFollow (0);
        {
            const std::lock_guard<std::mutex> lock (shared->streamLock);
            if (shared->stopping)
                return;
            shared->openStreams.insert (&stream);
        }

        // A server that stops answering ends the transfer with no status at all.
        const bool connected = stream.connect (nullptr) && stream.getStatusCode() > 0;
        const auto body = connected && ! shared->stopping ? stream.readEntireStreamAsString() : juce::String();
        const auto status = stream.getStatusCode();
        const auto responseHeaders = stream.getResponseHeaders();
        {
            const std::lock_guard<std::mutex> lock (shared->streamLock);
            shared->openStreams.erase (&stream);
        }

        if (! shared->stopping)
            Channel::post (shared, [request, connected, status, body, responseHeaders] (ZTOnlineManager& manager)
                           { manager.handleAnswer (request, connected, status, body, responseHeaders); });
    });
}

void ZTOnlineManager::handleAnswer (std::shared_ptr<Request> request, bool connected, int status,
                                    const juce::String& body, const juce::StringPairArray& headers)
{
    if (stopping || host == nullptr)
        return;

    if (! connected)
    {
        request->callback (false, status, body, unknownConnectionError, headers);
        return;
    }

    const auto classified = ZTStoreProtocol::classify (status, body);
    if (request->requiresLogin && ! request->isRefresh && ! classified.success && status == 401)
    {
        // The token ran out: refresh it, and with a new one ask once more.
        sendRefresh ([this, request] (bool refreshed, int refreshStatus, juce::String refreshBody,
                                      juce::String message, juce::StringPairArray refreshHeaders)
        {
            if (refreshed && ! request->repeated)
            {
                request->repeated = true;
                send (request);
                return;
            }
            request->callback (refreshed, refreshStatus, refreshBody, message, refreshHeaders);
        });
        return;
    }

    request->callback (classified.success, status, body, classified.message, headers);
}

//==============================================================================
bool ZTOnlineManager::storeToken (const juce::String& body, juce::String& message)
{
    const auto answer = ZTStoreProtocol::readTokenAnswer (body);
    message = answer.message;
    if (! answer.ok)
        return false;

    tokenExpiresAt = now() + answer.expiresInSeconds * 1000;
    token = answer.token;
    loggedIn = true;

    if (canWriteSettings())
    {
        tokenStore.save (token);
        getSettings()->setValue (tokenExpiryKey, tokenExpiresAt);
        getSettings()->saveIfNeeded();
    }
    return true;
}

void ZTOnlineManager::restoreSession()
{
    if (stopping || host == nullptr)
        return;

    const ZTKeyedMutex::ScopedLock lock ("api");
    if (token.isNotEmpty())
    {
        // Another instance may have refreshed the login meanwhile; what this one has not saved
        // yet is saved first, so the re-read loses nothing.
        if (auto* settings = getSettings())
        {
            settings->saveIfNeeded();
            settings->reload();
            if (const auto expiry = settings->getValue (tokenExpiryKey).getLargeIntValue(); expiry > 0)
            {
                tokenExpiresAt = expiry;
                const auto remainingSeconds = (float) ((double) (tokenExpiresAt - now()) / 1000.0);
                if (remainingSeconds >= 3600.0f)
                {
                    loggedIn = true;
                    callListeners ([] (Listener& l) { l.loggedIn(); });
                    refreshCatalog();
                    return;
                }
            }
        }
    }

    refreshToken ([this] (bool, int status, juce::String body, juce::String message, juce::StringPairArray)
    {
        if (loggedIn)
        {
            callListeners ([] (Listener& l) { l.loggedIn(); });
            refreshCatalog();
            return;
        }

        const auto parsed = juce::JSON::parse (body);
        if (status == 500 && parsed.getDynamicObject() != nullptr
            && parsed.getProperty ("message", {}).toString() == "The token has been blacklisted")
        {
            ZTLog::getInstance()->logWarning ("Not logged in. Status code: " + juce::String (status) + "\nResponse: "
                                              + body + "\n" + message);
            return;
        }
        refreshCatalog();
    });
}

void ZTOnlineManager::login (const juce::String& email, const juce::String& password)
{
    if (stopping)
        return;

    loginEmail = email;
    const auto url = getApiUrl ("/api/auth/login").withParameter ("email", email).withParameter ("password", password);
    apiRequest (url, true, false,
                [this, email] (bool success, int status, juce::String body, juce::String message, juce::StringPairArray)
    {
        if (status == 401)
            message = "The username or password you entered does not match our records.";

        if (! success)
        {
            if (message.isEmpty())
                message = "An unknown error occurred when trying to reach the Tindrel server.";
            callListeners ([&message] (Listener& l) { l.loginFailed (message); });
            return;
        }

        juce::String answerMessage;
        if (! storeToken (body, answerMessage))
        {
            callListeners ([&answerMessage] (Listener& l) { l.loginFailed (answerMessage); });
            return;
        }

        if (canWriteSettings())
        {
            getSettings()->setValue (loginEmailKey, email);
            getSettings()->saveIfNeeded();
        }
        callListeners ([] (Listener& l) { l.loggedIn(); });
        fetchCatalog();
    });
}

void ZTOnlineManager::registerUser (const juce::String& email, const juce::String& firstName,
                                    const juce::String& lastName, const juce::String& password,
                                    RequestCallback callback)
{
    if (stopping)
        return;

    const auto url = getApiUrl ("/api/auth/register")
                         .withParameter ("email", email)
                         .withParameter ("password", password)
                         .withParameter ("first_name", firstName)
                         .withParameter ("last_name", lastName);
    apiRequest (url, true, false,
                [this, email, callback] (bool success, int status, juce::String body, juce::String message,
                                         juce::StringPairArray headers)
    {
        if (success && status == 200)
        {
            juce::String answerMessage;
            const bool stored = storeToken (body, answerMessage);
            if (stored && canWriteSettings())
            {
                loginEmail = email;
                getSettings()->setValue (loginEmailKey, email);
                getSettings()->saveIfNeeded();
            }
            callback (stored, 200, body, answerMessage, headers);
            return;
        }

        if (const auto errors = ZTStoreProtocol::signUpErrors (body); errors.isNotEmpty())
            message = errors;
        callback (success, status, body, message, headers);
    });
}

void ZTOnlineManager::refreshToken (RequestCallback callback)
{
    if (token.isEmpty())
    {
        callback (false, 0, {}, "Can't refresh the JWT token because we don't have one.", {});
        return;
    }
    sendRefresh (std::move (callback));
}

void ZTOnlineManager::sendRefresh (RequestCallback callback)
{
    auto request = std::make_shared<Request>();
    request->url = getApiUrl ("/api/auth/refresh");
    request->usePost = true;
    request->requiresLogin = true;
    request->isRefresh = true;
    request->callback = [this, callback] (bool, int status, juce::String body, juce::String message,
                                          juce::StringPairArray headers)
    {
        if (host == nullptr || host->isBeingDestroyed())
            return;

        if (status >= 400)
        {
            // The login ends in memory; the stored one stays for the next start to try again.
            loggedIn = false;
            token.clear();
            callback (false, status, body, message, headers);
            return;
        }

        juce::String answerMessage;
        const bool stored = storeToken (body, answerMessage);
        callback (stored, status, body, answerMessage, headers);
    };
    send (std::move (request));
}

void ZTOnlineManager::logout()
{
    loggedIn = false;
    token.clear();
    tokenExpiresAt = 0;
    loginEmail.clear();
    tokenStore.remove();

    if (canWriteSettings())
    {
        auto* settings = getSettings();
        settings->removeValue (loginEmailKey);
        settings->removeValue (legacyTokenKey);
        settings->removeValue (tokenExpiryKey);
        settings->saveIfNeeded();
    }
    callListeners ([] (Listener& l) { l.loggedOut(); });
}

void ZTOnlineManager::registerDeviceToken (const juce::String& newToken)
{
    if (stopping)
        return;
    if (newToken.trim().isEmpty())
    {
        ZTLog::getInstance()->logError ("registerDeviceToken() called with blank token.");
        return;
    }

    deviceToken = newToken;
    const auto url = getApiUrl ("/api/push-notifications/save-token")
                         .withParameter ("token", newToken)
                         .withParameter ("k", makeRequestKey());
    apiRequest (url, true, false, [] (bool success, int status, juce::String, juce::String message, juce::StringPairArray)
    {
        if (! success || status != 200)
            ZTLog::getInstance()->logWarning ("Unable to send device token to ZT servers. HTTP Status: "
                                              + juce::String (status) + " Error message: " + message);
    });
}

juce::URL ZTOnlineManager::getAccountPageUrl (const juce::String& path) const
{
    auto* settings = getSettings();
    if (! loggedIn || settings == nullptr)
        return {};
    const auto site = ZTOnlineSettings::getWebsiteAddress (*settings);
    return site.isEmpty() ? juce::URL() : juce::URL (site + path);
}

//==============================================================================
std::shared_ptr<ZTStoreProduct> ZTOnlineManager::getProduct (const juce::String& productId) const
{
    for (const auto& product : products)
        if (product->id == productId)
            return product;
    return nullptr;
}

void ZTOnlineManager::loadProductsFromDatabase()
{
    if (auto* database = getDatabase())
        for (const auto& row : database->getAllProducts())
            products.add (ZTStoreProduct::fromProductRow (row));
}

void ZTOnlineManager::refreshCatalog()
{
    const ZTKeyedMutex::ScopedLock lock ("refresh-catalog");
    if (! stopping && (double) (now() - lastCatalogFetch) * 0.001 > 3600.0)
        fetchCatalog();
}

void ZTOnlineManager::fetchCatalog()
{
    apiRequest (getApiUrl ("/product_catalog.json"), false, isLoggedIn(),
                [this] (bool success, int status, juce::String body, juce::String message,
                        juce::StringPairArray headers)
    { handleCatalogAnswer (success, status, body, message, headers); });
}

void ZTOnlineManager::handleCatalogAnswer (bool success, int status, const juce::String& body,
                                           const juce::String& message, const juce::StringPairArray& headers)
{
    if (! success || status != 200)
    {
        callListeners ([&message] (Listener& l) { l.requestFailed (message); });
        return;
    }

    bool hasHeader = false;
    if (const auto value = headerValue (headers, "X-User-Logged-In", hasHeader); hasHeader && value != "true")
        logout();

    const auto parsed = juce::JSON::parse (body);
    const auto* entries = parsed.getArray();
    if (entries == nullptr)
    {
        callListeners ([] (Listener& l) { l.requestFailed (unparsableAnswer); });
        return;
    }

    mergeCatalog (*entries);
    removeStaleProducts (*entries);
    syncProductsTable();
    lastCatalogFetch = now();

    // Through the worker, so the listeners hear it after every task queued before it.
    taskRunner.addTask ([shared = channel]
    {
        Channel::post (shared, [] (ZTOnlineManager& manager)
                       { manager.callListeners ([] (Listener& l) { l.catalogUpdated(); }); });
    });
}

void ZTOnlineManager::mergeCatalog (const juce::Array<juce::var>& entries)
{
    auto* database = getDatabase();
    for (const auto& element : entries)
    {
        const auto* entry = element.getDynamicObject();
        if (entry == nullptr)
            continue;

        const auto entryId = entry->getProperty ("id").toString();
        const auto rows = database != nullptr ? database->getSampleLibrariesByProductId (entryId)
                                              : juce::Array<ZTDatabase::SampleLibraryRow>();
        bool matched = false;
        for (const auto& product : products)
        {
            if (product->id != entryId)
                continue;
            product->applyCatalogEntry (*entry);
            product->installedLibraries = rows;
            matched = true;
        }

        if (! matched)
        {
            auto product = ZTStoreProduct::fromJson (*entry);
            product->installedLibraries = rows;
            products.add (std::move (product));
        }
    }
}

void ZTOnlineManager::removeStaleProducts (const juce::Array<juce::var>& entries)
{
    juce::StringArray ids;
    for (const auto& element : entries)
        if (const auto* entry = element.getDynamicObject())
            ids.add (entry->getProperty ("id").toString());

    products.removeIf ([&ids] (const std::shared_ptr<ZTStoreProduct>& product) { return ! ids.contains (product->id); });
}

void ZTOnlineManager::syncProductsTable()
{
    auto* database = getDatabase();
    if (database == nullptr)
        return;

    juce::Array<int> written;
    for (const auto& product : products)
    {
        if (product->title.isEmpty())
            continue;
        const auto productId = product->id.getIntValue();
        database->addOrUpdateProduct (productId, product->title, juce::URL (product->thumbnail), product->version,
                                      product->downloadedVersion, product->shortDescription, product->longDescription,
                                      product->price.substring (1).getFloatValue(), product->publisherName,
                                      product->publisherId.getIntValue(), product->releaseDate, juce::URL (product->url),
                                      false, product->installationDirectory, product->preserveArchiveHierarchy,
                                      product->sortOrder);
        written.add (productId);
    }

    // A catalog that would leave half the table or more stale is taken for a partial answer:
    // then no row goes.
    const auto rows = database->getAllProducts();
    juce::Array<int> stale;
    for (const auto& row : rows)
        if (! written.contains (row.productId))
            stale.add (row.productId);

    if (stale.isEmpty() || written.isEmpty() || stale.size() * 2 >= rows.size())
        return;

    for (auto productId : stale)
        if (const auto row = database->getProductByProductId (productId); row.id != -1)
            database->removeProductRow (row.id);
}

void ZTOnlineManager::refreshProductFromDatabase (int productId)
{
    auto* database = getDatabase();
    if (database == nullptr)
        return;

    for (int i = 0; i < products.size(); ++i)
    {
        auto product = products[i];
        if (product->id.getIntValue() != productId)
            continue;

        const auto row = database->getProductByProductId (productId);
        if (row.id == -1)
        {
            products.remove (i);
            return;
        }
        product->version = row.latestVersion;
        product->downloadedVersion = row.downloadedVersion;
        product->installedLibraries = database->getSampleLibrariesByProductId (juce::String (productId));
        return;
    }
}

//==============================================================================
void ZTOnlineManager::downloadProduct (const juce::String& productId, bool isUpdate)
{
    if (stopping)
        return;

    // The id becomes part of a path on the server: it must be one plain component.
    if (ZTStoreProtocol::toSafePathComponent (productId) != productId || productId.containsChar ('.'))
    {
        notifyDownloadFinished (false, productId, noDownloadUrl);
        return;
    }

    const auto url = getApiUrl ("/api/products/" + juce::URL::addEscapeChars (productId, true) + "/download-url")
                         .withParameter ("k", makeRequestKey());
    apiRequest (url, false, false,
                [this, productId, isUpdate] (bool success, int status, juce::String body, juce::String message,
                                             juce::StringPairArray)
    { handleDownloadUrlAnswer (productId, isUpdate, success, status, body, message); });
}

void ZTOnlineManager::notifyDownloadFinished (bool success, const juce::String& productId, const juce::String& message)
{
    callListeners ([&] (Listener& l) { l.downloadFinished (success, productId, message); });
}

void ZTOnlineManager::handleDownloadUrlAnswer (const juce::String& productId, bool isUpdate, bool success, int status,
                                               const juce::String& body, const juce::String& message)
{
    if (! success || status != 200)
    {
        notifyDownloadFinished (false, productId, noDownloadUrl + message);
        return;
    }

    const auto parsed = juce::JSON::parse (body);
    if (parsed.getDynamicObject() == nullptr)
    {
        notifyDownloadFinished (false, productId, "Unable to parse a download URL for this sample library. ");
        return;
    }

    const auto address = parsed.getProperty ("url", {}).toString();
    const juce::URL url (address);
    if (address.isEmpty() || ! ZTStoreProtocol::isAllowedAddress (url))
    {
        notifyDownloadFinished (false, productId, noDownloadUrl);
        return;
    }

    const auto product = getProduct (productId);
    if (product == nullptr)
    {
        notifyDownloadFinished (false, productId, "This product is no longer in the store's catalog.");
        return;
    }

    const auto libraryFolder = host->getSampleLibraryFolder();
    const auto workFolder = createTemporaryFolder();
    if (libraryFolder == juce::File() || workFolder == juce::File())
    {
        notifyDownloadFinished (false, productId, "Unable to create installation directory: "
                                                      + libraryFolder.getFullPathName());
        return;
    }

    ZTStoreDownload::Request request;
    request.address = url;
    request.workFolder = workFolder;
    request.temporaryFile = workFolder.getChildFile ("download.zip");
    request.destinationFile = libraryFolder.getChildFile (
        ZTInstallNaming::toSingleComponent (juce::URL::removeEscapeChars (url.getFileName())));
    request.libraryFolder = libraryFolder;
    request.product = { product->id, product->title, product->version, product->installationDirectory,
                        product->preserveArchiveHierarchy };
    request.isUpdate = isUpdate;
    request.database = getDatabase();
    if (auto* settings = getSettings())
        request.timeoutMs = ZTOnlineSettings::getRequestTimeoutMs (*settings);

    const auto id = nextDownloadId++;
    auto record = std::make_unique<DownloadRecord>();
    record->id = id;
    record->productId = productId;
    record->isUpdate = isUpdate;

    std::weak_ptr<Channel> weakChannel = channel;
    record->download = std::make_unique<ZTStoreDownload> (
        std::move (request),
        [weakChannel, productId] (juce::int64 received, juce::int64 total)
        {
            if (auto shared = weakChannel.lock())
                Channel::post (shared, [productId, received, total] (ZTOnlineManager& manager)
                {
                    const auto progress = total > 0 ? (double) received / (double) total : 0.0;
                    manager.callListeners ([&] (Listener& l) { l.downloadProgressChanged (productId, progress); });
                });
        },
        [weakChannel, id] (ZTStoreDownload::Outcome outcome)
        {
            if (auto shared = weakChannel.lock())
                Channel::post (shared, [id, outcome] (ZTOnlineManager& manager)
                               { manager.handleFinishedDownload (id, outcome.success, outcome.message,
                                                                 outcome.installedRows); });
        });

    auto* download = record->download.get();
    {
        const juce::ScopedLock lock (downloadLock);
        downloads.add (record.release());
    }
    download->start();
}

void ZTOnlineManager::handleFinishedDownload (int downloadId, bool success, const juce::String& message,
                                              const juce::Array<ZTDatabase::SampleLibraryRow>& rows)
{
    std::unique_ptr<DownloadRecord> record;
    {
        const juce::ScopedLock lock (downloadLock);
        for (int i = 0; i < downloads.size(); ++i)
            if (downloads[i]->id == downloadId)
                record.reset (downloads.removeAndReturn (i));
    }
    if (record == nullptr)
    {
        ZTLog::getInstance()->logError ("Unable to find information about the download that just finished.");
        return;
    }
    record->download.reset(); // its thread has reported and is ending

    if (! success)
    {
        notifyDownloadFinished (false, record->productId, message);
        return;
    }

    if (const auto product = getProduct (record->productId))
        product->installedLibraries.addArray (rows);
    if (record->isUpdate)
        refreshProductFromDatabase (record->productId.getIntValue());
    notifyDownloadFinished (true, record->productId, {});
}

void ZTOnlineManager::cancelAllDownloads()
{
    juce::OwnedArray<DownloadRecord> cancelled;
    {
        const juce::ScopedLock lock (downloadLock);
        cancelled.swapWith (downloads);
    }
    // Destroyed outside the lock: each closes its stream, then waits for its thread.
}

int ZTOnlineManager::getNumDownloads() const
{
    const juce::ScopedLock lock (downloadLock);
    return downloads.size();
}
