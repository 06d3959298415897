/*
 * Unpacks a downloaded library archive, copies what it holds into the library folder and enters it
 * in the database. install() takes one of two ways: it searches the unpacked tree, nested archives
 * included, for library folders and installs each as a bundle, or it keeps the archive's own
 * hierarchy and merges it into one folder. Both note the folders they create, so that undo() can
 * take them back when a step throws. Database and trash are reached through the Gate, whose lock
 * lets another thread shut them off. removeOlderVersions() is a separate step, for after a
 * successful update.
 */
#include "online/ZTStoreInstaller.h"

#include "foundation/ZTFolderCopy.h"
#include "foundation/ZTInstallNaming.h"
#include "foundation/ZTLibraryArchive.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTSafePath.h"
#include "online/ZTStoreProtocol.h"

#include <optional>
#include <regex>

namespace
{
using Follow = juce::File::FollowSymlinks;

bool isArchive (const juce::File& file)
{
    const auto extension = file.getFileExtension();
    return extension.equalsIgnoreCase (".zip") || extension.equalsIgnoreCase (".ztlibrary");
}

// Every name joined here comes from the server or from inside an archive, so each is joined
// literally: a "~" or ".." in it never leaves the folder.
juce::File firstFreeChild (const juce::File& parent, const juce::String& name)
{
    // Tries "tmpDir", then "tmpDir (2)", "tmpDir (3)" and so on. The result does not exist yet;
    // the caller has to create it.
    auto child = ZTSafePath::childOf (parent, name);
    for (int number = 2; child.exists(); ++number)
        child = ZTSafePath::childOf (parent, name + " (" + juce::String (number) + ")");
    return child;
}

// Counts up from 2 like firstFreeChild(). removeOlderVersions() later looks for a bracketed number
// in the folder's name and strips it when the plain name is free again.
juce::File firstFreeBundle (const juce::File& parent, const juce::String& name)
{
    const auto fileName = name + ".ztbundle";
    auto child = ZTSafePath::childOf (parent, fileName);
    for (int number = 2; child.exists(); ++number)
        child = ZTSafePath::childOf (parent, ZTInstallNaming::numberedBundleName (fileName, number));
    return child;
}

/** Copies each entry of `source` into `target`, folders merging with folders already there. */
bool mergeInto (const juce::File& source, const juce::File& target)
{
    if (! target.createDirectory())
        return false;
    for (const auto& entry : source.findChildFiles (juce::File::findFilesAndDirectories, false, "*", Follow::no))
    {
        const auto destination = ZTSafePath::childOf (target, entry.getFileName());
        // When childOf() gives no path for a name, the whole merge fails, so an entry is not left
        // out unnoticed.
        if (destination == juce::File())
            return false;
        // A linked folder fails the merge, as following it could copy files from outside the
        // archive. An existing file of the same name is replaced.
        const bool copied = entry.isDirectory() ? (! entry.isSymbolicLink() && mergeInto (entry, destination))
                                                : entry.copyFileTo (destination);
        if (! copied)
            return false;
    }
    return true;
}
} // namespace

ZTStoreInstaller::Gate::Gate (ZTDatabase* databaseToUse, TrashFunction trash)
    : database (databaseToUse), moveToTrash (std::move (trash))
{
}

bool ZTStoreInstaller::Gate::use (const std::function<void (ZTDatabase&, const TrashFunction&)>& call)
{
    // Held for the whole call, so close() waits for a call under way and none starts after it. The
    // call must not use the same gate again: the mutex is not recursive and the thread would wait
    // for itself.
    const std::lock_guard<std::mutex> guard (lock);
    if (! open || database == nullptr)
        return false;
    call (*database, moveToTrash);
    return true;
}

void ZTStoreInstaller::Gate::close()
{
    TrashFunction released; // its captures go outside the lock
    const std::lock_guard<std::mutex> guard (lock);
    open = false;
    database = nullptr;
    released = std::move (moveToTrash);
}

bool ZTStoreInstaller::Gate::isOpen() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return open;
}

ZTStoreInstaller::ZTStoreInstaller (Product p, juce::File folder, std::shared_ptr<Gate> g,
                                    const std::atomic<bool>* cancelledFlag)
    : product (std::move (p)), libraryFolder (std::move (folder)), gate (std::move (g)), cancelled (cancelledFlag)
{
}

ZTStoreInstaller::ZTStoreInstaller (Product p, juce::File folder, ZTDatabase* db)
    : ZTStoreInstaller (std::move (p), std::move (folder), std::make_shared<Gate> (db, TrashFunction()))
{
}

void ZTStoreInstaller::throwIfCancelled() const
{
    // A closed gate counts as a cancel, since the libraries could no longer be registered. A null
    // flag leaves the gate as the one way to stop the install.
    if ((cancelled != nullptr && cancelled->load()) || ! gate->isOpen())
        throw Cancelled();
}

bool ZTStoreInstaller::isLibraryFolder (const juce::File& folder)
{
    // Looks at direct children only: a folder with presets just in its subfolders is not a library
    // itself, and installLibraryFolder() searches on inside it.
    return folder.isDirectory()
        && (folder.getChildFile ("ZTLibraryInfo.xml").existsAsFile()
            || ! folder.findChildFiles (juce::File::findFiles, false, "*.ztpreset", Follow::no).isEmpty());
}

int ZTStoreInstaller::install (const juce::File& archive)
{
    try
    {
        if (product.preserveArchiveHierarchy)
            installPreservingHierarchy (archive);
        else
            unzipAndInstall (archive, archiveDepth);
    }
    catch (const DownloadHandlingError&)
    {
        undo();
        throw;
    }
    return installedCount;
}

void ZTStoreInstaller::undo()
{
    // Rows go before folders, and the result says whether they could. It is also false without a
    // database, but then installedRows is empty and no folder is held back.
    const bool rowsRemoved = gate->use ([this] (ZTDatabase& database, const TrashFunction&)
    {
        for (const auto& row : installedRows)
            database.removeSampleLibrary (row.sampleLibraryId);
    });

    // Without the database the registered libraries keep their folders (and the folders that
    // hold them): a row must never point at a folder this install deleted.
    const auto holdsARegisteredLibrary = [this, rowsRemoved] (const juce::File& folder)
    {
        if (rowsRemoved)
            return false;
        for (const auto& row : installedRows)
        {
            const auto registered = row.fileUrl.getLocalFile();
            if (registered == folder || registered.isAChildOf (folder))
                return true;
        }
        return false;
    };
    for (const auto& folder : createdFolders)
        if (! holdsARegisteredLibrary (folder))
            folder.deleteRecursively();
    installedRows.clear();
    createdFolders.clear();
    installedCount = 0;
}

// Makes the new folder beside the archive, so a nested archive unpacks within the folder of the
// outer one and goes with it. The archive is deleted once unpacked, which frees its space before
// the libraries are copied.
juce::File ZTStoreInstaller::unpackIntoNewFolder (const juce::File& archive)
{
    throwIfCancelled();
    const auto tmp = firstFreeChild (archive.getParentDirectory(), "tmpDir");
    if (! tmp.createDirectory())
        throw DownloadHandlingError ("Unable to unzip downloaded file to " + tmp.getFullPathName());

    juce::Result extracted = juce::Result::ok();
    juce::String refusal;
    {
        // An unreadable file reads as an archive without entries. The budget is shared by the
        // archives nested inside: each may unpack only what the ones before it left.
        juce::ZipFile zip (archive);
        // Were the limit 10 GB and the outer archive 6 GB unpacked, the archives nested inside
        // could take 4 GB together.
        refusal = ZTLibraryArchive::whyTooLargeToUnpack (zip, tmp, ZTLibraryArchive::maxUnpackedBytes - unpackedBytes);
        if (refusal.isEmpty())
        {
            unpackedBytes += ZTLibraryArchive::unpackedSizeOf (zip);
            extracted = ZTLibraryArchive::extractAll (zip, tmp);
        }
    }
    if (refusal.isNotEmpty() || extracted.failed())
    {
        tmp.deleteRecursively();
        throw DownloadHandlingError ("Unable to unzip downloaded file to " + tmp.getFullPathName()
                                     + (refusal.isNotEmpty() ? ": " + refusal : juce::String()));
    }

    archive.deleteFile();
    return tmp;
}

void ZTStoreInstaller::unzipAndInstall (const juce::File& archive, int depth)
{
    // Each level of archive uses up two steps of depth, one here and one for the entries of its
    // folder. From a depth of 4, an archive directly inside the first is opened at 2, and one
    // directly inside that arrives at 0 and stays packed.
    if (depth <= 0 || ! isArchive (archive))
        return;

    const auto tmp = unpackIntoNewFolder (archive);
    installLibraryFolder (tmp, depth - 1);
    tmp.deleteRecursively(); // what is left of it is not a library
}

juce::File ZTStoreInstaller::installationRoot (const juce::File& base)
{
    if (product.installationDirectory.isEmpty())
        return base;

    // The name is reduced to one path component. If nothing usable is left of it, the install
    // stops instead of falling back to the base folder.
    const auto component = ZTStoreProtocol::toSafePathComponent (product.installationDirectory);
    if (component.isEmpty())
        throw DownloadHandlingError ("Unable to create installation directory: " + product.installationDirectory);

    const auto root = ZTSafePath::childOf (base, component);
    if (! root.isDirectory())
    {
        if (! root.createDirectory())
            throw DownloadHandlingError ("Unable to create installation directory: " + root.getFullPathName());
        // Noted only when made here: a folder that was there before may hold other libraries, and
        // undo() deletes a noted folder with everything in it.
        createdFolders.add (root);
    }
    return root;
}

void ZTStoreInstaller::installLibraryFolder (const juce::File& folder, int depth)
{
    // A library is taken whole: the search does not go on inside it, so archives or further
    // presets in its subfolders are copied as they are.
    if (isLibraryFolder (folder))
    {
        auto name = folder.getFileNameWithoutExtension();
        if (installedCount > 0)
            name += "_" + juce::String (installedCount + 2);

        throwIfCancelled();
        const auto target = firstFreeBundle (installationRoot (libraryFolder), name);
        if (! ZTFolderCopy::copyFolder (folder, target))
        {
            // The half-made copy is not in createdFolders yet, so undo() would miss it.
            target.deleteRecursively();
            throw DownloadHandlingError ("Unable to move directory from " + folder.getFullPathName() + " to "
                                         + target.getFullPathName());
        }
        // Must come before registerLibrary(), which can throw: undo() then finds the copy.
        createdFolders.add (target);
        if (target != folder)
            folder.deleteRecursively();

        registerLibrary (target);
        ++installedCount;
        return;
    }

    // By name, so that which library of an archive gets the plain name never depends on the
    // file system's listing order.
    auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", Follow::no);
    entries.sort();
    try
    {
        // The list was taken before the loop, so the folders that nested archives unpack into
        // beside themselves are not visited a second time.
        for (const auto& entry : entries)
        {
            if (entry.isDirectory())
            {
                if (! entry.isSymbolicLink())
                    installLibraryFolder (entry, depth - 1);
            }
            else
            {
                unzipAndInstall (entry, depth - 1);
            }
        }
    }
    catch (const DownloadHandlingError&)
    {
        // Each level removes its own folder as the error passes up, until the outermost unpacked
        // folder is gone.
        folder.deleteRecursively();
        throw;
    }
}

void ZTStoreInstaller::registerLibrary (const juce::File& target)
{
    throwIfCancelled();
    gate->use ([this, &target] (ZTDatabase& database, const TrashFunction&)
    {
        auto title = product.title;
        auto productId = product.productId;
        const auto rowId = database.addOrUpdateSampleLibrary (target, title, productId, product.version);
        // Searchable at once, not only after the next rescan of the library folder.
        database.reindexPath (target.getFullPathName(), title, ZTDatabase::libraryKind);
        if (const auto row = database.getSampleLibraryById (rowId); row.sampleLibraryId >= 0)
            installedRows.add (row);
    });
}

void ZTStoreInstaller::installPreservingHierarchy (const juce::File& archive)
{
    if (! isArchive (archive))
        return;

    const auto tmp = unpackIntoNewFolder (archive);
    try
    {
        auto source = tmp;
        juce::File target;
        if (product.installationDirectory.isNotEmpty())
        {
            target = installationRoot (libraryFolder);
            // An archive may wrap its content in two folders, the inner one named like the
            // installation folder. Merging from the inner one avoids a second folder of that name:
            // with "Keys" as the installation folder, "Wrapper/Keys/a.wav" goes to "Keys/a.wav",
            // not to "Keys/Wrapper/Keys/a.wav".
            const auto base = getSingleSubfolderOrSelf (tmp);
            const auto inner = getSingleSubfolderOrSelf (base);
            if (inner != base && inner.getFileName() == product.installationDirectory)
                source = inner;
        }
        else
        {
            const auto title = ZTStoreProtocol::toSafePathComponent (product.title);
            if (title.isEmpty())
                throw DownloadHandlingError ("Unable to create installation directory: " + product.title);
            target = firstFreeChild (libraryFolder, title);
        }

        if (! target.isDirectory())
        {
            if (! target.createDirectory())
                throw DownloadHandlingError ("Unable to create installation directory: " + target.getFullPathName());
            createdFolders.add (target);
        }

        throwIfCancelled();
        if (! mergeInto (source, target))
            throw DownloadHandlingError ("Unable to move directory from " + source.getFullPathName() + " to "
                                         + target.getFullPathName());
        tmp.deleteRecursively();

        // The last point at which a cancel still takes this install back.
        throwIfCancelled();
        gate->use ([this, &target] (ZTDatabase& database, const TrashFunction&)
        {
            // The folder goes into the search index under the product's id, but no row is added to
            // installedRows. So a successful install of this kind reports no rows.
            database.scanFolderIntoSearchIndex (database.getCurrentSearchIndex(), target, ZTDatabase::scanDepth,
                                                product.productId);
        });
        ++installedCount;
    }
    catch (const DownloadHandlingError&)
    {
        tmp.deleteRecursively();
        throw;
    }
}

bool ZTStoreInstaller::holdsPresetsOfTheUser (const juce::File& libraryCopy)
{
    // The install wrote every file of the copy within its own few minutes; a preset written
    // well after the newest of the others was saved there by the user. The walk is bounded: a
    // copy too large to look through is kept, as one that cannot be judged.
    constexpr int maxEntries = 100000;
    std::optional<juce::Time> newestOther, newestPreset, oldestPreset;
    int entries = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (libraryCopy, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        if (++entries > maxEntries)
            return true;
        const auto modified = entry.getModificationTime();
        if (entry.getFile().hasFileExtension ("ztpreset"))
        {
            newestPreset = juce::jmax (newestPreset.value_or (modified), modified);
            oldestPreset = juce::jmin (oldestPreset.value_or (modified), modified);
        }
        else
        {
            newestOther = juce::jmax (newestOther.value_or (modified), modified);
        }
    }
    if (! newestPreset.has_value())
        return false;
    // A library of presets alone was installed when its first preset was written.
    const auto installed = newestOther.value_or (*oldestPreset);
    // Were the margin 600 seconds and the newest other file from 12:00, a preset of 12:05 would
    // count as installed and one of 12:15 as the user's. A lone preset is not newer than itself,
    // so a copy holding just that one may go.
    return *newestPreset > installed + juce::RelativeTime::seconds (userPresetMarginSeconds);
}

void ZTStoreInstaller::removeOlderVersions (ZTDatabase& database, const juce::String& productId, ZTVersionNumber version,
                                            const juce::File& libraryFolder, const TrashFunction& moveToTrash)
{
    auto keep = [] (const juce::File& folder, const juce::String& reason) {
        ZTLog::getInstance()->logInfo ("Keeping the older version " + folder.getFullPathName() + " after the update: " + reason);
    };

    juce::Array<int> gone;
    for (const auto& row : database.getSampleLibrariesByProductId (productId))
    {
        // Strictly older: the version just installed, and another copy of the same version, stay.
        if (! (row.version < version) || ! row.fileUrl.isLocalFile())
            continue;
        const auto folder = row.fileUrl.getLocalFile();
        // A row goes only if its folder is missing or did reach the trash. The library folder is
        // not its own child, so a row that points at it is kept, and the walk through the files
        // for presets comes after these cheaper checks.
        if (folder.getFullPathName().isEmpty() || ! folder.exists())
            gone.add (row.sampleLibraryId);
        else if (libraryFolder == juce::File() || ! folder.isAChildOf (libraryFolder))
            keep (folder, "it lies outside the library folder.");
        else if (holdsPresetsOfTheUser (folder))
            keep (folder, "it holds presets that were changed or added after it was installed.");
        else if (moveToTrash != nullptr && moveToTrash (folder))
            gone.add (row.sampleLibraryId);
        else
            keep (folder, "it could not be moved to the trash.");
    }
    for (auto id : gone)
        database.removeSampleLibrary (id);

    // The update was installed beside the old version as "Name (2)"; with the old one gone it
    // takes back the old place, less only the bracketed number.
    static const std::regex numbered (".+(\\([0-9]+\\)).+");
    for (const auto& row : database.getSampleLibrariesByProductId (productId))
    {
        if (! row.fileUrl.isLocalFile())
            continue;
        const auto folder = row.fileUrl.getLocalFile();
        const auto folderName = folder.getFileName();
        std::smatch match;
        const auto name = folderName.toStdString();
        // Needs text on both sides of the number, and the greedy start picks the last one: in
        // "Piano (1) (2).ztbundle" it is "(2)".
        if (! std::regex_match (name, match, numbered))
            continue;

        const auto newName = folderName.replace (juce::String (match[1].str()), "");
        const auto newPath = ZTSafePath::childOf (folder.getParentDirectory(), newName);
        // An older version that was kept may still hold the plain name; the update then keeps its
        // number.
        if (newPath == juce::File() || newPath.exists())
            continue;
        if (newPath == folder)
            database.setSampleLibraryFileUrl (row.sampleLibraryId, juce::URL (newPath));
        else if (folder.exists() && folder.moveFileTo (newPath))
            database.setSampleLibraryFileUrl (row.sampleLibraryId, juce::URL (newPath));
    }
}
