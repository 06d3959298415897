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
    wait for a stalled server for ever, so this one reads the stream itself. The thread owns
    everything it uses (the request, the callbacks, the stream), so a cancel never waits for
    it: it closes the stream, which wakes a read that is waiting, and returns. The thread then
    ends on its own: a download stops at once; an install stops at its next step and takes out
    what it did. The database and the trash are reached only through the request's gate, which
    the instance closes when it goes. The stream gives up on a server that sends nothing for
    the time-out.

    Reports go through the callbacks, called on the download's thread; the owner posts them on.
    No report follows a cancel. The temporary file and its folder are deleted in every case.
*/
class ZTStoreDownload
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
        std::shared_ptr<ZTStoreInstaller::Gate> gate; // the database and the trash; none: nothing registered
    };

    using ProgressCallback = std::function<void (juce::int64 bytesDownloaded, juce::int64 totalLength)>;
    using FinishedCallback = std::function<void (Outcome)>;

    ZTStoreDownload (Request request, ProgressCallback onProgress, FinishedCallback onFinished);

    /** Cancels (see `cancel`). */
    ~ZTStoreDownload();

    void start();

    /** Closes the stream and returns at once; no report follows. The thread ends by itself, an
        install under way taking out what it did. */
    void cancel();

    /** True while the thread runs, a cancelled one included. */
    bool isRunning() const;

    const Request& getRequest() const noexcept;

private:
    struct Job;
    std::shared_ptr<Job> job;
};
