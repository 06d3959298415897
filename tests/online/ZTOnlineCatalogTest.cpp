/*
 * Tests how a store catalog gets from a server's JSON answer into product records, the manager's
 * product list and the products table. The first tests parse single entries without a server. The
 * fixture tests publish a catalog on the test server, let the manager fetch it, and compare the
 * list in memory with the rows in the database. Fetches within one test build on each other, since
 * the list and the table keep what the previous one left. Answers and table writes arrive while
 * the message loop runs, so a test waits for the recorded event before it checks the results.
 */
#include "ZTStoreTestSupport.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTOutsideJson.h"
#include "online/ZTOnlineSettings.h"

#include <thread>

namespace
{
juce::var catalogOf (std::initializer_list<juce::var> entries)
{
    juce::Array<juce::var> array;
    for (const auto& e : entries)
        array.add (e);
    return array;
}

// Keeps the manager's own order, so a comparison with this list also checks the order of the
// products.
juce::StringArray productIds (const ZTOnlineManager& manager)
{
    juce::StringArray ids;
    for (const auto& p : manager.getProducts())
        ids.add (p->id);
    return ids;
}

// Makes text of the ids so that they compare with those of productIds. The order is the table's
// own: Anvil (3) comes before Strings (12).
juce::StringArray tableIds (ZTDatabase& database)
{
    juce::StringArray ids;
    for (const auto& row : database.getAllProducts())
        ids.add (juce::String (row.productId));
    return ids;
}
} // namespace

class ZTCatalogTest : public ZTStoreTest
{
protected:
    // Clears the recorded events first, so that the outcome of an earlier fetch cannot end the
    // wait. Either outcome stops the loop, which lets a refused catalog return false at once
    // instead of running out the time limit; only a recorded catalogUpdated gives true.
    bool fetch (const juce::var& catalog)
    {
        server.setCatalog (catalog);
        recorder.events.clear();
        manager->fetchCatalog();
        return ZTRunMessageLoopUntil ([&] { return recorder.has ("catalogUpdated") || recorder.has ("requestFailed"); })
            && recorder.has ("catalogUpdated");
    }
};

TEST (ZTStoreProduct, ReadsACatalogEntry)
{
    const auto entry = juce::JSON::parse (R"({"id":"12","title":"Grand","price":"$4.99","price_raw":4.99,
        "thumbnail":"https://x/t.png","short_description":"s","long_description":"l","url":"https://x/p",
        "version":"2","publisher_name":"Q","publisher_id":7,"release_date":1700000000})");
    const auto product = ZTStoreProduct::fromJson (*entry.getDynamicObject());
    EXPECT_EQ (product->id, "12");
    EXPECT_EQ (product->price, "$4.99");
    EXPECT_FLOAT_EQ (product->priceRaw, 4.99f);
    // A version of one number is filled up with zeros to three parts.
    EXPECT_EQ (product->version.toString(), "2.0.0");
    EXPECT_EQ (product->publisherId, "7");
    // The entry gives the date in seconds and the record keeps milliseconds: 1700000000 * 1000.
    EXPECT_EQ (product->releaseDate, 1700000000000LL);
    EXPECT_EQ (product->installationDirectory, "");
    EXPECT_FALSE (product->preserveArchiveHierarchy);
    EXPECT_EQ (product->sortOrder, 0);

    // This entry has no id and a null version. Neither is an error: the id reads as empty text and
    // the version as zero.
    const auto optional = juce::JSON::parse (R"({"title":"x","installation_directory":"Pianos",
        "preserve_archive_hierarchy":true,"sort_order":3,"version":null})");
    const auto other = ZTStoreProduct::fromJson (*optional.getDynamicObject());
    EXPECT_EQ (other->id, "");
    EXPECT_EQ (other->installationDirectory, "Pianos");
    EXPECT_TRUE (other->preserveArchiveHierarchy);
    EXPECT_EQ (other->sortOrder, 3);
    EXPECT_TRUE (other->version.isZero());
}

TEST (ZTStoreProduct, NumbersBeyondTheirFieldsSaturate)
{
    // The largest date a record can hold, since whole seconds are turned into milliseconds:
    // 9223372036854775807 / 1000 * 1000 = 9223372036854775000. The first case below,
    // 9300000000000000 seconds, would be 9.3e18 milliseconds, just past that, so it stops at this
    // value.
    constexpr auto latestMilliseconds = std::numeric_limits<juce::int64>::max() / 1000 * 1000;
    struct Case
    {
        const char* entry;
        juce::int64 releaseDate;
        int sortOrder;
        float priceRaw;
    };
    // The first two rows pass the date limit on either side. In the third, 1e300 is too large for
    // all three fields, and each stops at its own type's maximum. The fourth has an integer too
    // long for 64 bits and a sort order below the smallest int. The last holds ordinary values,
    // which must come through unchanged.
    const Case cases[] = {
        { R"({"release_date":9300000000000000})", latestMilliseconds, 0, 0.0f },
        { R"({"release_date":-9300000000000000})", -latestMilliseconds, 0, 0.0f },
        { R"({"release_date":1e300,"sort_order":1e300,"price_raw":1e300})", latestMilliseconds,
          std::numeric_limits<int>::max(), std::numeric_limits<float>::max() },
        { R"({"release_date":99999999999999999999999,"sort_order":-99999999999})", latestMilliseconds,
          std::numeric_limits<int>::min(), 0.0f },
        { R"({"release_date":1700000000,"sort_order":3,"price_raw":4.99})", 1700000000000LL, 3, 4.99f },
    };

    for (const auto& c : cases)
    {
        const auto entry = ZTOutsideJson::parse (c.entry);
        // Stops the test if the text did not parse to an object, since the next line dereferences
        // the pointer.
        ASSERT_NE (entry.getDynamicObject(), nullptr) << c.entry;
        const auto product = ZTStoreProduct::fromJson (*entry.getDynamicObject());
        EXPECT_EQ (product->releaseDate, c.releaseDate) << c.entry;
        EXPECT_EQ (product->sortOrder, c.sortOrder) << c.entry;
        EXPECT_EQ (product->priceRaw, c.priceRaw) << c.entry;
    }
}

TEST (ZTStoreProduct, AnswersOnceFoundToOverflowTheReadersAreReadSafely)
{
    const juce::File fixtures (ZT_ONLINE_FIXTURES);
    const auto read = [&] (const char* name) { return ZTOutsideJson::parse (fixtures.getChildFile (name).loadFileAsString()); };

    const auto catalog = read ("store-release-date-overflow.json");
    ASSERT_TRUE (catalog.isArray());
    const auto product = ZTStoreProduct::fromJson (*catalog[0].getDynamicObject());
    EXPECT_GT (product->releaseDate, 9300000000000000LL) << "the date does not wrap round into the past";

    // An integer too large for 64 bits is read as a double. Doubles near 1e20 lie 16384 apart, so
    // the tolerance of 1e5 allows a few steps of rounding but no lost digit.
    EXPECT_NEAR ((double) read ("store-json-integer-overflow.json")["a"], 1.0e20, 1.0e5);
    EXPECT_TRUE (read ("store-json-number-overflow.json").isVoid()) << "the answer is cut short";
    // A second exponent behind an overlong one; the answer itself is cut short.
    EXPECT_TRUE (read ("store-json-second-exponent.json").isVoid()) << "the answer is cut short";
}

TEST (ZTStoreProduct, ThumbnailCacheNamesAreAHashOfTheAddress)
{
    const ZTScopedTemporaryHome home;
    // Three of these would lead out of the cache folder if their text were used as a path: one
    // climbs, one is absolute and one starts at the home folder. Hashing leaves none of their
    // characters in the file name, so the file stays directly in the folder.
    for (const auto* address : { "https://x/a.png", "../../../../etc/passwd", "/tmp/evil", "~/x.png" })
    {
        SCOPED_TRACE (address);
        ZTStoreProduct product ("1", "t", {}, {}, "$0.00", 0, address, {}, {}, {}, 0, {}, {}, {}, false);
        const auto file = product.getThumbnailCacheFile();
        EXPECT_EQ (file.getParentDirectory(), getThumbnailCacheFolder());
        // Sixty-four hexadecimal digits and an ending of four characters.
        EXPECT_EQ (file.getFileName().length(), 64 + 4);
        EXPECT_TRUE (file.getFileName().substring (0, 64).containsOnly ("0123456789abcdef"));
    }
}

TEST_F (ZTCatalogTest, TheCatalogFillsTheListAndTheProductsTableWhichSurviveARestart)
{
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("12", "Strings"), catalogEntry ("3", "Anvil"),
                                     catalogEntry ("40", "", "1.0.0") })));
    // The list keeps the order of the catalog, while the table below is read by name.
    EXPECT_EQ (productIds (*manager), juce::StringArray ({ "12", "3", "40" }));
    // A record without a title stays in the list but not in the table.
    EXPECT_EQ (tableIds (host->database), juce::StringArray ({ "3", "12" }));
    const auto row = host->database.getProductByProductId (12);
    EXPECT_EQ (row.name, "Strings");
    EXPECT_FLOAT_EQ (row.price, 4.99f);
    EXPECT_EQ (row.publisherId, 7);

    // After the restart the list is filled from the table and not from the catalog, which is why
    // the untitled product 40 is missing from it.
    restart();
    EXPECT_EQ (productIds (*manager), juce::StringArray ({ "3", "12" })); // the table's order, by name
    EXPECT_EQ (manager->getProduct ("12")->price, "$4.99");
}

TEST_F (ZTCatalogTest, ANewerCatalogChangesTheSharedRecordsInPlace)
{
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("12", "Strings", "1.0.0") })));
    // Taken before the second fetch and not looked up again. The checks on it hold only if the
    // merge writes into the existing record, so that whoever holds one sees the new title and
    // version without asking the manager.
    const auto held = manager->getProduct ("12");
    // Reference-counted: the var made from it below becomes its owner, so nothing deletes it here.
    auto* extra = new juce::DynamicObject();
    extra->setProperty ("price", "$0.00");
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("12", "Strings Two", "1.1.0"),
                                     catalogEntry ("13", "Free", "1.0.0", juce::var (extra)) })));
    EXPECT_EQ (held->title, "Strings Two");
    EXPECT_EQ (held->version.toString(), "1.1.0");
    EXPECT_EQ (host->database.getProductByProductId (12).name, "Strings Two");
    EXPECT_FLOAT_EQ (host->database.getProductByProductId (13).price, 0.0f);
}

TEST_F (ZTCatalogTest, APartialOrEmptyCatalogNeverEmptiesTheTable)
{
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("1", "A"), catalogEntry ("2", "B"), catalogEntry ("3", "C"),
                                     catalogEntry ("4", "D") })));
    struct Case
    {
        const char* name;
        juce::var catalog;
        juce::StringArray list, table;
    };
    // The cases run in this order on one table, and the first two must remove nothing or the third
    // would not start with four rows. Missing from the catalog are two of four rows, then four of
    // four, then one of four, and only in the last case is the missing row deleted. The list in
    // memory follows the catalog in each case, even down to empty.
    const Case cases[] = {
        { "half the table stale", catalogOf ({ catalogEntry ("1", "A"), catalogEntry ("2", "B") }), { "1", "2" },
          { "1", "2", "3", "4" } },
        { "empty", catalogOf ({}), {}, { "1", "2", "3", "4" } },
        { "one of four stale", catalogOf ({ catalogEntry ("1", "A"), catalogEntry ("2", "B"), catalogEntry ("3", "C") }),
          { "1", "2", "3" }, { "1", "2", "3" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (fetch (c.catalog));
        EXPECT_EQ (productIds (*manager), c.list);
        EXPECT_EQ (tableIds (host->database), c.table);
    }
}

TEST_F (ZTCatalogTest, FailedOrMalformedAnswersChangeNothing)
{
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("1", "A") })));
    // Kept to show that a failed fetch does not count as one. If it moved this time,
    // refreshCatalog would hold back the next attempt for an hour.
    const auto fetchedAt = manager->getLastCatalogFetch();
    struct Case
    {
        int status;
        juce::String body;
        const char* message;
    };
    // A cut-off array and an object in place of the array give the same parse message. A JSON body
    // with an error field is quoted behind "Server response:", while a plain text body becomes the
    // message itself. The last body is valid JSON but four characters over the limit, because of
    // its brackets and quotes, so only its size can be the reason for refusing it.
    const Case cases[] = {
        { 200, "[{\"id\":\"1\",", "Unable to parse the Tindrel server's response." },
        { 200, "{\"id\":\"1\"}", "Unable to parse the Tindrel server's response." },
        { 500, "{\"error\":\"Database down\"}", "Server response: Database down" },
        { 404, "Not here", "Not here" },
        // Nested deep enough to overflow the stack of a recursive parser.
        { 200, juce::String::repeatedString ("[", 300000), "Unable to parse the Tindrel server's response." },
        { 200, "[\"" + juce::String::repeatedString ("x", (int) ZTOnlineSettings::maxAnswerBytes) + "\"]",
          "The server's answer is larger than 16 MB and was not read." },
    };
    for (const auto& c : cases)
    {
        // Only the start of the body, since two of the bodies are far too long for a failure
        // report.
        SCOPED_TRACE (c.body.substring (0, 40));
        server.override ("GET /store/product_catalog.json", c.status, c.body, 1);
        // fetch puts an empty catalog on the normal route. If that were read instead of the
        // override, the fetch would succeed and this check would fail.
        EXPECT_FALSE (fetch (catalogOf ({})));
        EXPECT_EQ (recorder.first ("requestFailed"), juce::String ("requestFailed: ") + c.message);
        EXPECT_EQ (productIds (*manager), juce::StringArray ({ "1" }));
        EXPECT_EQ (tableIds (host->database), juce::StringArray ({ "1" }));
        EXPECT_EQ (manager->getLastCatalogFetch(), fetchedAt);
    }
}

TEST_F (ZTCatalogTest, TheCatalogIsFetchedAtMostHourly)
{
    server.setCatalog (catalogOf ({ catalogEntry ("1", "A") }));
    const auto count = [&] { return server.getRequestsTo ("/store/product_catalog.json").size(); };
    // Requests run in order: a fetch made after a refresh is answered after anything it sent.
    const auto refreshThenFetch = [&] (juce::int64 lastFetchSecondsAgo)
    {
        manager->setLastCatalogFetch (juce::Time::currentTimeMillis() - lastFetchSecondsAgo * 1000);
        manager->refreshCatalog();
        recorder.events.clear();
        manager->fetchCatalog();
        ZTRunMessageLoopUntil ([&] { return recorder.events.contains ("catalogUpdated"); });
        return count();
    };

    manager->refreshCatalog();
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    EXPECT_EQ (count(), 1);
    // The count starts at 1. Ages of 0 and 3590 seconds lie within the hour, so just the plain
    // fetch is added each time: 2, then 3. At 3610 seconds the refresh goes out too, and 3 + 2 =
    // 5.
    EXPECT_EQ (refreshThenFetch (0), 2);
    EXPECT_EQ (refreshThenFetch (3590), 3);
    EXPECT_EQ (refreshThenFetch (3610), 5);
}

TEST_F (ZTCatalogTest, AServerThatNoLongerKnowsTheLoginLogsOutAndStillAppliesTheCatalog)
{
    ASSERT_TRUE (loginAs());
    // The login brings a catalog fetch of its own. It is waited out here so that its event is not
    // taken for that of the fetch below.
    ASSERT_TRUE (waitFor ("catalogUpdated"));
    // The manager still believes it is logged in; the next catalog request is what tells it
    // otherwise.
    server.control ("revoke-tokens");
    ASSERT_TRUE (fetch (catalogOf ({ catalogEntry ("5", "E") })));
    EXPECT_TRUE (recorder.has ("loggedOut"));
    EXPECT_FALSE (manager->isLoggedIn());
    EXPECT_EQ (productIds (*manager), juce::StringArray ({ "5" }));
}

namespace
{
/** Holds the database's worker on a task until opened (or the test ends). */
struct WorkerGate
{
    // Returns once the worker is inside the task, so whatever is queued afterwards has to wait
    // behind it. Both waits give up after two minutes, which keeps a failing test from blocking
    // the worker for good.
    explicit WorkerGate (ZTDatabase& database)
    {
        database.addTask ([this]
        {
            entered.signal();
            open.wait (120000);
        });
        entered.wait (120000);
    }
    ~WorkerGate() { open.signal(); }

    juce::WaitableEvent entered, open;
};

/** A message posted now and whether the message thread has handled it. */
struct Ping
{
    Ping()
    {
        // The message holds its own share of the flag, so it may still be handled after the Ping
        // has gone.
        juce::MessageManager::callAsync ([handled = handled] { *handled = true; });
    }
    bool wasHandled() const { return *handled; }

    std::shared_ptr<bool> handled = std::make_shared<bool> (false);
};

// Ids run from 1000 and names from "Library 0". Only the first version can be chosen, so
// numberedCatalog (5000, "2.0.0") differs from numberedCatalog (5000) in product 1000 alone.
juce::var numberedCatalog (int count, const juce::String& versionOfFirst = "1.0.0")
{
    juce::Array<juce::var> entries;
    for (int i = 0; i < count; ++i)
        entries.add (catalogEntry (juce::String (1000 + i), "Library " + juce::String (i),
                                   i == 0 ? versionOfFirst : juce::String ("1.0.0")));
    return entries;
}
} // namespace

TEST_F (ZTCatalogTest, TheProductsTableIsWrittenWhileTheMessageThreadGoesOn)
{
    juce::String name = "Strings";
    juce::String productId = "12";
    // A library of product 12 is registered before the catalog arrives, so the merge has something
    // to attach to 12 and nothing to attach to 3.
    host->database.addOrUpdateSampleLibraryRow (name, juce::URL (juce::File ("/libraries/Strings.ztbundle")), productId,
                                                {}, {}, ZTVersionNumber::fromString ("1.0.0"));

    auto gate = std::make_unique<WorkerGate> (host->database);
    server.setCatalog (catalogOf ({ catalogEntry ("12", "Strings"), catalogEntry ("3", "Anvil") }));
    recorder.events.clear();
    manager->fetchCatalog();
    // Waits for the list and not for the event: the product appears in memory first, and
    // catalogUpdated is not sent until the table has been written.
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return manager->getProduct ("12") != nullptr; }));

    // The database is busy with something else: the window still answers, and the table waits.
    const Ping ping;
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return ping.wasHandled(); }));
    EXPECT_TRUE (tableIds (host->database).isEmpty());
    EXPECT_FALSE (recorder.has ("catalogUpdated"));

    // Opens the gate; the write that was queued behind it can now run.
    gate.reset();
    ASSERT_TRUE (waitFor ("catalogUpdated", 60000));
    EXPECT_EQ (tableIds (host->database), juce::StringArray ({ "3", "12" }));
    ASSERT_EQ (manager->getProduct ("12")->installedLibraries.size(), 1);
    EXPECT_EQ (manager->getProduct ("12")->installedLibraries[0].name, "Strings");
    EXPECT_TRUE (manager->getProduct ("3")->installedLibraries.isEmpty());
}

TEST_F (ZTCatalogTest, ALongCatalogIsMergedInPartsWithTheMessageThreadGoingOnBetween)
{
    server.setCatalog (numberedCatalog (5000));
    recorder.events.clear();

    // A message that posts itself again each time it is handled sees the product list grow a
    // part at a time; the listeners hear of the catalog once the whole is in.
    struct Watch
    {
        int partWay = 0;
        bool stopped = false;
    };
    auto watch = std::make_shared<Watch>();
    // Captures itself by reference so that it can post itself again from within. Posting, rather
    // than looping, gives the manager's own messages their turn between two looks at the list.
    std::function<void()> ping = [this, watch, &ping]
    {
        const auto count = manager->getProducts().size();
        if (recorder.has ("catalogUpdated"))
        {
            watch->stopped = true;
            return;
        }
        // Only a count strictly between none and all proves that the message thread ran during the
        // merge.
        if (count > 0 && count < 5000)
            ++watch->partWay;
        juce::MessageManager::callAsync (ping);
    };
    manager->fetchCatalog();
    juce::MessageManager::callAsync (ping);
    ASSERT_TRUE (ZTRunMessageLoopUntil ([&] { return watch->stopped; }));

    EXPECT_GT (watch->partWay, 0) << "the whole catalog was merged in one turn";
    EXPECT_EQ (manager->getProducts().size(), 5000);
    EXPECT_EQ (host->database.getAllProducts().size(), 5000);
}

TEST_F (ZTCatalogTest, AnUnchangedCatalogOfFiveThousandProductsLeavesTheFileUntouched)
{
    ASSERT_TRUE (fetch (numberedCatalog (5000)));
    ASSERT_EQ (host->database.getAllProducts().size(), 5000);
    // Compares the database file byte for byte, because rows rewritten with equal values would
    // look the same through the database's own methods.
    const auto file = ZTDatabase::getDatabaseFile();
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    ASSERT_TRUE (fetch (numberedCatalog (5000)));
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_TRUE (before == after) << "an unchanged catalog rewrote the products table";
    EXPECT_EQ (manager->getProducts().size(), 5000);

    // One changed product is still written.
    ASSERT_TRUE (fetch (numberedCatalog (5000, "2.0.0")));
    EXPECT_EQ (host->database.getProductByProductId (1000).latestVersion.toString(), "2.0.0");
    EXPECT_EQ (host->database.getProductByProductId (1001).latestVersion.toString(), "1.0.0");
    EXPECT_EQ (host->database.getAllProducts().size(), 5000);
}

TEST_F (ZTStoreTest, ClosingWhileAPictureTricklesInReturns)
{
    ZTTricklingServer pictures ("image/png", 1);
    ASSERT_TRUE (pictures.isListening());
    auto* entry = new juce::DynamicObject();
    // Keeps the object alive by its reference count while the test uses the plain pointer.
    const juce::var holder (entry);
    entry->setProperty ("id", "77");
    entry->setProperty ("title", "Slow");
    entry->setProperty ("thumbnail", pictures.address ("/cover.png"));
    const auto product = ZTStoreProduct::fromJson (*entry);
    product->getThumbnailAsync (manager->getTaskRunner(), {}, 30000);
    // Closing before the server has a client would test nothing, as no read would be under way.
    ASSERT_TRUE (pictures.waitForClient());

    // The close runs on a thread of its own, so that a close that hangs fails the test instead
    // of holding it; the bound only tells returning from hanging.
    auto closed = std::make_shared<juce::WaitableEvent>();
    // release() takes the manager from the fixture, so it is deleted once, on this thread. The
    // event is shared because a hanging close would outlive the test and must still have something
    // to signal.
    std::thread ([closing = manager.release(), closed]
    {
        delete closing;
        closed->signal();
    }).detach();
    EXPECT_TRUE (closed->wait (60000)) << "closing waited for the picture"; // it lets go after 5 s
}
