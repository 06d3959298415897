/*
 * Goes through the recorded temporary directories once: an expired record first has its folder
 * deleted, then any record whose folder is gone is removed. The second step asks the disk, not the
 * deletion's result, so a folder that could not be deleted keeps its record for a later clean-up.
 */
#include "files/ZTTempFolderCleanup.h"

#include "database/ZTDatabase.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"

bool ZTTempFolderCleanup::isOwnTemporaryFolder (const juce::File& folder)
{
    const auto temporaryFiles = getTemporaryFilesFolder();
    return temporaryFiles != juce::File() && folder.getParentDirectory() == temporaryFiles
           && ! folder.isSymbolicLink();
}

void ZTTempFolderCleanup::cleanUp (ZTDatabase& database, juce::int64 nowMs)
{
    auto log = ZTLog::getInstance();
    log->logInfo ("Cleaning up the temp folder");

    for (const auto& row : database.getAllTempDirectories())
    {
        // An empty or relative path becomes the null File, which does not exist: nothing is
        // deleted and the record is dropped below.
        const auto folder = juce::File::isAbsolutePath (row.path) ? juce::File (row.path) : juce::File();

        if (nowMs - row.createdAt > maximumAgeMs)
        {
            log->logInfo ("About to delete the temporary directory: " + row.path);
            if (folder.isDirectory())
            {
                if (! isOwnTemporaryFolder (folder))
                {
                    // Never this program's: the record goes, the folder stays.
                    log->logWarning ("Not deleting a folder outside the temporary-files folder: " + row.path);
                    database.removeTempDirectory (row.tempDirectoryId);
                    continue;
                }

                // With false, symbolic links inside the folder are not followed, so their targets
                // stay.
                if (! folder.deleteRecursively (false))
                    log->logError ("Unable to delete the directory: " + row.path);
            }
        }

        if (row.path.isEmpty() || ! folder.exists())
        {
            log->logInfo ("The temporary directory " + row.path
                          + "no longer exists. Removing record from database->");
            database.removeTempDirectory (row.tempDirectoryId);
        }
    }
}
