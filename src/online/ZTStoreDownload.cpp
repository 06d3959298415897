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
    if (const auto refusal = whyTooLarge (total); refusal.isNotEmpty())
    {
        forgetStream();
        return { false, refusal, {} };
    }

    juce::int64 received = 0;
    bool written = true;
    bool tooLarge = false;
    {
        juce::FileOutputStream out (request.temporaryFile);
        written = out.openedOk();
        juce::HeapBlock<char> buffer (65536);
        while (written && ! isCancelled() && ! stream.isExhausted())
        {
            const auto got = stream.read (buffer, 65536);
            if (got <= 0)
                break;
            received += got;
            tooLarge = received > request.maxBytes;
            if (tooLarge)
                break;
            written = out.write (buffer, (size_t) got);
            if (onProgress != nullptr && ! isCancelled())
                onProgress (received, total);
        }
        out.flush();
        written = written && out.getStatus().wasOk();
    }
    forgetStream();

    if (isCancelled())
        return {};
    if (tooLarge)
        return { false, whyTooLarge (received), {} };
    if (! written)
        return { false, "Unable to save the downloaded file to " + request.temporaryFile.getFullPathName(), {} };
    if (total >= 0 && received != total)
        return failure; // the connection ended before the whole archive had arrived
    return { true, {}, {} };
}

juce::String ZTStoreDownload::whyTooLarge (juce::int64 bytes) const
{
    if (bytes > request.maxBytes)
        return "The library file is larger than " + juce::File::descriptionOfSizeInBytes (request.maxBytes)
               + "; the download was stopped.";

    // The archive is unpacked beside itself, so the disk must hold it at least once more.
    const auto freeSpace = request.temporaryFile.getParentDirectory().getBytesFreeOnVolume();
    if (bytes > 0 && freeSpace > 0 && bytes > freeSpace)
        return "There is not enough free disk space for the library file ("
               + juce::File::descriptionOfSizeInBytes (bytes) + "); the download was stopped.";
    return {};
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
