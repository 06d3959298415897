// The store grid over a catalog of 5,000 products: one keystroke of the live search (filter,
// sort and the tiles of page 1 re-read) and one turn of the page, in ms.
#include "dialogs/ZTSampleStoreTileGrid.h"
#include "ui/ZTLookAndFeel.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
/** An online manager's owner with no database: the grid only reads the manager's products. */
struct BenchHost : ZTOnlineManager::Host
{
    ZTSettingsFiles& getSettingsFiles() override { return settings; }
    ZTDatabase* getDatabaseIfAvailable() override { return nullptr; }
    juce::File getSampleLibraryFolder() override { return {}; }
    bool isBeingDestroyed() const override { return false; }
    ZTSettingsFiles settings { "ZentaroStoreGridBench.xml" };
};

struct Environment
{
    Environment()
    {
        // Nothing of the run may reach the user's own settings.
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        for (int i = 0; i < 5000; ++i)
        {
            auto* entry = new juce::DynamicObject();
            const juce::var holder (entry);
            entry->setProperty ("id", juce::String (1000 + i));
            entry->setProperty ("title", "Library " + juce::String ((i * 7919) % 5000).paddedLeft ('0', 4));
            entry->setProperty ("publisher_name", "Maker " + juce::String (i % 37));
            entry->setProperty ("price", "$" + juce::String (i % 50) + ".99");
            entry->setProperty ("price_raw", (i % 50) + 0.99);
            entry->setProperty ("sort_order", i);
            entry->setProperty ("release_date", 1600000000 + i * 3600);
            products.add (ZTStoreProduct::fromJson (*entry));
        }
        grid.setSize (1000, 700);
        grid.setProducts (products);
    }
    ~Environment() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::File home = juce::File::createTempFile ("home");
    bool madeHome = home.createDirectory().wasOk();
    juce::ScopedJuceInitialiser_GUI gui;
    ZTLookAndFeel lookAndFeel;
    BenchHost host;
    ZTOnlineManager manager { host, ZTTokenStore (home) };
    ZTSampleStoreTileGrid grid { manager };
    ZTSampleStoreTileGrid::ProductList products;
};

Environment& environment()
{
    static Environment e;
    return e;
}

void keystrokeWithSort (benchmark::State& state, int sortMode)
{
    auto& grid = environment().grid;
    grid.handleSortMenuResult (sortMode);
    // Each keystroke alternates between a longer and a shorter search text, as typing and
    // deleting a character do; the shorter one matches a tenth of the catalog.
    const juce::String texts[] = { "Library 1", "Library 12" };
    int n = 0;
    for (auto _ : state)
        grid.setSearchText (texts[n++ % 2]);
    grid.setSearchText ({});
}

void BM_SearchKeystrokeDefaultOrder (benchmark::State& state)
{
    keystrokeWithSort (state, ZTSampleStoreTileGrid::sortDefault);
}

void BM_SearchKeystrokeNameOrder (benchmark::State& state)
{
    keystrokeWithSort (state, ZTSampleStoreTileGrid::sortNameAscending);
}

void BM_ClearSearchAllProductsByName (benchmark::State& state)
{
    auto& grid = environment().grid;
    grid.handleSortMenuResult (ZTSampleStoreTileGrid::sortNameAscending);
    int n = 0;
    for (auto _ : state)
        grid.setSearchText (n++ % 2 == 0 ? juce::String ("L") : juce::String());
}

void BM_TurnPage (benchmark::State& state)
{
    auto& grid = environment().grid;
    grid.setSearchText ({});
    int page = 0;
    for (auto _ : state)
        grid.setPage (page = (page + 1) % grid.getNumPages());
}
} // namespace

BENCHMARK (BM_SearchKeystrokeDefaultOrder)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchKeystrokeNameOrder)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ClearSearchAllProductsByName)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TurnPage)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
