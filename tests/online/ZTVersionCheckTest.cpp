/*
 * Checks that the version check offers newer versions, gives nothing for unusable answers, and
 * makes no request when it is switched off or has no usable address. The fixture's settings point
 * the lookup at the local store server; a test sets the version document or overrides the answer,
 * asks for an offer, and can then read what was requested. The last test swaps in a server that
 * answers too slowly to finish.
 */
#include "ZTStoreTestSupport.h"

#include "online/ZTVersionCheck.h"

#include <atomic>
#include <thread>

namespace
{
juce::var versionDocument (const juce::String& tagName, const juce::String& body = "Notes")
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("tag_name", tagName);
    object->setProperty ("body", body);
    object->setProperty ("draft", false);
    return juce::var (object);
}
} // namespace

TEST (ZTVersionCheckCompare, ComparesWithTheRunningVersionPartByPart)
{
    struct Case
    {
        const char* version;
        bool newer;
    };
    const Case cases[] = {
        { "1.22.0", false }, { "1.22.1", true }, { "1.23.0", true }, { "2.0.0", true }, { "1.21.9", false },
        { "1.23", true }, { "2", true }, { "v2.0.0", false }, { "1.22.0.9", false }, { "0.99.99", false },
        { "1.x.0", false },
    };
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    for (const auto& c : cases)
        EXPECT_EQ ((ZTVersionCheck::VersionLookupResult { c.version, {} }).isNewerThan ("1.22.0"), c.newer) << c.version;
}

class ZTVersionCheckTest : public ZTStoreTest
{
};

TEST_F (ZTVersionCheckTest, OffersANewerVersionWithItsNotes)
{
    ZTVersionCheck check (host->user());
    const auto running = ZTVersionNumber::getProgramVersion();
    struct Case
    {
        juce::String tagName;
        bool offered;
    };
    // Built from the running version so that the table holds after a version change: at 1.22.0 the
    // newer ones would be "1.22.1" and "2".
    const Case cases[] = {
        { running.toString(), false },
        { juce::String (running.major) + "." + juce::String (running.minor) + "." + juce::String (running.patch + 1), true },
        { juce::String (running.major + 1), true },
        { "0.1.0", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tagName);
        server.setVersions (versionDocument (c.tagName, "Fixed things."));
        const auto offer = check.checkForNewVersion ("Standalone", "Unknown");
        ASSERT_EQ (offer.has_value(), c.offered);
        if (offer.has_value())
        {
            EXPECT_EQ (offer->title, "Zentaro Version " + c.tagName);
            EXPECT_EQ (offer->releaseNotes, "Fixed things.");
        }
    }

    const auto requests = server.getRequestsTo ("/zentaro-versions.json");
    ASSERT_EQ (requests.size(), 4);
    EXPECT_EQ (requests[0]["query"]["os"].toString(), "Linux");
    EXPECT_EQ (requests[0]["query"]["version"].toString(), running.toString());
    EXPECT_EQ (requests[0]["query"]["format"].toString(), "Standalone");
    EXPECT_EQ (requests[0]["query"]["host"].toString(), "Unknown");
    EXPECT_TRUE (requests[0]["rawPath"].toString().startsWith ("/zentaro-versions.json?os=Linux&version="));
}

TEST_F (ZTVersionCheckTest, GivesNothingForAnswersThatAreNotAVersionList)
{
    ZTVersionCheck check (host->user());
    // The log is shared between tests, so the level goes back at the end; the checks are EXPECTs,
    // which lets a failed one still reach that line.
    ZTLog::getInstance()->setMinimumLevel (ZTLog::levelDetail);
    // Not JSON, an empty tag, an array, and an object without tag_name. Each override lasts for
    // one answer, so the next body takes effect at the next fetch.
    for (const auto* body : { "<html>Not found</html>", R"({"tag_name":""})", R"(["2.0.0"])", R"({"name":"2.0.0"})" })
    {
        SCOPED_TRACE (body);
        server.override ("GET /zentaro-versions.json", 200, body, 1);
        EXPECT_FALSE (check.fetchLatestVersionInfo ("VST3", "Unknown").has_value());
    }
    server.override ("GET /zentaro-versions.json", 200, "{}", 1);
    EXPECT_FALSE (check.checkForNewVersion ("VST3", "Unknown").has_value());
    EXPECT_TRUE (ZTLog::getInstance()->getLines()[0].endsWith ("Unable to lookup latest version."));
    ZTLog::getInstance()->setMinimumLevel (ZTLog::defaultMinimumLevel);
}

TEST_F (ZTVersionCheckTest, DontAskAgainStopsEveryRequest)
{
    // Far above the running version, so the missing offer below comes from the setting and not
    // from the comparison.
    server.setVersions (versionDocument ("99.0.0"));
    ZTVersionCheck check (host->user());
    check.setDontAskAgain (true);
    EXPECT_TRUE (host->settings.getFile().loadFileAsString().contains ("dontQueryForUpdate"));
    EXPECT_FALSE (check.checkForNewVersion ("Standalone", "Unknown").has_value());
    EXPECT_TRUE (server.getRequestsTo ("/zentaro-versions.json").isEmpty());

    check.setDontAskAgain (false);
    EXPECT_TRUE (check.checkForNewVersion ("Standalone", "Unknown").has_value());
    EXPECT_EQ (check.getProductPageUrl().toString (false), server.getRoot() + "/product/zentaro-plugin/");
}

TEST_F (ZTVersionCheckTest, NoAddressMeansNoRequest)
{
    for (const auto* address : { "", "http://versions.example.com/zentaro-versions.json", "https://x.example/versions.json" })
    {
        SCOPED_TRACE (address);
        host->user().setValue (ZTOnlineSettings::versionListAddressKey, address);
        ZTVersionCheck check (host->user());
        EXPECT_TRUE (check.makeLookupUrl ("VST3", "Unknown").isEmpty());
        EXPECT_FALSE (check.checkForNewVersion ("VST3", "Unknown").has_value());
    }
    EXPECT_TRUE (server.getRequests().isEmpty());
}

TEST_F (ZTVersionCheckTest, AnAnswerThatTricklesInIsGivenUp)
{
    // Fast enough for the network layer's slow-line limit, far too slow to end in this life.
    ZTTricklingServer versions ("application/json", 50);
    ASSERT_TRUE (versions.isListening());
    host->user().setValue (ZTOnlineSettings::versionListAddressKey, versions.address ("/zentaro-versions.json"));

    // The lookup runs on a thread of its own, so that one that never ends fails the test instead
    // of holding it; the bound only tells ending from hanging.
    auto check = std::make_shared<ZTVersionCheck> (host->user());
    // Shared with the detached thread, which can still be running when a failed wait ends the
    // test.
    auto ended = std::make_shared<juce::WaitableEvent>();
    auto offered = std::make_shared<std::atomic<bool>> (false);
    std::thread ([check, ended, offered]
    {
        *offered = check->checkForNewVersion ("Standalone", "Unknown").has_value();
        ended->signal();
    }).detach();
    // Without a client the lookup could also end with no offer, so this shows that it really
    // reached the slow server.
    ASSERT_TRUE (versions.waitForClient());
    ASSERT_TRUE (ended->wait (ZTHungAfterMs)) << "the lookup read the trickle for ever";
    EXPECT_FALSE (offered->load());
}
