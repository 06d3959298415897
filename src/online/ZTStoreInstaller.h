#pragma once

#include "database/ZTDatabase.h"
#include "foundation/ZTVersionNumber.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/**
    Installs a downloaded store archive into the library folder: unpacks it (nested archives up
    to ten levels deep), copies every library folder in it under a free ".ztbundle" name, or,
    for a product that keeps its archive's folders, copies the folders as they are; registers
    what it installed with the database; and, after an update, removes the older versions.

    Every archive entry goes through the library archive's safe extraction, and the names the
    server gives (installation directory, title) become single safe path components or are
    refused. An install is whole or nothing: when a step fails, what this install already put
    into the library folder and the database is taken out again, and the error names the step.

    Runs on the download's own thread; the database is safe to call from there. Nothing here
    touches the store's product records (the online manager does that on the message thread).

    The database and the trash are reached through a `Gate` that the instance closes when it
    goes, and the install may be cancelled: both are looked at before each step (an archive's
    unpacking, a library's copy, its registration), and the install then stops and takes out
    what it did, as after a failure. Libraries it registered before the gate closed stay whole
    with their rows: with the database gone, their rows could not go with them.
*/
class ZTStoreInstaller
{
public:
    /** What an installation step failed at; its text is the message the user sees. */
    class DownloadHandlingError : public std::exception
    {
    public:
        explicit DownloadHandlingError (juce::String text) : message (std::move (text)), utf8 (message.toStdString()) {}
        const char* what() const noexcept override { return utf8.c_str(); }
        const juce::String& getMessage() const noexcept { return message; }

    private:
        juce::String message;
        std::string utf8;
    };

    /** Thrown at the step after a cancel or a closed gate. */
    class Cancelled : public DownloadHandlingError
    {
    public:
        Cancelled() : DownloadHandlingError ("The installation was cancelled.") {}
    };

    /** Moves an item to the user's trash; true when it was moved. */
    using TrashFunction = std::function<bool (const juce::File&)>;

    /**
        What an install needs of its instance, the database and the trash, shared by every
        download of it. Each use holds the gate's lock for that one call, so closing it waits for
        one call at most, never for a whole install; after the close nothing reaches either.
    */
    class Gate
    {
    public:
        Gate (ZTDatabase* database, TrashFunction moveToTrash);

        /** Runs `use` with the database and the trash under the lock; false, without running
            it, once closed or without a database. */
        bool use (const std::function<void (ZTDatabase&, const TrashFunction&)>& call);

        /** Waits for a use that is running, then lets nothing through any more. */
        void close();
        bool isOpen() const;

    private:
        mutable std::mutex lock;
        ZTDatabase* database;
        TrashFunction moveToTrash;
        bool open = true;
    };

    struct Product
    {
        juce::String productId;
        juce::String title;
        ZTVersionNumber version;
        juce::String installationDirectory;
        bool preserveArchiveHierarchy = false;
    };

    static constexpr int archiveDepth = 10;

    /** `cancelled`, when given, is looked at before each step; it must outlive the install. */
    ZTStoreInstaller (Product product, juce::File libraryFolder, std::shared_ptr<Gate> gate,
                      const std::atomic<bool>* cancelled = nullptr);
    ZTStoreInstaller (Product product, juce::File libraryFolder, ZTDatabase* database);

    /** Installs the archive; returns how many libraries were installed (0: nothing was in it).
        Throws DownloadHandlingError, after undoing what it did. The archive is consumed. */
    int install (const juce::File& archive);

    /** The library rows this install registered, in order. */
    const juce::Array<ZTDatabase::SampleLibraryRow>& getInstalledRows() const noexcept { return installedRows; }

    /** After an update: moves the product's libraries older than `version` to the trash and
        gives the new one the name the old one had, when only a " (n)" number told them apart.
        Only copies inside the library folder go, and never one that holds presets changed or
        added after it was installed: such a copy stays where it is, and the log says so. */
    static void removeOlderVersions (ZTDatabase& database, const juce::String& productId, ZTVersionNumber version,
                                     const juce::File& libraryFolder, const TrashFunction& moveToTrash);

    /** Whether a preset in the library folder was written more than this long after the
        newest of its other files, which the install wrote: the user changed or added it. */
    static constexpr int userPresetMarginSeconds = 120;
    static bool holdsPresetsOfTheUser (const juce::File& libraryCopy);

    /** A library folder: it holds "ZTLibraryInfo.xml" or a preset directly. */
    static bool isLibraryFolder (const juce::File& folder);

private:
    void unzipAndInstall (const juce::File& archive, int depth);
    void installLibraryFolder (const juce::File& folder, int depth);
    void installPreservingHierarchy (const juce::File& archive);
    juce::File unpackIntoNewFolder (const juce::File& archive);
    juce::File installationRoot (const juce::File& base);
    void registerLibrary (const juce::File& target);
    void throwIfCancelled() const;
    void undo();

    Product product;
    juce::File libraryFolder;
    std::shared_ptr<Gate> gate;
    const std::atomic<bool>* cancelled = nullptr;
    int installedCount = 0;
    juce::int64 unpackedBytes = 0; // by every archive of this install, nested ones included
    juce::Array<juce::File> createdFolders;
    juce::Array<ZTDatabase::SampleLibraryRow> installedRows;
};
