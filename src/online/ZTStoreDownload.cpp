/*
 * Fetches one library archive over HTTP on a detached thread, installs it and reports the outcome.
 * The owner's object and the thread share one Job through a shared pointer, so either may go
 * first. On the thread, run() calls download() to fill the temporary file, then
 * installDownloaded() if that succeeded, and deletes the leftovers before it reports. The two
 * sides meet in an atomic cancel flag, polled during the transfer and the install, and in the
 * pointer to the open stream, guarded by a mutex.
 */
#include "online/ZTStoreDownload.h"

#include "foundation/ZTLog.h"

#include <thread>

// What the thread owns: it outlives the download object when that is cancelled and goes.
struct ZTStoreDownload::Job
{
    Job (Request r, ProgressCallback progress, FinishedCallback finished)
        : request (std::move (r)), onProgress (std::move (progress)), onFinished (std::move (finished))
    {
    }

    void run();
    Outcome download();
    Outcome installDownloaded();
    /** Why a body of this many bytes is refused, or nothing when it may come. */
    juce::String whyTooLarge (juce::int64 bytes) const;
    bool isCancelled() const { return cancelled.load(); }

    void cancel()
    {
        // The flag is set before the lock is taken, and download() checks it under the same lock
        // before it publishes its stream. So a cancel either finds the stream and closes it, or
        // download() finds the flag and does not connect.
        cancelled = true;
        const std::lock_guard<std::mutex> lock (streamLock);
        if (openStream != nullptr)
            openStream->cancel();
    }

    Request request;
    ProgressCallback onProgress;
    FinishedCallback onFinished;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> running { false };
    std::mutex streamLock;
    // Points at a local of download(), so it is set and cleared under streamLock and must be null
    // before that local goes.
    juce::WebInputStream* openStream = nullptr;
};

ZTStoreDownload::ZTStoreDownload (Request r, ProgressCallback progress, FinishedCallback finished)
    : job (std::make_shared<Job> (std::move (r), std::move (progress), std::move (finished)))
{
}

ZTStoreDownload::~ZTStoreDownload()
{
    cancel();
}

void ZTStoreDownload::start()
{
    // Set before the thread exists, so isRunning() is true as soon as this returns.
    job->running = true;
    std::thread ([shared = job]
    {
        juce::Thread::setCurrentThreadName ("Store download");
        shared->run();
        // The callbacks' captures go before the thread says it has ended.
        shared->onProgress = nullptr;
        shared->onFinished = nullptr;
        shared->running = false;
    }).detach();
}

void ZTStoreDownload::cancel()
{
    job->cancel();
}

bool ZTStoreDownload::isRunning() const
{
    return job->running.load();
}

const ZTStoreDownload::Request& ZTStoreDownload::getRequest() const noexcept
{
    return job->request;
}

void ZTStoreDownload::Job::run()
{
    auto outcome = download();
    if (outcome.success)
        outcome = installDownloaded();

    request.temporaryFile.deleteRecursively();
    if (request.workFolder != juce::File())
        request.workFolder.deleteRecursively();
    // A cancelled job ends without a report. When only the gate was closed, the cancel flag is
    // unset and the report still comes, as a failure with an empty message.
    if (! isCancelled() && onFinished != nullptr)
        onFinished (std::move (outcome));
}

ZTStoreDownload::Outcome ZTStoreDownload::Job::download()
{
    juce::WebInputStream stream (request.address, false);
    stream.withConnectionTimeout (request.timeoutMs).withNumRedirectsToFollow (5);
    {
        const std::lock_guard<std::mutex> lock (streamLock);
        if (isCancelled())
            return {};
        openStream = &stream;
    }
    // Has to run on each way out once the stream is published, or a later cancel() would call into
    // a destroyed object.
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
    // An unknown length comes as -1 and passes both checks in whyTooLarge(); the loop below then
    // counts the bytes instead.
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
            // Checked before the write, so the file does not grow past maxBytes, whatever length
            // the server announced.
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

    // Comes before the other checks: a cancel also ends the loop early and would otherwise look
    // like a short body.
    if (isCancelled())
        return {};
    if (tooLarge)
        return { false, whyTooLarge (received), {} };
    if (! written)
        return { false, "Unable to save the downloaded file to " + request.temporaryFile.getFullPathName(), {} };
    // With 1000 bytes announced, 900 received is a failure. An unknown length (-1) cannot be
    // compared, so what came is taken as whole.
    if (total >= 0 && received != total)
        return failure; // the connection ended before the whole archive had arrived
    return { true, {}, {} };
}

juce::String ZTStoreDownload::Job::whyTooLarge (juce::int64 bytes) const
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

ZTStoreDownload::Outcome ZTStoreDownload::Job::installDownloaded()
{
    // When the request brings no gate, one without a database stands in: the library is still
    // copied into place, but nothing is registered and no older version is removed.
    auto gate = request.gate != nullptr ? request.gate
                                        : std::make_shared<ZTStoreInstaller::Gate> (nullptr, ZTStoreInstaller::TrashFunction());
    ZTStoreInstaller installer (request.product, request.libraryFolder, gate, &cancelled);
    try
    {
        if (installer.install (request.temporaryFile) < 1)
            return { false, "Zip file was empty: " + request.destinationFile.getFullPathName(), {} };
    }
    catch (const ZTStoreInstaller::Cancelled&)
    {
        return {};
    }
    catch (const ZTStoreInstaller::DownloadHandlingError& error)
    {
        ZTLog::getInstance()->logError (error.getMessage());
        return { false, error.getMessage(), {} };
    }

    // The last step: once the new version is in, the older ones go unless the instance has.
    if (request.isUpdate)
        gate->use ([this] (ZTDatabase& database, const ZTStoreInstaller::TrashFunction& moveToTrash)
        {
            ZTStoreInstaller::removeOlderVersions (database, request.product.productId, request.product.version,
                                                   request.libraryFolder, moveToTrash);
        });
    return { true, {}, installer.getInstalledRows() };
}
