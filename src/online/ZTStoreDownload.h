#pragma once

#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreInstaller.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

/**
    One library download: its own thread fetches the archive into a private temporary file,
    checks that the server really sent it (an HTTP error status or a body shorter than
    announced is a failure, never an archive), installs it and reports back. A body longer than
    the request's limit, or than the free space of the disk, is refused before it fills either.

    The framework's own download task counts an error page as success and its destructor can
    wait for a stalled server for ever, so this one reads the stream itself: a cancel closes the
    stream first, which wakes a read that is waiting, and then waits for the thread. The stream
    gives up on a server that sends nothing for the time-out.

    Reports go through the callbacks, called on the download's thread; the owner posts them on.
    No report follows a cancel. The temporary file and its folder are deleted in every case.
*/
class ZTStoreDownload : private juce::Thread
{
public:
    struct Outcome
    {
        bool success = false;
        juce::String message;
        juce::Array<ZTDatabase::SampleLibraryRow> installedRows;
    };

    struct Request
    {
        juce::URL address;
        juce::File workFolder;        // private to this download; removed with everything in it
        juce::File temporaryFile;     // inside workFolder
        juce::File destinationFile;   // named only in the "empty archive" message
        juce::File libraryFolder;
        ZTStoreInstaller::Product product;
        bool isUpdate = false;
        int timeoutMs = 30000;
        juce::int64 maxBytes = ZTOnlineSettings::maxDownloadBytes; // a longer body is refused
        ZTDatabase* database = nullptr;
        ZTStoreInstaller::TrashFunction moveToTrash; // takes the older versions after an update
    };

    using ProgressCallback = std::function<void (juce::int64 bytesDownloaded, juce::int64 totalLength)>;
    using FinishedCallback = std::function<void (Outcome)>;

    ZTStoreDownload (Request request, ProgressCallback onProgress, FinishedCallback onFinished);

    /** Cancels (see `cancel`). */
    ~ZTStoreDownload() override;

    void start() { startThread(); }

    /** Closes the stream, then waits for the thread; no report follows. An install already
        under way is finished first, so nothing is left half installed. */
    void cancel();

    const Request& getRequest() const noexcept { return request; }

private:
    void run() override;
    Outcome download();
    Outcome installDownloaded();
    /** Why a body of this many bytes is refused, or nothing when it may come. */
    juce::String whyTooLarge (juce::int64 bytes) const;
    bool isCancelled() const { return cancelled.load(); }

    Request request;
    ProgressCallback onProgress;
    FinishedCallback onFinished;
    std::atomic<bool> cancelled { false };
    std::mutex streamLock;
    juce::WebInputStream* openStream = nullptr;
};
