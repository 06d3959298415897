/*
 * Brings sample libraries into the library folder, from an archive or from a bundle folder. An
 * archive is unpacked to a temporary folder, which then moves to a free name; the archive's
 * deletion and the database entries wait until that move has succeeded. Without a move, the
 * temporary folder itself is what the caller opens. A bundle is copied instead, so its source
 * stays where it is.
 */
#include "files/ZTLibraryInstaller.h"

#include "database/ZTDatabase.h"
#include "foundation/ZTFolderCopy.h"
#include "foundation/ZTInstallNaming.h"
#include "foundation/ZTLibraryArchive.h"
#include "foundation/ZTLog.h"

ZTLibraryInstaller::UnpackedArchive ZTLibraryInstaller::unpackArchive (const juce::URL& archive, bool install,
                                                                       const juce::File& libraryFolder,
                                                                       ZTDatabase* database)
{
    UnpackedArchive result;
    result.canonicalUrl = archive;

    const auto baseName = ZTInstallNaming::archiveBaseName (archive);
    const auto unpacked = ZTLibraryArchive::unzipLibraryToTempDir (archive);
    juce::File target;

    if (install && unpacked != juce::File() && libraryFolder != juce::File())
    {
        // A URL that is not a local file leaves this empty, which makes insideLibrary false, so
        // the archive deletion below cannot run for it.
        const auto archiveFile = archive.isLocalFile() ? archive.getLocalFile() : juce::File();
        const auto insideLibrary = archiveFile != juce::File() && archiveFile.isAChildOf (libraryFolder);
        const auto parent = insideLibrary ? archiveFile.getParentDirectory() : libraryFolder;
        target = ZTInstallNaming::firstFreeArchiveTarget (parent, baseName);

        if (ZTFolderCopy::moveFolder (unpacked, target))
        {
            result.isTemporary = false;
            result.installed = true;
            result.canonicalUrl = juce::URL (target);

            if (insideLibrary && archiveFile.existsAsFile())
            {
                // Rows recorded under the archive's path are pointed at the new folder, because
                // the next step removes the file they name.
                if (database != nullptr)
                    database->relocateSampleLibraries (archiveFile.getFullPathName(), target.getFullPathName());
                archiveFile.deleteFile();
            }

            if (database != nullptr)
            {
                auto name = baseName;
                juce::String productId;
                database->addOrUpdateSampleLibrary (target, name, productId, {});
                // Searchable at once, not only after the next rescan of the library folder.
                database->reindexPath (target.getFullPathName(), name, ZTDatabase::libraryKind);
            }
        }
    }

    // Reached without install, without a library folder, or after a failed unpack or move. A
    // failed unpack gives an empty folder and records nothing.
    if (result.isTemporary)
    {
        result.folder = unpacked;
        if (unpacked != juce::File() && unpacked.exists() && database != nullptr)
            database->addOrUpdateTempDirectory (unpacked.getFullPathName());
    }
    else
    {
        result.folder = target;
    }
    return result;
}

juce::File ZTLibraryInstaller::installBundle (const juce::URL& bundle, const juce::File& libraryFolder)
{
    const auto source = bundle.getLocalFile();
    const auto destination = ZTInstallNaming::bundleDestination (libraryFolder, source.getFileName());

    if (! destination.createDirectory())
    {
        ZTLog::getInstance()->logError ("Unable to create directory " + bundle.toString (false) + ".");
        return {};
    }

    // A folder that holds the library folder would otherwise copy its own copy without end.
    if (destination.isAChildOf (source) || ! ZTFolderCopy::copyFolder (source, destination))
    {
        ZTLog::getInstance()->logError ("Unable to copy directory " + bundle.toString (false) + " to directory "
                                        + destination.getFullPathName());
        // Removes a partial copy, and also the new directory when the copy was refused: for source
        // "/a" and library folder "/a/Lib", the destination lies under "/a" and copyFolder is
        // never called.
        destination.deleteRecursively();
        return {};
    }
    return destination;
}
