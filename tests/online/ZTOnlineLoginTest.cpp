/*
 * Runs the manager's login, refresh, sign-up and request calls end to end against the fixture's
 * test server. A call starts on the manager, its answer usually arrives while waitFor or
 * ZTRunMessageLoopUntil runs the message loop, and the outcome is read from the recorder's events,
 * the requests the server logged, and the token and settings files. Both the events and the
 * request log build up during a test, so a step is measured by clearing the events or by counting
 * requests before it. Settings changed by hand are saved before restart(), which stands for a new
 * start of the program.
 */
#include "ZTStoreTestSupport.h"

#include <sys/stat.h>

namespace
{
// Saves pending changes first, because the text comes from the disk. Otherwise a check that
// something is absent could pass on an outdated file.
juce::String settingsFileText (ZTOnlineTestHost& host)
{
    host.user().saveIfNeeded();
    return host.settings.getFile().loadFileAsString();
}
} // namespace

TEST_F (ZTStoreTest, LogsInStaysLoggedInAcrossARestartAndLogsOut)
{
    ASSERT_TRUE (loginAs());
    EXPECT_TRUE (manager->isLoggedIn());
    EXPECT_EQ (manager->getLoginEmail(), "user@example.com");

    // The token is in the private file, never in the settings file.
    const auto tokenFile = manager->getTokenStore().getFile();
    ASSERT_TRUE (tokenFile.existsAsFile());
    const auto token = tokenFile.loadFileAsString();
    EXPECT_TRUE (token.startsWith ("token-"));
    // Asks the system directly for the mode and the owner. The mask 0777 drops the file type bits,
    // so 0600 means that the owner may read and write and nobody else may do anything.
    struct stat info {};
    ASSERT_EQ (::stat (tokenFile.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
    EXPECT_EQ (info.st_uid, geteuid());
    EXPECT_FALSE (settingsFileText (*host).contains (token));
    // Finding the expiry shows that the settings file was really written, so the missing token
    // above is not just the result of an empty file.
    EXPECT_TRUE (settingsFileText (*host).contains ("loginJwtExpiresAt"));
    EXPECT_FALSE (ZTLog::getInstance()->getLogFileText().contains (token));

    // A restart finds the login but counts as logged in only once the session is restored.
    restart();
    EXPECT_FALSE (manager->isLoggedIn());
    // Not logged in yet, but the token held in memory still goes with the catalog request.
    manager->fetchCatalog();
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    EXPECT_EQ (server.getRequestsTo ("/store/product_catalog.json").getLast()["authorization"].toString(),
               "Bearer " + token);
    // The catalog event must go, or events[0] below would not be the first one raised by
    // restoring.
    recorder.events.clear();
    manager->restoreSession();
    // The token is still fresh, so restoring needs no answer from the server and is finished when
    // the call returns.
    EXPECT_TRUE (manager->isLoggedIn());
    EXPECT_EQ (recorder.events[0], "loggedIn");

    manager->logout();
    EXPECT_FALSE (manager->isLoggedIn());
    EXPECT_FALSE (tokenFile.exists());
    EXPECT_TRUE (recorder.has ("loggedOut"));
    const auto text = settingsFileText (*host);
    EXPECT_FALSE (text.contains ("loginEmail"));
    EXPECT_FALSE (text.contains ("loginJwtExpiresAt"));

    // Another start shows that logout left nothing behind from which a session could be restored.
    restart();
    manager->restoreSession();
    EXPECT_FALSE (manager->isLoggedIn());
}

TEST_F (ZTStoreTest, LoginFailuresReachTheListenersWithTheirMessages)
{
    // One scripted answer and the text the listener must get for it. A null body means that
    // nothing is scripted and the server itself rejects the password.
    struct Case
    {
        const char* name;
        int status;
        const char* body;
        juce::String expected;
    };
    // Status 200 alone is not a login: the body must parse, carry no error and contain a token. Of
    // the errors in a 200, "Unauthorized" has its own text, while another such as "expired" is
    // quoted after a general sentence. An empty 503 body gets a fallback text, because there is
    // nothing to quote.
    const Case cases[] = {
        { "wrong password", 0, nullptr, "The username or password you entered does not match our records." },
        { "server error with message", 500, R"({"error":"e","message":"Down for maintenance"})",
          "Server response: Down for maintenance" },
        { "error page", 502, "Bad gateway", "Bad gateway" },
        { "empty error", 503, "", "An unknown error occurred when trying to reach the Tindrel server." },
        { "unauthorised in a 200", 200, R"({"error":"Unauthorized"})", "The username or password you have entered is invalid." },
        { "no token", 200, R"({"expires_in":3600})", "The server's response did not contain the expected access token." },
        { "not JSON", 200, "<html>", "Unable to parse the Tindrel server's response." },
        { "other error", 200, R"({"error":"expired"})", "The token was not valid. Server response: expired" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without this, first() would return the failure of the previous case.
        recorder.events.clear();
        if (c.body != nullptr)
            server.override ("POST /store/api/auth/login", c.status, c.body, 1);
        EXPECT_FALSE (loginAs ("user@example.com", "wrong"));
        EXPECT_EQ (recorder.first ("loginFailed"), "loginFailed: " + c.expected);
        EXPECT_FALSE (manager->isLoggedIn());
        // A failed login must not leave a token file, whichever way it failed.
        EXPECT_FALSE (manager->getTokenStore().getFile().exists());
    }
}

TEST_F (ZTStoreTest, AStalledServerEndsInAMessageWithinTheTimeOut)
{
    // The object is reference counted and the juce::var below takes hold of it, so it needs no
    // delete.
    auto* extra = new juce::DynamicObject();
    extra->setProperty ("hang", 8);
    server.override ("POST /store/api/auth/login", 200, "", 1, juce::var (extra));
    EXPECT_FALSE (loginAs());
    // This is the text for a connection that gave no usable answer, not one built from a status
    // and a body.
    EXPECT_EQ (recorder.first ("loginFailed"), "loginFailed: Unknown error when trying to connect.");
}

TEST_F (ZTStoreTest, RequestsCarryTheStandardHeadersAndTheTokenWhenOneIsHeld)
{
    manager->fetchCatalog();
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    ASSERT_TRUE (loginAs());
    recorder.events.clear();
    manager->fetchCatalog();
    ASSERT_TRUE (waitFor ("catalogUpdated"));

    // The login fetches the catalog by itself, so entry 0 predates the token and entry 2 is the
    // explicit fetch made while it is held.
    const auto catalogRequests = server.getRequestsTo ("/store/product_catalog.json");
    ASSERT_EQ (catalogRequests.size(), 3); // logged out, after the login, and once more
    EXPECT_EQ (catalogRequests[0]["accept"].toString(), "application/json");
    EXPECT_EQ (catalogRequests[0]["authorization"].toString(), "");
    EXPECT_TRUE (catalogRequests[2]["authorization"].toString().startsWith ("Bearer token-"));

    const auto logins = server.getRequestsTo ("/store/api/auth/login");
    ASSERT_EQ (logins.size(), 1);
    EXPECT_EQ (logins[0]["form"]["email"].toString(), "user@example.com");
    EXPECT_EQ (logins[0]["form"]["password"].toString(), "secret");
}

// Follows one 401 through both outcomes. When the refresh works, the request is repeated with the
// new token and the listener sees only success; when it is refused, the request fails and the
// login ends.
TEST_F (ZTStoreTest, AnExpiredTokenIsRefreshedOnA401AndTheRequestAskedOnceMore)
{
    ASSERT_TRUE (loginAs());
    // Waits for the catalog fetch that the login starts. If it were still under way, it could use
    // up the single 401 scripted below.
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    const auto firstToken = manager->getTokenStore().load();

    server.override ("GET /store/product_catalog.json", 401, R"({"error":"Token expired"})", 1);
    recorder.events.clear();
    manager->fetchCatalog();
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    EXPECT_FALSE (recorder.has ("requestFailed"));
    EXPECT_TRUE (manager->isLoggedIn());
    // A different token in the store shows that the refreshed one was saved and not just used for
    // the repeat.
    EXPECT_NE (manager->getTokenStore().load(), firstToken);
    EXPECT_EQ (server.getRequestsTo ("/store/api/auth/refresh").size(), 1);

    // A refresh that is refused ends the login in memory; the caller hears it once.
    server.override ("GET /store/product_catalog.json", 401, R"({"error":"Token expired"})", 1);
    // Makes the server refuse the refresh too. With the 401 alone, the refresh would succeed as it
    // did above.
    server.control ("revoke-tokens");
    recorder.events.clear();
    manager->fetchCatalog();
    ASSERT_TRUE (waitFor ("requestFailed"));
    EXPECT_EQ (recorder.events.size(), 1);
    EXPECT_FALSE (manager->isLoggedIn());
    // The count covers the whole test: one refresh from each half. A refused refresh is therefore
    // not tried again.
    EXPECT_EQ (server.getRequestsTo ("/store/api/auth/refresh").size(), 2);
}

TEST_F (ZTStoreTest, RestoringRefreshesALoginWithLessThanAnHourLeft)
{
    ASSERT_TRUE (loginAs());
    struct Case
    {
        juce::int64 secondsLeft;
        bool refreshes;
    };
    // The limit is 3600 seconds. 3605 lies above it and keeps the token, 3595 lies below it and
    // refreshes, and -10 shows that an expired login is refreshed rather than dropped. The five
    // seconds on either side leave room for the time the test itself takes.
    for (const auto c : { Case { 3605, false }, Case { 3595, true }, Case { -10, true } })
    {
        SCOPED_TRACE (c.secondsLeft);
        // The expiry is stored as absolute milliseconds, so the seconds are multiplied by 1000 and
        // added to the current time.
        host->user().setValue (ZTOnlineManager::tokenExpiryKey, juce::Time::currentTimeMillis() + c.secondsLeft * 1000);
        host->user().saveIfNeeded();
        // The server's log spans all three cases, so each one compares against its own starting
        // count.
        const auto refreshesBefore = server.getRequestsTo ("/store/api/auth/refresh").size();
        restart();
        manager->restoreSession();
        ASSERT_TRUE (waitFor ("loggedIn"));
        EXPECT_EQ (server.getRequestsTo ("/store/api/auth/refresh").size() - refreshesBefore, c.refreshes ? 1 : 0);
    }
}

TEST_F (ZTStoreTest, ABlacklistedTokenLeavesTheUserLoggedOutWithoutACatalogRequest)
{
    ASSERT_TRUE (loginAs());
    // One millisecond after the epoch is long past, which forces restoreSession() to ask for a
    // refresh.
    host->user().setValue (ZTOnlineManager::tokenExpiryKey, 1);
    host->user().saveIfNeeded();
    restart();
    server.override ("POST /store/api/auth/refresh", 500, R"({"message":"The token has been blacklisted"})", 1);
    const auto catalogsBefore = server.getRequestsTo ("/store/product_catalog.json").size();
    manager->restoreSession();
    // The log line marks the moment the refused refresh has been handled. Checking earlier would
    // prove nothing, as the user is not logged in while the answer is pending either.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&]
    {
        return ZTLog::getInstance()->getLines().joinIntoString ("\n").contains ("Not logged in. Status code: 500");
    }));
    EXPECT_FALSE (manager->isLoggedIn());
    EXPECT_EQ (server.getRequestsTo ("/store/product_catalog.json").size(), catalogsBefore);
}

TEST_F (ZTStoreTest, AnOldPlainTokenInTheSettingsMovesToThePrivateStore)
{
    restart();
    host->user().setValue (ZTOnlineManager::legacyTokenKey, "legacy-token-42");
    host->user().saveIfNeeded();
    restart();
    // No restoreSession() call is needed before this: the move happens during the start.
    EXPECT_EQ (manager->getTokenStore().load(), "legacy-token-42");
    EXPECT_FALSE (settingsFileText (*host).contains ("legacy-token-42"));
    EXPECT_FALSE (host->user().containsKey (ZTOnlineManager::legacyTokenKey));
}

TEST_F (ZTStoreTest, SignUpStoresTheLoginOrReportsTheServersErrors)
{
    // Filled by the callback. The done flag tells a sign-up that failed from one that has not been
    // answered yet.
    struct Outcome
    {
        bool success = false;
        int status = 0;
        juce::String message;
        bool done = false;
    } outcome;
    // Resets the outcome first, since a done flag left from the previous call would end the wait
    // at once. The return value says only that an answer came, not that the sign-up succeeded.
    const auto signUp = [&] (const juce::String& email)
    {
        outcome = {};
        manager->registerUser (email, "Ada", "Lovelace", "pw",
                               [&] (bool s, int status, juce::String, juce::String m, juce::StringPairArray)
                               { outcome = { s, status, m, true }; });
        return ZTRunMessageLoopUntil ([&] { return outcome.done; });
    };

    ASSERT_TRUE (signUp ("new@example.com"));
    EXPECT_TRUE (outcome.success);
    EXPECT_EQ (outcome.status, 200);
    EXPECT_TRUE (manager->isLoggedIn());
    EXPECT_TRUE (manager->getTokenStore().getFile().existsAsFile());
    EXPECT_TRUE (recorder.events.isEmpty()); // sign-up tells no listener

    server.override ("POST /store/api/auth/register", 422,
                     R"({"message":"invalid","errors":{"email":["taken"],"password":["short","weak"],"x":"y"}})", 1);
    ASSERT_TRUE (signUp ("other@example.com"));
    EXPECT_FALSE (outcome.success);
    EXPECT_EQ (outcome.status, 422);
    // Each listed error is followed by a space, hence the one at the end. "x" is skipped because
    // its value is not a list, and the general "invalid" gives way to the detailed errors.
    EXPECT_EQ (outcome.message, "taken short weak ");

    const auto registers = server.getRequestsTo ("/store/api/auth/register");
    ASSERT_EQ (registers.size(), 2);
    EXPECT_EQ (registers[0]["form"]["first_name"].toString(), "Ada");
    EXPECT_EQ (registers[0]["form"]["last_name"].toString(), "Lovelace");
}

// Both callbacks run before their call returns, so no message loop is needed. The status starts at
// 99 so that the expected 0 can come only from the callback.
TEST_F (ZTStoreTest, RefreshWithoutATokenAnswersAtOnce)
{
    juce::String message;
    int status = 99;
    manager->refreshToken ([&] (bool, int s, juce::String, juce::String m, juce::StringPairArray) { message = m; status = s; });
    EXPECT_EQ (message, "Can't refresh the JWT token because we don't have one.");
    EXPECT_EQ (status, 0);

    manager->apiRequest (manager->getApiUrl ("/product_catalog.json"), false, true,
                         [&] (bool, int s, juce::String, juce::String m, juce::StringPairArray) { message = m; status = s; });
    EXPECT_EQ (message, "This API call requires authentication.");
    EXPECT_EQ (status, -1);
}

TEST_F (ZTStoreTest, DeviceTokensTravelWithTheHourlyKey)
{
    // An empty token is not sent. If it were, it would come first and the request read below would
    // hold it.
    manager->registerDeviceToken ("");
    manager->registerDeviceToken ("device-1");
    ASSERT_TRUE (ZTRunMessageLoopUntil (
        [&] { return server.getRequestsTo ("/store/api/push-notifications/save-token").size() == 1; }));
    const auto request = server.getRequestsTo ("/store/api/push-notifications/save-token")[0];
    EXPECT_EQ (request["form"]["token"].toString(), "device-1");
    // The key changes with the hour, so it is looked up among the recent ones; the hour may turn
    // between sending and checking.
    EXPECT_TRUE (recentRequestKeys().contains (request["form"]["k"].toString()));
}

TEST_F (ZTStoreTest, AccountPagesNeedALoginAndNeverCarryTheToken)
{
    EXPECT_TRUE (manager->getAccountPageUrl ("/my-account/").isEmpty());
    ASSERT_TRUE (loginAs());
    const auto page = manager->getAccountPageUrl ("/my-account/");
    // Passing true includes the query parameters in the text, so a token added there would show up
    // in both checks.
    EXPECT_EQ (page.toString (true), server.getRoot() + "/my-account/");
    EXPECT_FALSE (page.toString (true).contains (manager->getTokenStore().load()));
}

TEST_F (ZTStoreTest, NothingIsSentWithoutASecureStoreAddress)
{
    // In turn: no address, plain http to another machine, a path that does not end in /store, and
    // a scheme that is not allowed.
    for (const auto* address : { "", "http://store.example.com/store", "https://store.example.com/shop", "ftp://x/store" })
    {
        SCOPED_TRACE (address);
        host->user().setValue (ZTOnlineSettings::storeAddressKey, address);
        recorder.events.clear();
        manager->login ("user@example.com", "secret");
        ASSERT_TRUE (waitFor ("loginFailed"));
        EXPECT_TRUE (recorder.first ("loginFailed").contains ("No store address"));
    }
    EXPECT_TRUE (server.getRequests().isEmpty());
}

TEST_F (ZTStoreTest, ASecondInstanceFollowsTheLoginTheFirstRefreshed)
{
    ASSERT_TRUE (loginAs());
    // Both managers use the same host and therefore the same settings and token store, as two
    // running copies would.
    ZTOnlineManager second (*host);
    second.initialise (*host);

    // The first instance refreshes: the server retires the token both started with.
    bool refreshed = false;
    manager->refreshToken ([&] (bool ok, int, juce::String, juce::String, juce::StringPairArray) { refreshed = ok; });
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return refreshed; }));

    // The second instance must take the new token from the shared store. Sending the one it loaded
    // at its start would be refused, as the server no longer accepts it.
    second.restoreSession();
    EXPECT_TRUE (second.isLoggedIn());
    server.setCatalog (juce::Array<juce::var> { catalogEntry ("1", "A") });
    ZTOnlineRecorder heard;
    second.addListener (&heard);
    second.fetchCatalog();
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return heard.has ("catalogUpdated"); }));
    EXPECT_FALSE (heard.has ("loggedOut"));
    EXPECT_TRUE (second.isLoggedIn());
    // The recorder was declared after the manager and is destroyed before it, so it must be
    // unregistered first.
    second.removeListener (&heard);
    second.shutDown();
}
