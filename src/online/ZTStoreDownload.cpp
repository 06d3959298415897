#include "online/ZTStoreDownload.h"

#include "foundation/ZTLog.h"

ZTStoreDownload::ZTStoreDownload (Request r, ProgressCallback progress, FinishedCallback finished)
    : juce::Thread ("Store download"), request (std::move (r)), onProgress (std::move (progress)),
      onFinished (std::move (finished))
{
}

ZTStoreDownload::~ZTStoreDownload()
{
    cancel();
}

void ZTStoreDownload::cancel()
{
    cancelled = true;
    signalThreadShouldExit();
    {
        const std::lock_guard<std::mutex> lock (streamLock);
        if (openStream != nullptr)
            openStream->cancel();
    }
    waitForThreadToExit (-1);
}

void ZTStoreDownload::run()
{
    auto outcome = download();
    if (outcome.success)
        outcome = installDownloaded();

    request.temporaryFile.deleteRecursively();
    if (request.workFolder != juce::File())
        request.workFolder.deleteRecursively();
    if (! isCancelled() && onFinished != nullptr)
        onFinished (std::move (outcome));
}

ZTStoreDownload::Outcome ZTStoreDownload::download()
{
    juce::WebInputStream stream (request.address, false);
    stream.withConnectionTimeout (request.timeoutMs).withNumRedirectsToFollow (5);
    {
        const std::lock_guard<std::mutex> lock (streamLock);
        if (isCancelled())
            return {};
        openStream = &stream;
    }
    const auto forgetStream = [this]
    {
        const std::lock_guard<std::mutex> lock (streamLock);
        openStream = nullptr;
    };

    const bool connected = stream.connect (nullptr);
    const auto status = stream.getStatusCode();
    const auto failure = Outcome { false, "Unable to download the file. Status code: " + juce::String (status), {} };
    if (! connected || status < 200 || status >= 300)
    {
        forgetStream();
        return failure;
    }

    const auto total = stream.getTotalLength();
    juce::int64 received = 0;
    bool written = true;
    {
        juce::FileOutputStream out (request.temporaryFile);
        written = out.openedOk();
        juce::HeapBlock<char> buffer (65536);
        while (written && ! isCancelled() && ! stream.isExhausted())
        {
            const auto got = stream.read (buffer, 65536);
            if (got <= 0)
                break;
            written = out.write (buffer, (size_t) got);
            received += got;
            if (onProgress != nullptr && ! isCancelled())
                onProgress (received, total);
        }
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    forgetStream();

    if (isCancelled())
        return {};
    if (! written)
        return { false, "Unable to save the downloaded file to " + request.temporaryFile.getFullPathName(), {} };
    if (total >= 0 && received != total)
        return failure; // the connection ended before the whole archive had arrived
    return { true, {}, {} };
}

ZTStoreDownload::Outcome ZTStoreDownload::installDownloaded()
{
    ZTStoreInstaller installer (request.product, request.libraryFolder, request.database);
    try
    {
        if (installer.install (request.temporaryFile) < 1)
            return { false, "Zip file was empty: " + request.destinationFile.getFullPathName(), {} };
    }
    catch (const ZTStoreInstaller::DownloadHandlingError& error)
    {
        ZTLog::getInstance()->logError (error.getMessage());
        return { false, error.getMessage(), {} };
    }

    if (request.isUpdate && request.database != nullptr)
        ZTStoreInstaller::removeOlderVersions (*request.database, request.product.productId, request.product.version,
                                               request.libraryFolder, request.moveToTrash);
    return { true, {}, installer.getInstalledRows() };
}
