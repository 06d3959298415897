/*
 * Deletes libraries from disk first and from the database second, so a library that could not be
 * moved to the trash keeps its row. Removing a product runs through its libraries one by one, then
 * its installation folder, then its own row. Libraries must pass the inside-the-library-folder
 * test before their files are touched, and a refusal is logged.
 */
#include "files/ZTLibraryRemoval.h"

#include "files/ZTTrash.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTLog.h"

ZTLibraryRemoval::ZTLibraryRemoval (ZTDatabase& db, const juce::File& folder) : database (db), libraryFolder (folder)
{
}

int ZTLibraryRemoval::productNumberOf (const juce::String& productId)
{
    // Nine digits at most keep the value within an int: " 42-b" gives 42, and "12345678901" gives
    // 123456789.
    const auto digits = productId.trimStart().initialSectionContainingOnly ("0123456789");
    return digits.isEmpty() ? 0 : digits.substring (0, 9).getIntValue();
}

juce::File ZTLibraryRemoval::localFileOf (const juce::URL& url)
{
    // An empty or non-local URL gives an empty File, which callers must tell apart from a real
    // location.
    return ! url.isEmpty() && url.isLocalFile() ? url.getLocalFile() : juce::File();
}

bool ZTLibraryRemoval::liesInsideLibraryFolder (const juce::File& item) const
{
    // The library folder is not a child of itself, so it can never be the thing deleted.
    return libraryFolder != juce::File() && item.isAChildOf (libraryFolder);
}

bool ZTLibraryRemoval::isLibraryInUse (const juce::String& productId, const juce::URL& currentUrl,
                                       const juce::URL& canonicalUrl)
{
    // An empty current URL counts as nothing open, whatever the canonical URL says.
    if (currentUrl.isEmpty())
        return false;

    const auto current = localFileOf (currentUrl);
    const auto canonical = localFileOf (canonicalUrl);

    for (const auto& row : database.getSampleLibrariesByProductId (productId))
    {
        if (row.fileUrl.isEmpty())
            continue;

        // Equal URLs catch a library opened as a whole; the folder test catches something opened
        // within it, such as "/lib/A/x.ztpreset" for the library "/lib/A".
        const auto library = localFileOf (row.fileUrl);
        if (row.fileUrl == currentUrl || row.fileUrl == canonicalUrl
            || (library != juce::File() && (current.isAChildOf (library) || canonical.isAChildOf (library))))
            return true;
    }
    return false;
}

juce::File ZTLibraryRemoval::installationFolderOf (const ZTDatabase::ProductRow& product) const
{
    // The name comes from the store's server: only a folder directly inside the library.
    return ZTSafePath::childOf (libraryFolder, product.installationDirectory);
}

bool ZTLibraryRemoval::isSharedWithAnotherProduct (const juce::File& productFolder, int productNumber)
{
    auto inside = [&] (const juce::URL& url) {
        const auto file = localFileOf (url);
        return file == productFolder || file.isAChildOf (productFolder);
    };

    for (const auto& other : database.getAllProducts())
    {
        if (other.productId == productNumber)
            continue;

        for (const auto& library : database.getSampleLibrariesByProductId (juce::String (other.productId)))
        {
            // Presets are checked as well, since one may be recorded in this folder while its
            // library's own URL points elsewhere.
            if (inside (library.fileUrl))
                return true;

            for (const auto& preset : database.getPresetsOfSampleLibrary (library.sampleLibraryId))
                if (inside (preset.fileUrl))
                    return true;
        }
    }
    return false;
}

bool ZTLibraryRemoval::deleteSampleLibrary (const juce::String& productId)
{
    // The id is checked first: an id that names no product must not delete the libraries that
    // happen to carry the same text.
    const auto number = productNumberOf (productId);
    if (number < 1)
        return false;

    for (const auto& row : database.getSampleLibrariesByProductId (productId))
    {
        // Read before deleteLibraryFiles drops the library row, because the preset ids are needed
        // afterwards. If that call fails, the presets stay and the loop goes on to the next
        // library.
        const auto presets = database.getPresetsOfSampleLibrary (row.sampleLibraryId);
        if (! deleteLibraryFiles (localFileOf (row.fileUrl), row))
            continue;
        for (const auto& preset : presets)
            database.removePreset (preset.presetId);
    }

    const auto product = database.getProductByProductId (number);
    if (product.id >= 0 && product.installationDirectory.isNotEmpty())
    {
        // Unlike the libraries, this folder is deleted outright, not moved to the trash. Symbolic
        // links in it are not followed, so what they point to stays.
        const auto folder = installationFolderOf (product);
        if (folder == juce::File())
            ZTLog::getInstance()->logWarning ("Not deleting the installation folder \"" + product.installationDirectory
                                              + "\": it is not a folder of the library folder.");
        else if (! isSharedWithAnotherProduct (folder, number) && folder.isDirectory())
            folder.deleteRecursively (false);
    }

    // Looks the row up afresh after the deletions; a product without a row gives false, even if
    // libraries were deleted above.
    const auto again = database.getProductByProductId (number);
    return again.id >= 0 && database.removeProductRow (again.id);
}

bool ZTLibraryRemoval::deleteLibraryFiles (const juce::File& folder, const ZTDatabase::SampleLibraryRow& row)
{
    // Only a row with an id above 0 can name the target; otherwise the folder argument does.
    const auto ownFile = row.sampleLibraryId > 0 ? localFileOf (row.fileUrl) : juce::File();
    const auto target = ownFile != juce::File() ? ownFile : folder;

    if (! liesInsideLibraryFolder (target))
    {
        ZTLog::getInstance()->logWarning ("Not deleting a library outside the library folder: "
                                          + target.getFullPathName());
        return false;
    }

    // Must come before the move, after which this path no longer leads to the cover.
    const auto cover = localFileOf (row.coverArtUrl);
    if (cover.existsAsFile() && cover.isAChildOf (target))
        cover.deleteFile();

    if (! ZTTrash::moveToTrash (target))
        return false;

    return database.removeSampleLibrary (row.sampleLibraryId);
}

bool ZTLibraryRemoval::isLibraryFolder (const juce::File& folder)
{
    // Only the folder's own level is searched, so a preset in a subfolder does not make its parent
    // a library.
    return folder.isDirectory()
           && (folder.getChildFile ("ZTLibraryInfo.xml").existsAsFile()
               || ! folder.findChildFiles (juce::File::findFiles, false, "*.ztpreset").isEmpty());
}

bool ZTLibraryRemoval::removeLibraryFolder (const juce::File& folder)
{
    if (! liesInsideLibraryFolder (folder))
    {
        ZTLog::getInstance()->logWarning ("Not deleting a library outside the library folder: "
                                          + folder.getFullPathName());
        return false;
    }

    if (! ZTTrash::moveToTrash (folder))
        return false;

    // The rows are found by path text, which still works although the folder has gone from there.
    return database.removeSampleLibrariesUnderFolder (folder.getFullPathName());
}
