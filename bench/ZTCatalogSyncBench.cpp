// A store catalog of 5,000 products applied from an answer of a server on this machine (a
// small HTTP server in this program) to the product list and the products table: the longest
// time the message thread went without handling a message while the catalog was applied, and
// the whole time from the request to the listeners' "catalog updated". Goal: no stall over 16 ms.
#include "ZTBenchHome.h"
#include "ZTMessageStallMeter.h"

#include "database/ZTDatabase.h"
#include "online/ZTOnlineManager.h"
#include "online/ZTOnlineSettings.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int numProducts = 5000;

// Only the version depends on the argument, so two catalogs made with different versions differ in
// every product and in no other field.
juce::String catalogText (const juce::String& version)
{
    juce::Array<juce::var> entries;
    for (int i = 0; i < numProducts; ++i)
    {
        auto* entry = new juce::DynamicObject();
        // The var takes ownership of the object by reference count, so it is freed with the last
        // entry that holds it.
        const juce::var holder (entry);
        entry->setProperty ("id", juce::String (1000 + i));
        entry->setProperty ("title", "Library " + juce::String (i));
        entry->setProperty ("version", version);
        // The shown price and the raw one come from the same remainder: product 57 gets "$7.99"
        // and 7.99.
        entry->setProperty ("price", "$" + juce::String (i % 50) + ".99");
        entry->setProperty ("price_raw", (i % 50) + 0.99);
        // Products share 37 makers, with the name and id in step: product 40 belongs to "Maker 3"
        // with id "3".
        entry->setProperty ("publisher_name", "Maker " + juce::String (i % 37));
        entry->setProperty ("publisher_id", juce::String (i % 37));
        // One hour apart; the last product, 4999, gets 1617996400, which still fits an int.
        entry->setProperty ("release_date", 1600000000 + i * 3600);
        entry->setProperty ("short_description", "A library of sounds number " + juce::String (i));
        entry->setProperty ("thumbnail", "https://example.com/covers/" + juce::String (i) + ".png");
        entries.add (holder);
    }
    return juce::JSON::toString (entries, true);
}

/** Answers every request with the catalog it holds, one connection at a time. */
class CatalogServer : private juce::Thread
{
public:
    CatalogServer() : juce::Thread ("Catalog server")
    {
        // Port 0 lets the system pick a free one, which getStoreAddress reads back. Listening
        // starts before the thread does, so the address is valid as soon as the constructor
        // returns.
        listener.createListener (0, "127.0.0.1");
        startThread();
    }
    ~CatalogServer() override
    {
        // The order matters: the flag is set first, then closing the listener releases a thread
        // waiting for a connection, and only then is the thread waited for.
        signalThreadShouldExit();
        listener.close();
        stopThread (10000);
    }

    void setCatalog (const juce::String& text)
    {
        const juce::ScopedLock sl (lock);
        body = text.toStdString();
    }
    juce::String getStoreAddress() const { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/store"; }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            // The pointer lives for one turn of the loop, so the connection closes once its answer
            // is written.
            std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());
            if (client == nullptr)
                return;
            char request[8192];
            // The request is read once and its content ignored, so any path gets the catalog.
            // Without a request in 5 seconds the answer is sent anyway.
            if (client->waitUntilReady (true, 5000) == 1)
                client->read (request, sizeof (request), false);
            std::string bytes;
            {
                // Copies the body under the lock and writes it outside, so setCatalog never waits
                // for a slow client and can't change an answer halfway.
                const juce::ScopedLock sl (lock);
                bytes = body;
            }
            const auto head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nX-User-Logged-In: false\r\n"
                              "Connection: close\r\nContent-Length: " + std::to_string (bytes.size()) + "\r\n\r\n";
            writeAll (*client, head);
            writeAll (*client, bytes);
        }
    }

    // The socket takes what fits in its buffer; the rest waits until it can take more.
    static void writeAll (juce::StreamingSocket& client, const std::string& bytes)
    {
        for (size_t sent = 0; sent < bytes.size();)
        {
            // A write may take only part of the bytes; the next one starts where it stopped. If
            // the socket can't take more within 5 seconds, the answer is left short.
            const auto n = client.write (bytes.data() + sent, (int) (bytes.size() - sent));
            if (n > 0)
                sent += (size_t) n;
            else if (client.waitUntilReady (false, 5000) != 1)
                return;
        }
    }

    juce::StreamingSocket listener;
    juce::CriticalSection lock;
    std::string body;
};

// One object plays both roles, so the manager and the database share the same settings and
// lifetime.
struct Host : ZTOnlineManager::Host, ZTDatabase::Owner
{
    ZTSettingsFiles& getSettingsFiles() override { return settings; }
    ZTDatabase* getDatabaseIfAvailable() override { return &database; }
    juce::File getSampleLibraryFolder() override { return {}; }
    bool isBeingDestroyed() const override { return false; }
    ZTSettingsFiles settings { "Zentaro.xml" };
    ZTDatabase database { this };
};

struct Environment : ZTOnlineManager::Listener
{
    Environment()
    {
        host = std::make_unique<Host>();
        // The address contains the port the server was given, so the server must already be
        // listening, and it is stored before the manager is made.
        host->settings.getUserSettings()->setValue (ZTOnlineSettings::storeAddressKey, server.getStoreAddress());
        manager = std::make_unique<ZTOnlineManager> (*host, ZTTokenStore (home));
        manager->initialise (*host);
        manager->addListener (this);
    }
    ~Environment() override
    {
        // Taken down from the user to the used: the manager refers to the host, and the folder
        // goes only after the host has closed its database.
        manager->removeListener (this);
        manager.reset();
        host.reset();
        home.deleteRecursively();
    }

    void catalogUpdated() override { answered = true; }
    void requestFailed (const juce::String& message) override
    {
        // Failure must not stay empty, since runCatalogs knows a failed fetch only by its text.
        // Setting answered here too ends the wait after an error.
        failure = message.isEmpty() ? juce::String ("the request failed") : message;
        answered = true;
    }

    /** Fetches the catalog and runs the message loop until it is applied. */
    void fetchMeasuringStalls()
    {
        // Cleared before the request starts, or the last run's answer would end this wait at once.
        answered = false;
        failure = {};
        ZTMessageStallMeter meter;
        meter.measure ([this] { manager->fetchCatalog(); }, [this] { return answered; });
        stall = meter.longestStallMs;
        total = meter.totalMs;
    }

    // First of the members, so HOME already points at the private folder when JUCE, the settings
    // and the database start up.
    juce::File home = makePrivateBenchHome ("catalog-bench-home");
    juce::ScopedJuceInitialiser_GUI gui;
    CatalogServer server;
    std::unique_ptr<Host> host;
    std::unique_ptr<ZTOnlineManager> manager;
    bool answered = false;
    juce::String failure;
    double stall = 0.0, total = 0.0;
};

// Built on first use and shared by both benchmarks, so the second one starts with the table the
// first one filled.
Environment& environment()
{
    static Environment e;
    return e;
}

// Runs the same fetch for both cases; they differ only in whether the server's catalog changes
// between fetches.
void runCatalogs (benchmark::State& state, bool changeEveryTime)
{
    auto& e = environment();
    const juce::String texts[] = { catalogText ("1.0.0"), catalogText ("1.0.1") };
    e.server.setCatalog (texts[0]);
    e.fetchMeasuringStalls(); // the table holds the catalog before the timing starts

    double longestStall = 0.0, longestTotal = 0.0;
    int n = 0;
    for (auto _ : state)
    {
        // With changes on, n goes 1, 2, 3 and picks versions 1.0.1, 1.0.0, 1.0.1. The untimed
        // fetch applied 1.0.0, so even the first timed one changes every product.
        e.server.setCatalog (texts[changeEveryTime ? (++n % 2) : 0]);
        e.fetchMeasuringStalls();
        if (e.failure.isNotEmpty())
        {
            state.SkipWithError (e.failure.toRawUTF8());
            return;
        }
        // The meter gives milliseconds and the library expects seconds.
        state.SetIterationTime (e.total * 0.001);
        // The counters keep the worst iteration, which the averaged time would hide.
        longestStall = juce::jmax (longestStall, e.stall);
        longestTotal = juce::jmax (longestTotal, e.total);
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["longest_total_ms"] = longestTotal;
}

void BM_UnchangedCatalogOf5000 (benchmark::State& state) { runCatalogs (state, false); }
void BM_CatalogOf5000AllChanged (benchmark::State& state) { runCatalogs (state, true); }
} // namespace

// Manual time reports only what SetIterationTime passes on, so swapping the server's text is not
// counted.
BENCHMARK (BM_UnchangedCatalogOf5000)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_CatalogOf5000AllChanged)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_MAIN();
