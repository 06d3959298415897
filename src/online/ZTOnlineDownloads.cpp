// The online manager's downloads: the download address, the download threads and their outcome.
#include "online/ZTOnlineManagerParts.h"

#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTInstallNaming.h"
#include "foundation/ZTFolders.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreProtocol.h"
#include "foundation/ZTLog.h"

using namespace ZTOnlineParts;

// Starts the first of two stages: the store is asked for the product's file address, and
// handleDownloadUrlAnswer starts the transfer once the answer is in. A refused id is reported to
// the listeners before this call returns.
void ZTOnlineManager::downloadProduct (const juce::String& productId, bool isUpdate)
{
    if (stopping)
        return;

    // The id becomes part of a path on the server: it must be one plain component.
    if (ZTStoreProtocol::toSafePathComponent (productId) != productId || productId.containsChar ('.'))
    {
        // An id such as "12.5" ends here because of its dot, even where toSafePathComponent would
        // leave it unchanged.
        notifyDownloadFinished (false, productId, noDownloadUrl);
        return;
    }

    const auto url = getApiUrl ("/api/products/" + juce::URL::addEscapeChars (productId, true) + "/download-url")
                         .withParameter ("k", makeRequestKey());
    // The request needs no login, so it goes out without a token too, and a 401 comes back as a
    // plain failure instead of starting a token refresh.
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

    const auto parsed = ZTOutsideJson::parse (body);
    // A JSON array or a bare value has no dynamic object; only an object can hold the "url"
    // property read below.
    if (parsed.getDynamicObject() == nullptr)
    {
        notifyDownloadFinished (false, productId, "Unable to parse a download URL for this sample library. ");
        return;
    }

    const auto address = parsed.getProperty ("url", {}).toString();
    const juce::URL url (address);
    // The address comes from the server's answer, so it must pass the same check that send applies
    // to the manager's own requests.
    if (address.isEmpty() || ! ZTStoreProtocol::isAllowedAddress (url))
    {
        notifyDownloadFinished (false, productId, noDownloadUrl);
        return;
    }

    // The product list can change while the request is under way, so the product is looked up now
    // and not when the download was asked for.
    const auto product = getProduct (productId);
    if (product == nullptr)
    {
        notifyDownloadFinished (false, productId, "This product is no longer in the store's catalog.");
        return;
    }

    // The host is not null here: handleAnswer drops answers once it is, and the answer that send
    // posts for a missing store address carries no success and ended above.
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
    // Escapes are removed first, since "Lib%2FOne.zip" shows its slash only as "Lib/One.zip";
    // toSingleComponent could not deal with a slash that was still escaped.
    request.destinationFile = libraryFolder.getChildFile (
        ZTInstallNaming::toSingleComponent (juce::URL::removeEscapeChars (url.getFileName())));
    request.libraryFolder = libraryFolder;
    request.product = { product->id, product->title, product->version, product->installationDirectory,
                        product->preserveArchiveHierarchy };
    request.isUpdate = isUpdate;
    // One gate serves all downloads until closeInstallGate drops it. Its trash function keeps the
    // present host pointer, so it has to be closed before that host goes or is replaced.
    if (installGate == nullptr)
        installGate = std::make_shared<ZTStoreInstaller::Gate> (
            getDatabase(), [host = host] (const juce::File& item) { return host->moveToTrash (item); });
    request.gate = installGate;
    if (auto* settings = getSettings())
        request.timeoutMs = ZTOnlineSettings::getRequestTimeoutMs (*settings);

    // The outcome is matched by this number and not by the product id, because the same product
    // may be in the list twice.
    const auto id = nextDownloadId++;
    auto record = std::make_unique<DownloadRecord>();
    record->id = id;
    record->productId = productId;
    record->isUpdate = isUpdate;

    // Held weakly, so a download that outlives the manager does not keep the channel alive; its
    // reports then go nowhere.
    std::weak_ptr<Channel> weakChannel = channel;
    record->download = std::make_unique<ZTStoreDownload> (
        std::move (request),
        [weakChannel, productId] (juce::int64 received, juce::int64 total)
        {
            if (auto shared = weakChannel.lock())
                Channel::post (shared, [productId, received, total] (ZTOnlineManager& manager)
                {
                    // An unknown or zero total gives 0.0 and avoids a division by zero. With 25 of
                    // 100 bytes the casts give 0.25, where integer division would give 0.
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

    // The record joins the list before the thread starts, so that even a very quick outcome finds
    // it and cancelAllDownloads can reach it.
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
        // The ids are unique, so it does no harm that the loop goes on after a removal. The lock
        // ends before the download is destroyed and the listeners are called.
        const juce::ScopedLock lock (downloadLock);
        for (int i = 0; i < downloads.size(); ++i)
            if (downloads[i]->id == downloadId)
                record.reset (downloads.removeAndReturn (i));
    }
    if (record == nullptr)
    {
        // An outcome that was already posted when cancelAllDownloads emptied the list has no
        // record any more; it is logged and no listener is called.
        ZTLog::getInstance()->logError ("Unable to find information about the download that just finished.");
        return;
    }
    record->download.reset(); // its thread has reported and is ending

    if (! success)
    {
        notifyDownloadFinished (false, record->productId, message);
        return;
    }

    // The product is updated before the listeners are told, so they find the new libraries in it.
    // If it has left the catalog meanwhile, the success is still announced.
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
    // Destroyed outside the lock: each closes its stream and returns; its thread ends by itself.
}

int ZTOnlineManager::getNumDownloads() const
{
    // A download counts until handleFinishedDownload or a cancel takes its record out, so one
    // whose thread has finished may still be included.
    const juce::ScopedLock lock (downloadLock);
    return downloads.size();
}
