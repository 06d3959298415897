// The online manager's catalog: the product list, the catalog answer and the products table.
#include "foundation/ZTOutsideJson.h"
#include "online/ZTOnlineManagerParts.h"

#include "online/ZTKeyedMutex.h"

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

    const auto parsed = ZTOutsideJson::parse (body);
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
