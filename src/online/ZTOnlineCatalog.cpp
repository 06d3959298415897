// The online manager's catalog: the product list, the catalog answer and the products table.
#include "foundation/ZTOutsideJson.h"
#include "online/ZTOnlineManagerParts.h"

#include "online/ZTKeyedMutex.h"

#include <unordered_map>
#include <unordered_set>

using namespace ZTOnlineParts;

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

    // A catalog of thousands of products takes a while to parse: the worker does it.
    taskRunner.addTask ([shared = channel, body]
    {
        const auto parsed = ZTOutsideJson::parse (body);
        Channel::post (shared, [parsed] (ZTOnlineManager& manager) { manager.applyCatalog (parsed); });
    });
}

namespace
{
// Made once: a key made from its text is looked up in the framework's shared string pool.
const juce::Identifier& catalogIdKey()
{
    static const juce::Identifier key ("id");
    return key;
}
} // namespace

// A merge under way: the parsed answer, the next entry, and every record of each id, so that
// each entry finds its records at once however long the list.
struct ZTOnlineManager::CatalogMerge
{
    juce::var parsed;
    int next = 0;
    int generation = 0;
    std::unordered_map<juce::String, std::vector<std::shared_ptr<ZTStoreProduct>>> recordsById;
};

void ZTOnlineManager::applyCatalog (const juce::var& parsed)
{
    if (parsed.getArray() == nullptr)
    {
        callListeners ([] (Listener& l) { l.requestFailed (unparsableAnswer); });
        return;
    }

    auto merge = std::make_shared<CatalogMerge>();
    merge->parsed = parsed;
    merge->generation = ++catalogGeneration;
    for (const auto& product : products)
        merge->recordsById[product->id].push_back (product);
    mergeCatalogPart (std::move (merge));
}

// A part at a time, each its own turn of the message thread: a catalog of thousands of products
// never holds the window for long. The listeners hear of it only once the whole is in.
void ZTOnlineManager::mergeCatalogPart (std::shared_ptr<CatalogMerge> merge)
{
    if (merge->generation != catalogGeneration)
        return;

    const auto& entries = *merge->parsed.getArray();
    const auto end = juce::jmin (entries.size(), merge->next + catalogEntriesPerTurn);
    for (int i = merge->next; i < end; ++i)
    {
        const auto* entry = entries.getReference (i).getDynamicObject();
        if (entry == nullptr)
            continue;

        auto& records = merge->recordsById[entry->getProperty (catalogIdKey()).toString()];
        for (const auto& product : records)
            product->applyCatalogEntry (*entry);

        if (records.empty())
        {
            auto product = ZTStoreProduct::fromJson (*entry);
            products.add (product);
            records.push_back (std::move (product));
        }
    }
    merge->next = end;

    if (end < entries.size())
    {
        Channel::post (channel, [merge] (ZTOnlineManager& manager) { manager.mergeCatalogPart (merge); });
        return;
    }

    removeStaleProducts (entries);
    lastCatalogFetch = now();
    // Thousands of parsed entries are freed on the worker, not here; the rows for the table are
    // made at the next turn.
    taskRunner.addTask ([released = std::move (merge->parsed)] {});
    Channel::post (channel, [generation = merge->generation] (ZTOnlineManager& manager)
    {
        if (generation == manager.catalogGeneration)
            manager.syncProductsTable();
    });
}

void ZTOnlineManager::removeStaleProducts (const juce::Array<juce::var>& entries)
{
    std::unordered_set<juce::String> ids;
    for (const auto& element : entries)
        if (const auto* entry = element.getDynamicObject())
            ids.insert (entry->getProperty (catalogIdKey()).toString());

    products.removeIf ([&ids] (const std::shared_ptr<ZTStoreProduct>& product) { return ids.count (product->id) == 0; });
}

namespace
{
ZTDatabase::ProductRow toProductRow (const ZTStoreProduct& product)
{
    ZTDatabase::ProductRow row;
    row.productId = product.id.getIntValue();
    row.name = product.title;
    row.coverArtUrl = juce::URL (product.thumbnail);
    row.latestVersion = product.version;
    row.downloadedVersion = product.downloadedVersion;
    row.shortDescription = product.shortDescription;
    row.longDescription = product.longDescription;
    row.price = product.price.substring (1).getFloatValue();
    row.publisherName = product.publisherName;
    row.publisherId = product.publisherId.getIntValue();
    row.releaseDate = product.releaseDate;
    row.onlineUrl = juce::URL (product.url);
    row.installationDirectory = product.installationDirectory;
    row.preserveArchiveHierarchy = product.preserveArchiveHierarchy;
    row.sortOrder = product.sortOrder;
    return row;
}
} // namespace

void ZTOnlineManager::syncProductsTable()
{
    std::vector<ZTDatabase::ProductRow> rows;
    juce::StringArray ids;
    for (const auto& product : products)
    {
        ids.add (product->id);
        if (product->title.isNotEmpty())
            rows.push_back (toProductRow (*product));
    }

    auto* database = getDatabase();
    if (database == nullptr)
    {
        announceCatalogUpdated();
        return;
    }

    // The table is written, and the installed libraries read, on the database's own worker, in
    // one transaction: the window never waits for the file or for a walk holding the database.
    database->addTask ([database, rows = std::move (rows), ids, shared = channel]
    {
        database->syncProducts (rows);
        auto libraries = database->getSampleLibrariesOfProducts (ids);
        Channel::post (shared, [ids, libraries = std::move (libraries)] (ZTOnlineManager& manager)
        {
            manager.applyInstalledLibraries (ids, libraries);
            manager.announceCatalogUpdated();
        });
    });
}

void ZTOnlineManager::applyInstalledLibraries (const juce::StringArray& ids,
                                               const std::vector<juce::Array<ZTDatabase::SampleLibraryRow>>& libraries)
{
    std::unordered_map<juce::String, const juce::Array<ZTDatabase::SampleLibraryRow>*> byId;
    for (int i = 0; i < ids.size() && (size_t) i < libraries.size(); ++i)
        byId.emplace (ids[i], &libraries[(size_t) i]);

    for (const auto& product : products)
        if (const auto found = byId.find (product->id); found != byId.end())
            product->installedLibraries = *found->second;
}

void ZTOnlineManager::announceCatalogUpdated()
{
    // Through the worker, so the listeners hear it after every task queued before it.
    taskRunner.addTask ([shared = channel]
    {
        Channel::post (shared, [] (ZTOnlineManager& manager)
                       { manager.callListeners ([] (Listener& l) { l.catalogUpdated(); }); });
    });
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
