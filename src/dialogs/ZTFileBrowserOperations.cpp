/*
 * Carries out the browser's renames, moves, new folders, deletions and changes between library and
 * folder, keeping the disk, the database rows and the search index in step. Each operation checks
 * its input first, then changes the disk and the rows, and answers with an Outcome whose message
 * may be empty. Renames and moves meet in moveWithRows, which undoes its earlier steps when a
 * later one fails. The disk move and the row changes made here go through the replaceable Steps
 * object; deletions are handed to the file manager.
 */
#include "dialogs/ZTFileBrowserOperations.h"

#include "files/ZTFileManager.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTSafePath.h"
#include "model/ZTLibraryInfoFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>

const char* const ZTFileBrowserOperations::outsideMessage =
    "This item lies outside the sample library folder.";
const char* const ZTFileBrowserOperations::intoItselfMessage = "A folder can't be moved into itself.";
const char* const ZTFileBrowserOperations::loadedLibraryMessage =
    "You can't delete the currently loaded library.";

namespace
{
ZTLog::Ptr logger ()
{
    return ZTLog::getInstance ();
}

juce::String extensionOf (const juce::File& file)
{
    // Only a dot inside the file name starts an extension.
    return file.getFileExtension ();
}
} // namespace

//==============================================================================
bool ZTFileBrowserOperations::Steps::moveEntry (const juce::File& from, const juce::File& to)
{
    // getFullPathName returns a reference to the File's own string, so both pointers stay valid as
    // long as from and to do.
    const auto source = from.getFullPathName ().toRawUTF8 ();
    const auto target = to.getFullPathName ().toRawUTF8 ();

    // renameat2 with RENAME_NOREPLACE claims the name atomically: nothing that appeared at the
    // target since it was chosen is ever replaced (juce's moveFileTo deletes it first).
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS can mean that the file system or the kernel lacks the flag. Another error
    // is final, such as EEXIST for a taken name or EXDEV for a target on another file system.
    if (errno != EINVAL && errno != ENOSYS)
        return false;

    // File systems without the flag: the check and the rename are two steps there.
    return !to.exists () && ::rename (source, target) == 0;
}

bool ZTFileBrowserOperations::Steps::relocateRows (const juce::String& oldPath, const juce::String& newPath)
{
    return database.relocateSampleLibraries (oldPath, newPath);
}

bool ZTFileBrowserOperations::Steps::renameLibraryRow (int libraryId, const juce::String& name)
{
    return database.setSampleLibraryName (libraryId, name);
}

bool ZTFileBrowserOperations::Steps::removeLibraryRow (int libraryId)
{
    return database.removeSampleLibrary (libraryId);
}

// Answers a negative number on failure, which is what markFolderAsLibrary tests for. The call gets
// local copies, so a change it made to them would not reach the caller.
int ZTFileBrowserOperations::Steps::registerLibrary (const juce::File& folder, const juce::String& name,
                                                     const juce::String& productId)
{
    auto registeredName = name;
    auto registeredProduct = productId;
    return database.addOrUpdateSampleLibrary (folder, registeredName, registeredProduct, {});
}

//==============================================================================
ZTFileBrowserOperations::ZTFileBrowserOperations (ZTDatabase& db, ZTFileManager& files,
                                                  const juce::File& folder)
    : database (db), fileManager (files), libraryFolder (folder), steps (std::make_unique<Steps> (db))
{
}

ZTFileBrowserOperations::~ZTFileBrowserOperations () = default;

void ZTFileBrowserOperations::setSteps (std::unique_ptr<Steps> newSteps)
{
    // A null pointer brings the standard steps back, so the operations can use steps without a
    // null check.
    steps = newSteps != nullptr ? std::move (newSteps) : std::make_unique<Steps> (database);
}

// Answers the text to show the user, or an empty string when the name can be used. It looks at the
// name alone, not at whether the name is taken.
juce::String ZTFileBrowserOperations::checkNewName (const juce::String& name)
{
    if (name.isEmpty ())
        return "Please enter a name.";
    if (name == "." || name == "..")
        return "\".\" and \"..\" can't be used as names.";
    // juce reads a path that begins with "~" as starting at the home folder, which would lead out
    // of the parent folder.
    if (name.startsWithChar ('~'))
        return "A name can't begin with \"~\".";
    if (name.containsAnyOf ("/\\"))
        return "A name can't contain \"/\" or \"\\\".";
    for (auto character : name)
        if (character < 0x20 || character == 0x7f)
            return "A name can't contain control characters.";
    // The limit counts UTF-8 bytes, not characters: a name made of "é" takes two bytes for each
    // letter and reaches it at half as many letters.
    if (name.getNumBytesAsUTF8 () > (size_t)maximumNameBytes)
        return "This name is too long: at most " + juce::String (maximumNameBytes) + " bytes.";
    return {};
}

// Resolves links and ".." so that the containment checks compare where things really lie. An empty
// File, or a path that doesn't exist, gives an empty File, which the checks treat as outside.
juce::File ZTFileBrowserOperations::realPathOf (const juce::File& file)
{
    char resolved[PATH_MAX];
    if (file == juce::File () || ::realpath (file.getFullPathName ().toRawUTF8 (), resolved) == nullptr)
        return {};
    return juce::File (juce::CharPointer_UTF8 (resolved));
}

// For folders that receive something: the library folder itself is accepted here, unlike in
// isInsideLibraryFolder.
bool ZTFileBrowserOperations::isLibraryFolderOrInside (const juce::File& folder) const
{
    const auto root = realPathOf (libraryFolder);
    const auto real = realPathOf (folder);
    return root != juce::File () && real != juce::File () && real.isDirectory () &&
           (real == root || real.isAChildOf (root));
}

// For entries to be changed: both the entry's real place and its parent must be inside. A link in
// the library that points outside fails the first test; a link outside that points into the
// library passes it but fails the parent test. The library folder itself is refused.
bool ZTFileBrowserOperations::isInsideLibraryFolder (const juce::File& entry) const
{
    const auto root = realPathOf (libraryFolder);
    const auto real = realPathOf (entry);
    return root != juce::File () && real != juce::File () && real.isAChildOf (root) &&
           isLibraryFolderOrInside (entry.getParentDirectory ());
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::refuse (const juce::String& message) const
{
    return {false, {}, message};
}

//==============================================================================
bool ZTFileBrowserOperations::moveWithRows (const juce::File& from, const juce::File& to, int libraryId,
                                            bool renameLibrary)
{
    // The disk goes first: when this fails no row has changed, and there is nothing to undo.
    if (!steps->moveEntry (from, to))
        return false;

    const auto oldPath = from.getFullPathName (), newPath = to.getFullPathName ();
    if (!steps->relocateRows (oldPath, newPath))
    {
        logger ()->logError ("Unable to tell the internal sample database that " + oldPath +
                             " has moved to " + newPath);
        // Rows moved before the failure go back with the entry.
        steps->relocateRows (newPath, oldPath);
        if (!steps->moveEntry (to, from))
            logger ()->logError ("Unable to move " + newPath + " back to " + oldPath);
        return false;
    }

    // An id of 0 or -1 stands for no row to rename. The row takes the file name without its
    // extension, so "Grand.ztbundle" gives "Grand".
    if (renameLibrary && libraryId > 0 &&
        !steps->renameLibraryRow (libraryId, to.getFileNameWithoutExtension ()))
    {
        logger ()->logError ("Unable to tell the internal sample database that sample library ID " +
                             juce::String (libraryId) + " has been renamed to " +
                             to.getFileNameWithoutExtension ());
        // The rows have all been relocated by now, so the same call with the paths swapped takes
        // them back before the entry follows.
        steps->relocateRows (newPath, oldPath);
        if (!steps->moveEntry (to, from))
            logger ()->logError ("Unable to move " + newPath + " back to " + oldPath);
        return false;
    }

    // The loaded preset or library may be the entry, or lie inside it.
    fileManager.followMovedItem (from, to);
    // The kind is judged at the new path, because the entry no longer lies at the old one.
    updateSearchIndexAfterMove (from, to,
                                isSampleLibraryPath (to) ? ZTDatabase::libraryKind : ZTDatabase::folderKind);
    return true;
}

void ZTFileBrowserOperations::updateSearchIndexAfterMove (const juce::File& from, const juce::File& to,
                                                          int kind)
{
    // The entries follow the rows on the database's worker: the window neither walks the moved
    // folder again nor waits for a rescan that holds the index.
    database.relocateSearchIndexInBackground (from.getFullPathName (), to.getFullPathName (),
                                              to.getFileNameWithoutExtension (), kind);
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::renameEntry (const juce::File& entry,
                                                                       const juce::File& destination,
                                                                       int libraryId, bool renameLibrary)
{
    if (!isInsideLibraryFolder (entry))
        return refuse (outsideMessage);
    // An unchanged name counts as done. Without this the move would find its own entry in the way
    // and fail.
    if (destination == entry)
        return {true, entry, {}};
    if (!moveWithRows (entry, destination, libraryId, renameLibrary))
        return refuse ({});
    return {true, destination, {}};
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::renameFolder (const juce::File& folder,
                                                                        const juce::String& newName)
{
    const auto problem = checkNewName (newName);
    if (problem.isNotEmpty ())
        return refuse (problem);
    // With id 0 and no library rename, rows are relocated by path but none gets a new name.
    return renameEntry (folder, ZTSafePath::childOf (folder.getParentDirectory (), newName), 0, false);
}

ZTFileBrowserOperations::Outcome
ZTFileBrowserOperations::renameLibrary (const juce::File& library, const ZTDatabase::SampleLibraryRow& row,
                                        const juce::String& newName)
{
    const auto problem = checkNewName (newName);
    if (problem.isNotEmpty ())
        return refuse (problem);
    // The user types the name without the extension: "Grand" for "Piano.ztbundle" becomes
    // "Grand.ztbundle".
    const auto destinationName = newName + extensionOf (library);
    // A second length check is needed because the extension adds bytes, nine for ".ztbundle": a
    // name exactly at the limit passes the first check and fails here.
    if (destinationName.getNumBytesAsUTF8 () > (size_t)maximumNameBytes)
        return refuse (checkNewName (destinationName));

    auto outcome = renameEntry (library, ZTSafePath::childOf (library.getParentDirectory (), destinationName),
                                row.sampleLibraryId, true);
    if (!outcome.done)
        return outcome;

    // The info file carries the name too; a store product's cover and version stay its own.
    juce::String productId;
    juce::URL coverArt;
    ZTVersionNumber version{1, 0, 0};
    // An id of -1 means there is no row; the info file then gets no product, no cover and version
    // 1.0.0.
    if (row.sampleLibraryId != -1)
    {
        productId = row.productId;
        coverArt = row.coverArtUrl;
    }
    if (productId.isNotEmpty ())
    {
        const auto product = database.getProductByProductId (productId.getIntValue ());
        // A product found in the database takes precedence over the row's cover and the default
        // version; otherwise both stay as set above.
        if (product.id != -1)
        {
            coverArt = product.coverArtUrl;
            version = product.downloadedVersion;
        }
    }
    // Written at outcome.entry, since the library has left its old path by now.
    writeLibraryInfoFile (outcome.entry, newName, productId, coverArt, version);
    return outcome;
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::moveInto (const juce::File& entry, int libraryId,
                                                                    const juce::File& targetFolder)
{
    if (!isInsideLibraryFolder (entry) || !isLibraryFolderOrInside (targetFolder))
        return refuse (outsideMessage);

    // Real paths are compared so that a link can't disguise a folder's own subfolder: moving
    // /lib/a into /lib/a/b is refused even when b is reached through a link.
    const auto realEntry = realPathOf (entry), realTarget = realPathOf (targetFolder);
    if (realTarget == realEntry || realTarget.isAChildOf (realEntry))
        return refuse (intoItselfMessage);
    // An entry dropped where it already lies is left alone. Otherwise its own name would count as
    // taken below, and it would be renamed.
    if (realEntry.getParentDirectory () == realTarget)
        return {true, entry, {}};

    // A taken name gets a number without brackets: "Piano.ztbundle" becomes "Piano2.ztbundle". For
    // a library with a row, moveWithRows then records "Piano2" as its name.
    const auto destination = targetFolder.getNonexistentChildFile (entry.getFileNameWithoutExtension (),
                                                                   extensionOf (entry), false);
    if (!moveWithRows (entry, destination, libraryId, libraryId > 0))
        return refuse ({});
    return {true, destination, {}};
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::createFolder (const juce::File& parent,
                                                                        const juce::String& name)
{
    const auto problem = checkNewName (name);
    if (problem.isNotEmpty ())
        return refuse (problem);
    if (!isLibraryFolderOrInside (parent))
        return refuse (outsideMessage);

    const auto folder = ZTSafePath::childOf (parent, name);
    // An existing folder of that name counts as success. A file of that name doesn't, and makes
    // createDirectory fail.
    if (folder.isDirectory ())
        return {true, folder, {}};
    if (!folder.createDirectory ())
        return refuse ("Unable to create the folder \"" + name + "\".");
    return {true, folder, {}};
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::deleteFolder (const juce::File& folder)
{
    // The library folder itself doesn't pass this check, so it can't be deleted from here.
    if (!isInsideLibraryFolder (folder))
        return refuse (outsideMessage);
    // The file manager's removal moves the folder to the trash first and drops the rows only
    // when that worked: a folder that stays keeps its rows.
    if (!fileManager.removeLibraryFolder (folder))
        return refuse ({});
    return {true, folder, {}};
}

bool ZTFileBrowserOperations::isLoadedLibrary (const juce::File& library,
                                               const ZTDatabase::SampleLibraryRow& row) const
{
    const auto libraryUrl = juce::URL (library);
    for (const auto& url : {fileManager.getCurrentUrl (), fileManager.getCanonicalUrl ()})
    {
        // Without this, an empty URL would equal the empty fileUrl of a row that has none, and a
        // library would count as loaded while nothing is.
        if (url.isEmpty ())
            continue;
        if (url == row.fileUrl || url == libraryUrl)
            return true;
        // A preset of the library streams its samples from it.
        if (url.isLocalFile () && url.getLocalFile ().isAChildOf (library))
            return true;
    }
    return false;
}

ZTFileBrowserOperations::Outcome
ZTFileBrowserOperations::deleteLibrary (const juce::File& library, const ZTDatabase::SampleLibraryRow& row)
{
    if (isLoadedLibrary (library, row))
        return refuse (loadedLibraryMessage);

    // The removal deletes the row's own location when it names one: that one must be inside too.
    const auto recorded =
        row.sampleLibraryId > 0 && row.fileUrl.isLocalFile () ? row.fileUrl.getLocalFile () : library;
    // A recorded location that no longer exists has no real path and would fail the inside check,
    // so it is let through; otherwise a library with an outdated row could not be deleted.
    if (!isInsideLibraryFolder (library) || (recorded.exists () && !isInsideLibraryFolder (recorded)))
        return refuse (outsideMessage);
    if (!fileManager.deleteLibraryFiles (library, row))
        return refuse ({});
    return {true, library, {}};
}

// Answers nothing when the change may go on, else the refusal to return. A path that isn't a
// folder is refused without a message.
std::optional<ZTFileBrowserOperations::Outcome>
ZTFileBrowserOperations::checkFolderInside (const juce::File& folder) const
{
    if (!folder.isDirectory ())
        return refuse ({});
    if (!isInsideLibraryFolder (folder))
        return refuse (outsideMessage);
    return std::nullopt;
}

juce::File ZTFileBrowserOperations::renameKindOf (const juce::File& folder, const juce::File& renamed,
                                                  const juce::String& who)
{
    // A library and a folder differ by the bundle extension; when the rename fails the change
    // goes on with the folder where it lies.
    if (moveWithRows (folder, renamed, 0, false))
        return renamed;
    logger ()->logError (who + " was unable to rename folder " + folder.getFullPathName () + " to " +
                         renamed.getFullPathName ());
    return folder;
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::turnLibraryIntoFolder (const juce::File& library)
{
    if (const auto refusal = checkFolderInside (library); refusal.has_value ())
        return *refusal;

    // Looked up before the rename, which relocates the row away from this URL.
    const auto row = database.getSampleLibraryByFileUrl (juce::URL (library));
    const auto folder = library.hasFileExtension (bundleExtension)
                            ? renameKindOf (library, library.withFileExtension ({}), "ZTFileBrowser")
                            : library;

    const auto infoFile = folder.getChildFile (infoFileName);
    juce::MemoryBlock savedInfo;
    // hadInfo is true only once the contents are in memory, so the file isn't deleted unless it
    // can be written again.
    const bool hadInfo = infoFile.existsAsFile () && infoFile.loadFileAsData (savedInfo);
    if (hadInfo && !infoFile.deleteFile ())
        logger ()->logError ("File browser was unable to delete the file " + infoFile.getFullPathName ());

    if (row.sampleLibraryId != -1 && !steps->removeLibraryRow (row.sampleLibraryId))
    {
        // The row says library: the disk goes back to saying so too.
        if (hadInfo && !infoFile.existsAsFile ())
            infoFile.replaceWithData (savedInfo.getData (), savedInfo.getSize ());
        if (folder != library)
            moveWithRows (folder, library, 0, false);
        return refuse ({});
    }

    // Queued after the row is gone, so a change that was taken back above starts no indexing as a
    // folder.
    database.reindexPathInBackground (folder.getFullPathName (), folder.getFileNameWithoutExtension (),
                                      ZTDatabase::folderKind);
    return {true, folder, {}};
}

ZTFileBrowserOperations::Outcome ZTFileBrowserOperations::markFolderAsLibrary (const juce::File& folder)
{
    if (const auto refusal = checkFolderInside (folder); refusal.has_value ())
        return *refusal;

    // The row recorded for the folder where it lies now, before its rename moves it.
    const auto known = database.getSampleLibraryByFileUrl (juce::URL (folder));
    // The extension is added to the whole name, not put in place of a part after a dot: "Strings
    // v1.2" becomes "Strings v1.2.ztbundle", where replacing would lose the ".2".
    const auto library =
        folder.hasFileExtension (bundleExtension)
            ? folder
            : renameKindOf (folder, folder.getSiblingFile (folder.getFileName () + bundleExtension),
                            "File browser");

    auto name = library.getFileNameWithoutExtension ();
    juce::String productId;
    if (known.sampleLibraryId != -1)
    {
        // A recorded name wins over the folder's name, so a library that already has a row keeps
        // the name it was given.
        if (known.name.isNotEmpty ())
            name = known.name;
        if (known.productId.isNotEmpty ())
            productId = known.productId;
    }

    const auto infoFile = library.getChildFile (infoFileName);
    // An info file that is already there is kept as it is, and the undo below deletes one only
    // when none existed before. A failed write is logged and the change goes on.
    const bool wroteInfo = !infoFile.existsAsFile ();
    if (wroteInfo && !writeLibraryInfoFile (library, name, productId, {}, {1, 0, 0}))
        logger ()->logError ("File browser was unable to create a ZTLibraryInfo.xml file for " +
                             library.getFullPathName ());

    // A known row has already followed the folder through renameKindOf, so just a folder without
    // one is registered.
    if (known.sampleLibraryId == -1 && steps->registerLibrary (library, name, productId) < 0)
    {
        // The file is deleted before the folder gets its old name back, while infoFile's path
        // still leads to it.
        if (wroteInfo)
            infoFile.deleteFile ();
        if (library != folder)
            moveWithRows (library, folder, 0, false);
        return refuse ({});
    }

    database.reindexPathInBackground (library.getFullPathName (), name, ZTDatabase::libraryKind);
    return {true, library, {}};
}
