/*
 * Checks the rules that need no server. The protocol functions get tables of inputs with expected
 * results, the token store works on real files below a temporary home, and the keyed mutex is
 * contended by several threads. The tests do not depend on each other's order, but the mutex
 * entries are counted for the whole process, so no other lock may be held while that test runs.
 */
#include "online/ZTKeyedMutex.h"
#include "online/ZTStoreProtocol.h"
#include "online/ZTTokenStore.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <thread>

// The status alone decides success: 399 passes whatever the body says, and 400 fails. For the
// text, "message" wins over "error", and a body that is not a JSON object is passed on unchanged,
// even valid JSON such as [1,2]. An empty body stays empty, which leaves the wording to the
// caller.
TEST (ZTStoreProtocol, ClassifiesErrorAnswers)
{
    struct Case
    {
        int status;
        const char* body;
        bool success;
        const char* message;
    };
    const Case cases[] = {
        { 200, "{\"error\":\"x\"}", true, "" },
        { 399, "anything", true, "" },
        { 400, R"({"error":"Bad","message":"Very bad"})", false, "Server response: Very bad" },
        { 401, R"({"error":"Unauthorized"})", false, "Server response: Unauthorized" },
        { 500, "Internal error page", false, "Internal error page" },
        { 500, "", false, "" },
        { 503, "[1,2]", false, "[1,2]" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.body);
        const auto result = ZTStoreProtocol::classify (c.status, c.body);
        EXPECT_EQ (result.success, c.success);
        EXPECT_EQ (result.message, c.message);
    }
}

// Plain http is allowed only if the whole host names this machine, so 127.0.0.1.example.com fails
// despite how it begins, and so does an address in a private network. https needs a host as well.
TEST (ZTStoreProtocol, AllowsPlainHttpOnlyForThisMachine)
{
    struct Case
    {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        { "https://store.example.com/store", true },   { "http://127.0.0.1:8080/store", true },
        { "http://localhost/store", true },            { "http://[::1]:9/store", true },
        { "http://127.0.0.1.example.com/store", false }, { "http://store.example.com/store", false },
        { "http://10.0.0.1/store", false },            { "ftp://127.0.0.1/store", false },
        { "file:///etc/store", false },                { "https:///store", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTStoreProtocol::isAllowedAddress (juce::URL (c.address)), c.allowed) << c.address;

    // The ending is compared exactly. A trailing slash breaks the match, and "/mystore" fails
    // because the slash belongs to the ending.
    EXPECT_TRUE (ZTStoreProtocol::isAllowedAddressEndingWith ("https://x.example/a/store", "/store"));
    EXPECT_FALSE (ZTStoreProtocol::isAllowedAddressEndingWith ("https://x.example/a/store/", "/store"));
    EXPECT_FALSE (ZTStoreProtocol::isAllowedAddressEndingWith ("https://x.example/mystore", "/store"));
    EXPECT_TRUE (ZTStoreProtocol::isAllowedAddressEndingWith ("https://x.example/zentaro-versions.json",
                                                              "/zentaro-versions.json"));
}

TEST (ZTStoreProtocol, TheRequestKeyChangesOncePerLocalHour)
{
    // Months count from zero in juce::Time, and the last argument selects local time.
    const juce::Time start (2026, 3, 14, 9, 0, 0, 0, true);
    const auto key = ZTStoreProtocol::makeRequestKey (start);
    EXPECT_EQ (key.length(), 32);
    EXPECT_TRUE (key.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (ZTStoreProtocol::makeRequestKey (juce::Time (2026, 3, 14, 9, 59, 59, 999, true)), key);
    EXPECT_NE (ZTStoreProtocol::makeRequestKey (juce::Time (2026, 3, 14, 10, 0, 0, 0, true)), key);
    // The key is the MD5 of the hour's start in whole seconds, written as text. 9:00:00 and
    // 9:59:59.999 both fall back to 9:00:00 and share a key; 10:00:00 begins the next one.
    const auto seconds = juce::String (start.toMilliseconds() / 1000);
    EXPECT_EQ (key, juce::MD5 (seconds.toUTF8()).toHexString());
}

TEST (ZTStoreProtocol, ReadsTokenAnswersAndSignUpErrors)
{
    const auto ok = ZTStoreProtocol::readTokenAnswer (R"({"access_token":"abc","expires_in":3600})");
    EXPECT_TRUE (ok.ok);
    EXPECT_EQ (ok.token, "abc");
    EXPECT_EQ (ok.expiresInSeconds, 3600);

    const auto noToken = ZTStoreProtocol::readTokenAnswer (R"({"expires_in":3600})");
    EXPECT_FALSE (noToken.ok);
    EXPECT_TRUE (noToken.token.isEmpty());

    EXPECT_EQ (ZTStoreProtocol::signUpErrors (R"({"errors":{"email":["taken"],"password":["short","weak"]}})"),
               "taken short weak ");
    // Only lists are read, so a plain string gives no text, just as an unreadable body does.
    EXPECT_EQ (ZTStoreProtocol::signUpErrors (R"({"errors":{"email":"taken"}})"), "");
    EXPECT_EQ (ZTStoreProtocol::signUpErrors ("not json"), "");
}

TEST (ZTStoreProtocol, NamesFromTheServerBecomeOneSafeComponentOrAreRefused)
{
    struct Case
    {
        const char* name;
        const char* component;
    };
    // A separator inside a name becomes an underscore and outer spaces are trimmed. A name that
    // could lead out of its folder gives an empty result: a ".." part anywhere, a leading tilde or
    // separator, or a drive letter. Callers must treat empty as refused, which also covers blank
    // names.
    const Case cases[] = {
        { "Pianos", "Pianos" }, { "Strings / Pads", "Strings _ Pads" }, { " Kit ", "Kit" }, { "a\\b", "a_b" },
        { "..", "" }, { "../x", "" }, { "a/../b", "" }, { "~", "" }, { "~user", "" }, { "/abs", "" },
        { "\\\\server\\share", "" }, { "C:\\x", "" }, { "", "" }, { "   ", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTStoreProtocol::toSafePathComponent (c.name), c.component) << c.name;
}

TEST (ZTTokenStore, KeepsTheTokenInAPrivateFileAndRefusesOneOthersCouldRead)
{
    // Must exist before the store is used, so that the token file is created below the temporary
    // home and not the real one.
    const ZTScopedTemporaryHome home;
    const ZTTokenStore store;
    EXPECT_TRUE (store.load().isEmpty());
    ASSERT_TRUE (store.save ("secret-1"));
    ASSERT_TRUE (store.save ("secret-2"));
    EXPECT_EQ (store.load(), "secret-2");
    // The name ends in the effective user id, which keeps the files of different users apart.
    EXPECT_TRUE (store.getFile().getFileName().endsWith (juce::String ((juce::int64) geteuid())));

    struct stat info {};
    ASSERT_EQ (::stat (store.getFile().getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
    // Two saves leave a single file: the second replaced the first and no working copy stayed
    // behind.
    EXPECT_EQ (store.getFile().getParentDirectory().findChildFiles (juce::File::findFiles, false).size(), 1);

    // A file others can read is not trusted.
    ::chmod (store.getFile().getFullPathName().toRawUTF8(), 0644);
    EXPECT_TRUE (store.load().isEmpty());

    // Nor is a link planted in its place.
    store.getFile().deleteFile();
    // The target has mode 0600 and the same owner, so its permissions give no ground for refusal.
    // The empty result can come only from its being a link.
    const auto elsewhere = home.getHome().getChildFile ("planted");
    elsewhere.replaceWithText ("planted-token");
    ::chmod (elsewhere.getFullPathName().toRawUTF8(), 0600);
    elsewhere.createSymbolicLink (store.getFile(), true);
    EXPECT_TRUE (store.load().isEmpty());

    EXPECT_TRUE (store.remove());
    EXPECT_FALSE (store.getFile().exists());
    // Removing a token that is already gone counts as success.
    EXPECT_TRUE (store.remove());
}

TEST (ZTKeyedMutex, SerialisesHoldersOfOneNameAndForgetsIdleNames)
{
    // Counts the threads between lock and unlock. If two ever overlapped, the second would read 2
    // and mostInside would keep it.
    std::atomic<int> inside { 0 };
    std::atomic<int> mostInside { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const ZTKeyedMutex::ScopedLock lock ("api");
                const auto now = ++inside;
                mostInside = std::max (mostInside.load(), now);
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ (mostInside.load(), 1);
    // An entry disappears with its last holder, so names used once do not pile up.
    EXPECT_EQ (ZTKeyedMutex::getNumEntries(), 0);

    // Both locks are held by one thread. If the names shared a lock, the second line would wait
    // for itself forever.
    const ZTKeyedMutex::ScopedLock one ("api");
    const ZTKeyedMutex::ScopedLock other ("refresh-catalog"); // another name does not wait
    EXPECT_EQ (ZTKeyedMutex::getNumEntries(), 2);
}
