/*
 * Keeps the store account's login and carries the manager's web requests. A request passes from
 * apiRequest to send, which copies the token and timeout into a worker task; the task posts its
 * result back to handleAnswer, which calls the request's callback or, on an expired login,
 * refreshes the token and sends the request again. Login, registration and refresh pass their
 * answers to storeToken, which sets token, expiry and login state together. Worker tasks reach the
 * manager only through the shared Channel, whose stopping flag and set of open streams let a
 * shutdown break off transfers. initialise has to run before restoreSession, because it supplies
 * the host and the stored token.
 */
#include "online/ZTOnlineManagerParts.h"

#include "online/ZTKeyedMutex.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreProtocol.h"
#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTLog.h"

using namespace ZTOnlineParts;

//==============================================================================
//==============================================================================
ZTOnlineManager::ZTOnlineManager (Host& h, ZTTokenStore store)
    : host (&h), tokenStore (std::move (store)), channel (std::make_shared<Channel>())
{
    channel->manager = this;
}

ZTOnlineManager::~ZTOnlineManager()
{
    // The back pointer goes first, so answers still on their way find no manager. The streams are
    // closed before the runner is stopped, so that a worker blocked on a server can return instead
    // of using up the stop timeout.
    channel->manager = nullptr;
    channel->closeStreams();
    cancelAllDownloads();
    closeInstallGate();
    taskRunner.stop (workerStopTimeoutMs);
}

void ZTOnlineManager::closeInstallGate()
{
    // Waits only for one database call of an install that is running; that install then stops
    // at its next step.
    if (installGate != nullptr)
        installGate->close();
    // Without a gate, the next download makes a new one from the database and host of that moment.
    // A second call, as when the destructor follows shutDown, finds nothing to close.
    installGate.reset();
}

void ZTOnlineManager::initialise (Host& h)
{
    if (stopping)
        return;

    // restoreSession takes the same key, so the stored login is not moved here while it is being
    // read again there.
    const ZTKeyedMutex::ScopedLock lock ("api");
    // The old gate still holds the previous host's database and trash function, so it is closed
    // before the pointer changes.
    if (host != &h)
        closeInstallGate();
    host = &h;
    loadProductsFromDatabase();

    auto* settings = getSettings();
    if (settings == nullptr)
        return;

    // Earlier versions kept the token in the settings in plain text: it moves to the protected
    // store and leaves the settings file.
    if (const auto legacy = settings->getValue (legacyTokenKey).trim(); legacy.isNotEmpty())
    {
        // The plain copy is removed only once the protected store has taken the token. If saving
        // fails it stays for the next start to try again, and this session uses the token either
        // way.
        if (tokenStore.save (legacy))
        {
            settings->removeValue (legacyTokenKey);
            settings->saveIfNeeded();
        }
        token = legacy;
    }

    loginEmail = settings->getValue (loginEmailKey);
    // A token moved from the settings, or one already in memory, takes precedence over the stored
    // one.
    if (token.isEmpty())
        token = tokenStore.load();
    // A missing or unreadable entry parses as 0 and leaves the expiry as it was.
    if (const auto expiry = settings->getValue (tokenExpiryKey).getLargeIntValue(); expiry > 0)
        tokenExpiresAt = expiry;
}

void ZTOnlineManager::shutDown()
{
    // With the host gone, getSettings and getDatabase return null and canWriteSettings returns
    // false. Nothing sets stopping back to false, so a later initialise returns at once.
    host = nullptr;
    stopping = true;
    channel->closeStreams();
    cancelAllDownloads();
    closeInstallGate();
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
    // Code that has seen this return true uses getSettings() without a null check, so the settings
    // test must stay part of it. A host that still exists but is being destroyed counts as not
    // writable.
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
    // Base and path are joined as they stand, so the path brings its own leading slash. Without a
    // base the URL stays empty instead of being made from the path alone.
    return base.isEmpty() ? juce::URL() : juce::URL (base + path);
}

juce::String ZTOnlineManager::makeRequestKey()
{
    // The key is made from the current time, so callers make a new one for each request instead of
    // keeping it.
    return ZTStoreProtocol::makeRequestKey (juce::Time::getCurrentTime());
}

void ZTOnlineManager::apiRequest (const juce::URL& url, bool usePost, bool requiresLogin, RequestCallback callback)
{
    // Shared, because the worker task, the posted answer and a possible second sending all hold
    // the same request.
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
        // This runs the callback before send returns, so callers must be ready to hear the answer
        // inside their own call.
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
    // The token is sent whenever there is one, even if the request does not need a login. It is
    // copied here so the worker never reads the manager, and a request sent again picks up the new
    // token.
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
            // The flag is tested again under the lock that guards the set: a shutdown since the
            // first test may already have closed the streams it found, and would miss one added
            // now.
            const std::lock_guard<std::mutex> lock (shared->streamLock);
            if (shared->stopping)
                return;
            shared->openStreams.insert (&stream);
        }

        // A server that stops answering ends the transfer with no status at all.
        const bool connected = stream.connect (nullptr) && stream.getStatusCode() > 0;
        // Stays without a value both when there was no connection and when the body was not
        // accepted; handleAnswer tells these apart by testing the connection first.
        std::optional<juce::String> body;
        if (connected && ! shared->stopping)
            body = textFromOutsideStream (stream, ZTOnlineSettings::maxAnswerBytes, ZTOnlineSettings::maxAnswerMilliseconds);
        const auto status = stream.getStatusCode();
        const auto responseHeaders = stream.getResponseHeaders();
        {
            // The stream lives on this task's stack, so its pointer must leave the set before the
            // task ends, or a later shutdown would close a destroyed stream.
            const std::lock_guard<std::mutex> lock (shared->streamLock);
            shared->openStreams.erase (&stream);
        }

        if (! shared->stopping)
            Channel::post (shared, [request, connected, status, body, responseHeaders] (ZTOnlineManager& manager)
                           { manager.handleAnswer (request, connected, status, body, responseHeaders); });
    });
}

void ZTOnlineManager::handleAnswer (std::shared_ptr<Request> request, bool connected, int status,
                                    const std::optional<juce::String>& answer, const juce::StringPairArray& headers)
{
    if (stopping || host == nullptr)
        return;

    if (! connected)
    {
        request->callback (false, status, {}, unknownConnectionError, headers);
        return;
    }

    if (! answer.has_value())
    {
        request->callback (false, status, {}, answerTooLargeError, headers);
        return;
    }
    const auto& body = *answer;

    const auto classified = ZTStoreProtocol::classify (status, body);
    // A refresh is excluded, since a 401 to it would otherwise start another refresh without end.
    // Requests that need no login, such as login itself, get their 401 as a plain failure.
    if (request->requiresLogin && ! request->isRefresh && ! classified.success && status == 401)
    {
        // The token ran out: refresh it, and with a new one ask once more.
        sendRefresh ([this, request] (bool refreshed, int refreshStatus, juce::String refreshBody,
                                      juce::String message, juce::StringPairArray refreshHeaders)
        {
            // When the refresh fails, the caller hears the refresh's status and message in place
            // of the first 401.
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
    // On failure the token, expiry and login state stay as they were, and message tells the caller
    // why.
    if (! answer.ok)
        return false;

    // The server gives a lifetime in seconds while the expiry is a time in milliseconds: 3600
    // becomes now plus 3,600,000.
    tokenExpiresAt = now() + answer.expiresInSeconds * 1000;
    token = answer.token;
    loggedIn = true;

    // If the settings cannot be written, the new login holds for this session only.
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
        // Another instance may have refreshed the login meanwhile (a refresh retires the old
        // token): its token and expiry are read again. What this one has not saved yet is
        // saved first, so the re-read loses nothing.
        if (const auto stored = tokenStore.load(); stored.isNotEmpty())
            token = stored;
        if (auto* settings = getSettings())
        {
            settings->saveIfNeeded();
            settings->reload();
            if (const auto expiry = settings->getValue (tokenExpiryKey).getLargeIntValue(); expiry > 0)
            {
                tokenExpiresAt = expiry;
                const auto remainingSeconds = (float) ((double) (tokenExpiresAt - now()) / 1000.0);
                // With 7200 seconds left the login is taken as valid without asking the server;
                // with 3599 it goes on to the refresh below.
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

    // Also reached with no token, no settings or no known expiry. Without a token, refreshToken
    // calls back at once with status 0 and the catalog is refreshed logged out.
    refreshToken ([this] (bool, int status, juce::String body, juce::String message, juce::StringPairArray)
    {
        // sendRefresh has updated loggedIn before this callback runs, so the flag already shows
        // the outcome.
        if (loggedIn)
        {
            callListeners ([] (Listener& l) { l.loggedIn(); });
            refreshCatalog();
            return;
        }

        const auto parsed = ZTOutsideJson::parse (body);
        // Only this answer ends without a catalog refresh; after other failures the store is still
        // loaded for a logged-out user.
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
        // A successful status is not yet a login: without a usable token in the body the listeners
        // hear loginFailed.
        if (! storeToken (body, answerMessage))
        {
            callListeners ([&answerMessage] (Listener& l) { l.loginFailed (answerMessage); });
            return;
        }

        // Set again: a catalog answer for the logged-out state may have cleared it meanwhile.
        loginEmail = email;
        if (canWriteSettings())
        {
            getSettings()->setValue (loginEmailKey, email);
            getSettings()->saveIfNeeded();
        }
        // Called after token and e-mail are in place, so a listener that asks for either gets the
        // new values.
        callListeners ([] (Listener& l) { l.loggedIn(); });
        fetchCatalog();
    });
}

// The outcome goes to the callback alone. A token in the answer logs the user in through
// storeToken, but no loggedIn call reaches the listeners.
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
            // Success here means that a token could be read, so a 200 without one is reported as a
            // failure with the token answer's message.
            callback (stored, 200, body, answerMessage, headers);
            return;
        }

        // Errors found in the sign-up answer replace the general message, so the user learns what
        // was refused.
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

// Both refreshToken and the 401 handling in handleAnswer come through here. The caller's callback
// is wrapped, so the login state is already up to date when it runs.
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

        // A lost connection with status 0 is not counted here, so being offline does not end the
        // login: token and flag stay unless a new token is read.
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
    // Done outside the settings check, so the stored token goes even when the settings cannot be
    // written.
    tokenStore.remove();

    if (canWriteSettings())
    {
        auto* settings = getSettings();
        settings->removeValue (loginEmailKey);
        // If the old plain token were left here, the next initialise would take it up again and
        // undo the logout.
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
    // Trimming serves this test only; the token is kept and sent exactly as given.
    if (newToken.trim().isEmpty())
    {
        ZTLog::getInstance()->logError ("registerDeviceToken() called with blank token.");
        return;
    }

    // Kept before the server has answered, so getDeviceToken returns it even if the request fails.
    // A failure is only logged, and the listeners are not told.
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
    // A token in memory is not enough: loggedIn becomes true only when a token answer is stored or
    // restoreSession finds enough time left.
    if (! loggedIn || settings == nullptr)
        return {};
    const auto site = ZTOnlineSettings::getWebsiteAddress (*settings);
    return site.isEmpty() ? juce::URL() : juce::URL (site + path);
}
