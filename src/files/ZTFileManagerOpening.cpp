// The file manager, opening: preset files, SFZ and EXS imports, and files opened by their type.

#include "ZTFileManager.h"

#include "database/ZTDatabase.h"
#include "engine/TuningError.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "files/ZTFileType.h"
#include "files/ZTExsData.h"
#include "foundation/ZTFolderCopy.h"
#include "files/ZTImportConverter.h"
#include "files/ZTLibraryPathTranslator.h"
#include "files/ZTLibraryInstaller.h"
#include "files/ZTLibraryLocation.h"
#include "files/ZTLibraryRemoval.h"
#include "foundation/ZTTextParsing.h"
#include "files/ZTPresetNeighbours.h"
#include "files/ZTSystemFileBrowser.h"
#include "files/ZTTempFolderCleanup.h"
#include "files/ZTSampleLoad.h"
#include "files/ZTSfzParser.h"
#include "foundation/ZTVersionNumber.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTLog.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include "files/ZTFileManagerShared.h"

namespace
{
// Space, tab, line feed and carriage return count as blank. The emptiness test in whyUnreadable
// relies on this set, and isBinaryByte exempts the same four, so a change here shifts both
// verdicts.
bool isBlank (juce::uint8 byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

/** Control characters that no text instrument holds: the file is something else renamed. */
bool isBinaryByte (juce::uint8 byte)
{
    // Form feed is let through besides the blanks. Bytes from 0x20 up pass, including 0x80 and
    // above, so accented or UTF-8 text is not taken for binary. A zero byte is, which also catches
    // ASCII text stored as UTF-16.
    return byte < 0x20 && ! isBlank (byte) && byte != '\f';
}

/** Up to 64 kB from the file's start, or nothing when it cannot be opened. */
std::optional<juce::MemoryBlock> readHead (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return std::nullopt;
    juce::MemoryBlock head;
    // 1 << 16 is 65536 bytes. The callers judge a file by this head alone, so a large sample map
    // is not read whole just to be checked. A read that stops early gives a shorter block, not
    // nullopt.
    stream.readIntoMemoryBlock (head, 1 << 16);
    return head;
}

/** Why an instrument file cannot be read at all (missing, not a plain file, unreadable or
    empty); empty when it can. Only plain files are opened: a pipe or a device would block. */
juce::String whyUnreadable (const juce::File& file, const juce::String& format)
{
    const auto named = "The " + format + " file \"" + file.getFullPathName() + "\"";
    std::error_code error;
    const std::filesystem::path path (file.getFullPathName().toStdString());
    // The error_code overload of exists does not throw when the file system reports an error; it
    // returns false, so a path that cannot be examined ends in this same message.
    if (file.getFullPathName().isEmpty() || ! std::filesystem::exists (path, error))
        return named + " does not exist.";
    // This test has to stay ahead of readHead, which opens the file.
    if (! ZTSafePath::isRegularFile (file))
        return named + " is not a file that can be read.";

    const auto head = readHead (file);
    if (! head.has_value())
        return named + " could not be read.";
    const auto* bytes = static_cast<const juce::uint8*> (head->getData());
    // all_of is true for an empty range, so a file of zero bytes and a file whose head is just
    // spaces and line breaks get the same answer.
    if (std::all_of (bytes, bytes + head->getSize(), isBlank))
        return named + " is empty.";
    return {};
}

/** Why a readable text instrument gave the import nothing: binary content, else `otherwise`. */
juce::String whyNothingInText (const juce::File& file, const juce::String& format, const juce::String& otherwise)
{
    const auto named = "The " + format + " file \"" + file.getFullPathName() + "\"";
    // importSfzFile asks this after the parser found no region, so a stray control byte in a file
    // that does yield regions refuses nothing. If the head cannot be read this time, the caller's
    // own explanation is used.
    if (const auto head = readHead (file))
    {
        const auto* bytes = static_cast<const juce::uint8*> (head->getData());
        if (std::any_of (bytes, bytes + head->getSize(), isBinaryByte))
            return named + " is not a text file.";
    }
    return named + " " + otherwise;
}

// Walks the groups directly below the root and is satisfied by the first that has a child. Groups
// without children do not count, and a root without groups gives false.
bool holdsRegion (const juce::ValueTree& sfzRoot)
{
    return std::any_of (sfzRoot.begin(), sfzRoot.end(), [] (const juce::ValueTree& group) { return group.getNumChildren() > 0; });
}

bool holdsSample (const juce::ValueTree& preset)
{
    // A preset without a groups child yields an invalid tree here, which has nothing to iterate,
    // so the answer is false and no separate check is needed.
    return holdsRegion (preset.getChildWithName (ZTIdentifiers::groups));
}
} // namespace

//==============================================================================
// Loading preset files

juce::String ZTFileManager::presetNameFromUrl (const juce::URL& url)
{
    // Cuts at the first dot, after decoding escapes: "Warm%20Pad.v2.ztpreset" becomes "Warm Pad".
    // recordPresetRow cuts at the last dot instead, so the name shown and the name stored can
    // differ for such a file.
    return juce::URL::removeEscapeChars (url.getFileName()).upToFirstOccurrenceOf (".", false, false);
}

// An empty string stands for every failure: missing file, failed read, no connection, or a stream
// that gave no text. The caller therefore needs one test, and an empty file fails the same way.
juce::String ZTFileManager::readPresetText (const juce::URL& url, bool preserveState)
{
    if (preserveState)
    {
        // With preserveState the address is not read at all: the text is the instrument's present
        // state. It must be taken before unloadPreset runs, or there would be no state left to
        // carry over.
        auto state = createStateXml (true);
        return ZTHostStateDocument::toWrappedText (*state);
    }

    // A preset file is outside input: its bytes become text that is well-formed whatever they are.
    juce::MemoryBlock bytes;
    if (url.isLocalFile())
    {
        const auto file = url.getLocalFile();
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
            return {};
        return textFromOutsideBytes (bytes.getData(), bytes.getSize());
    }

    // The callers run on the message thread, so this wait holds up the interface. Parameters stay
    // in the address, and at most five redirects are followed.
    auto stream = url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                             .withConnectionTimeoutMs (presetAddressTimeoutMs)
                                             .withNumRedirectsToFollow (5));
    if (stream == nullptr)
        return {};
    // The reading gets its own size and time limits, since a server can connect quickly and then
    // send slowly or without end. A missing result becomes the empty string that the caller treats
    // as a failure.
    const auto text = textFromOutsideStream (*stream, maxPresetAddressBytes, presetAddressTimeoutMs);
    return text.value_or (juce::String());
}

// An empty message means that the details were already reported elsewhere; then just the failure
// code is set and the end announced. Callers pass {} after reportRejectedDocument and after a
// failed loadStateFromXML.
void ZTFileManager::failPresetFile (const juce::String& message)
{
    if (message.isNotEmpty())
        loadingStatus.push ({ message, true });
    loadingStatus.setCode (ZTSampleLoadingStatus::presetFileFailed);
    notifyLoadingEnds();
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ZTFileManager::notifyLoadingBegins (const juce::String& name)
{
    listeners.call ([&name] (Listener& l) { l.sampleLibraryLoadingBegins (name); });
}

// Listeners may receive this without a preceding begin: a preset that is unreadable or rejected
// fails before announceLoadingBegins has been called.
void ZTFileManager::notifyLoadingEnds()
{
    listeners.call ([] (Listener& l) { l.sampleLibraryLoadingEnds(); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ZTFileManager::announceLoadingBegins()
{
    // The loading notice names the item that is being replaced, as the user last saw it.
    const auto shownName = juce::URL::removeEscapeChars (currentUrl.getFileName());
    delegate->loadingStarted (shownName);
    notifyLoadingBegins (shownName);
}

ZTFileManager::LoadResult ZTFileManager::refuseImport (const juce::URL& url, const juce::String& reason)
{
    // Nothing of the loaded preset is touched; the loading dialog opens on this one line so the
    // user learns why the drop or the import did nothing.
    const auto message = reason + " Nothing was imported; the loaded preset is kept.";
    logger()->logError (message);
    // Clearing comes before failPresetFile pushes its message, so the dialog shows this refusal
    // and not lines left from an earlier load. The begin announced next is paired with the end
    // that failPresetFile sends.
    loadingStatus.clearMessages();
    announceLoadingBegins();
    failPresetFile (message);
    LoadResult result;
    result.url = url;
    return result;
}

// This is the point of no return: once unloadPreset has run, a failure leaves no preset loaded.
// Callers must hand over a document they have checked or built themselves. It goes to the loader
// by reference, and no caller here uses it afterwards. On success this function sends no end
// notice; the failure path does.
bool ZTFileManager::unloadAndLoad (std::unique_ptr<juce::XmlElement>& document, const juce::URL& url,
                                   const juce::URL& canonical, const juce::Array<juce::URL>& libraryPresets,
                                   const juce::String& presetName, const juce::File& folder, int loadContext)
{
    logger()->logError ("Unloading the old preset");
    unloadPreset (true, true);
    announceLoadingBegins();

    if (loadStateFromXML (document, url, canonical, libraryPresets, presetName, folder.getFullPathName(), loadContext))
        return true;

    // The loader has reported the document; the instrument is empty now.
    loadingStatus.setLoadInProgress (false);
    failPresetFile ({});
    return false;
}

// The url is what gets read, and its folder is passed on as the preset's folder; canonical is the
// identity the loader is given. They differ when a library opens its single preset: url is then
// the preset file and canonical the library.
ZTFileManager::LoadResult ZTFileManager::loadPresetFromUrl (const juce::URL& url, const juce::URL& canonical,
                                                            const juce::Array<juce::URL>& libraryPresets,
                                                            bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    logger()->logError ("Loading preset from URL:" + url.toString (true));
    logger()->logError ("The canonical URL for this preset is:" + canonical.toString (true));

    LoadResult result;
    result.url = url;
    const auto presetName = presetNameFromUrl (url);
    // For a remote address this is an empty File, so the folder given to the loader is an empty
    // path and recordTemporaryPreset returns at once.
    const auto localFile = url.isLocalFile() ? url.getLocalFile() : juce::File();

    // Read and check the new document before the current preset goes: a bad file changes
    // nothing but the loading status.
    const auto text = readPresetText (url, preserveState);
    if (text.isEmpty())
    {
        failPresetFile ("Unable to open the Zentaro preset file: " + localFile.getFullPathName());
        return result;
    }

    auto document = parseOutsideXml (text);
    if (! isPresetDocument (document.get()))
    {
        reportRejectedDocument (url);
        failPresetFile ({});
        return result;
    }

    if (! unloadAndLoad (document, url, canonical, libraryPresets, presetName, localFile.getParentDirectory(), loadContext))
        return result;

    result.success = true;
    // Marks the result itself, not just the database: registerOpenedItem later reads isTemporary
    // to choose which address to record.
    recordTemporaryPreset (localFile, result);
    recordPresetRow (url);
    return result;
}

// Finds the item directly below the temporary folder that contains the preset, so the whole
// unpacked folder is recorded rather than one file in it. For temp/a/b/c.ztpreset the climb goes
// from the file to b, then to a, whose parent is temp, and temp/a is stored. A preset lying
// directly in the temporary folder is stored itself.
void ZTFileManager::recordTemporaryPreset (const juce::File& presetFile, LoadResult& result)
{
    const auto temporaryFolder = getTemporaryFilesFolder();
    if (presetFile == juce::File() || temporaryFolder == juce::File() || ! presetFile.isAChildOf (temporaryFolder))
        return;

    result.isTemporary = true;
    auto item = presetFile;
    // Ten steps allow for ten folders between the temporary folder and the preset. Beyond that the
    // loop stops short, the test below fails and no row is written, though the result is still
    // marked temporary.
    for (int step = 0; step < 10 && item.getParentDirectory() != temporaryFolder; ++step)
        item = item.getParentDirectory();

    if (item.getParentDirectory() == temporaryFolder)
        if (auto* database = host.getDatabaseIfAvailable())
            database->addOrUpdateTempDirectory (item.getFullPathName());
}

void ZTFileManager::recordPresetRow (const juce::URL& url)
{
    if (auto* database = host.getDatabaseIfAvailable())
    {
        // A negative currentLibraryId means that the preset belongs to no known library; the
        // product id then stays empty and no library row is looked up.
        const auto productId = currentLibraryId >= 0 ? database->getSampleLibraryById (currentLibraryId).productId
                                                     : juce::String();
        const auto fileName = url.isLocalFile() ? url.getLocalFile().getFileNameWithoutExtension()
                                                : juce::URL::removeEscapeChars (url.getFileName()).upToLastOccurrenceOf (".", false, false);
        // The row is added or updated first because its id is needed to read the stored favourite.
        // Reopening a preset thus shows the mark the database holds.
        currentPresetId = database->addOrUpdatePreset (fileName, url, currentLibraryId, productId, libraryBookmark);
        showCurrentPresetFavorite (database->getPresetById (currentPresetId).isFavorite);
    }
    // These two steps stand outside the database block, so verification is requested and the
    // instance values are published even when there is no database.
    loadingStatus.setVerificationPending (true);
    hostState.publishInstanceValues();
}

// The shared last step of the SFZ and EXS imports. The document is tested before unloadAndLoad, so
// a conversion that is not a valid preset leaves the loaded one in place. Unlike
// loadPresetFromUrl, it writes no preset row and does not mark the result temporary.
ZTFileManager::LoadResult ZTFileManager::loadGeneratedPreset (std::unique_ptr<juce::XmlElement> preset,
                                                              const juce::String& sourceFileName,
                                                              const juce::URL& url, const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;
    if (! isPresetDocument (preset.get()))
    {
        reportRejectedDocument (url);
        failPresetFile ({});
        return result;
    }

    const auto presetName = sourceFileName.upToFirstOccurrenceOf (".", false, false);
    result.success = unloadAndLoad (preset, url, url, {}, presetName, folder, ZTSampleLoadingStatus::contextUserAction);
    return result;
}

ZTFileManager::LoadResult ZTFileManager::importSfzFile (const juce::URL& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto sfzFile = url.getLocalFile();
    if (const auto reason = whyUnreadable (sfzFile, "SFZ"); reason.isNotEmpty())
        return refuseImport (url, reason);

    ZTSfzParser parser (std::cerr);
    parser.parseFile (sfzFile);
    // The verdict rests on what was parsed, not on a return value: one region anywhere is enough
    // to go on, and without any the import is refused while the old preset is still loaded.
    if (! holdsRegion (parser.getRoot()))
        return refuseImport (url, whyNothingInText (sfzFile, "SFZ", "holds no <region>, so there is no sound to import."));

    ZTImportConverter converter;
    converter.convertSfz (parser.getRoot());
    // Assigned on every import that gets this far, even when empty, so it replaces the text of an
    // earlier import. It is set before the load starts; a refused import returns earlier and
    // leaves it alone.
    pendingImportLeftOut = parser.getLeftOut().describe();
    if (pendingImportLeftOut.isNotEmpty())
        logger()->logWarning (sfzFile.getFileName() + ": " + pendingImportLeftOut);
    // Sample paths stay as the instrument writes them; the loading road resolves them from its folder.
    return loadGeneratedPreset (converter.getRoot().createXml(), sfzFile.getFileName(), url, sfzFile.getParentDirectory());
}

ZTFileManager::LoadResult ZTFileManager::importExsFile (const juce::URL& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto exsFile = url.getLocalFile();
    if (const auto reason = whyUnreadable (exsFile, "EXS"); reason.isNotEmpty())
        return refuseImport (url, reason);

    ZTExsData data;
    juce::String readError;
    // What was read before a damaged chunk still imports; the reason goes with the report.
    const auto readWhole = readExsFile (data, exsFile, &readError);
    if (! readWhole)
        std::cerr << ("ERROR: " + readError).toStdString() << "\n";

    ZTImportConverter converter;
    converter.convertExs (data);
    // The test looks at the converted tree, not at the data read, because a damaged file may still
    // have given usable zones. When nothing came through, the message depends on readWhole: either
    // the file holds no zone with a sample, or the read error is the reason.
    if (! holdsSample (converter.getRoot()))
        return refuseImport (url, "The EXS file \"" + exsFile.getFullPathName() + "\" "
                                      + (readWhole ? juce::String ("holds no zone with a sample, so there is no sound to import.")
                                                   : "could not be imported: " + readError));
    // Two sources are merged here: what the reader skipped and what the converter could not carry
    // over. The report then runs in a fixed order: notes, the damage if any, and the left-out
    // items.
    auto leftOut = data.leftOut;
    leftOut.addAll (converter.getLeftOut());
    juce::StringArray report (data.notes);
    if (! readWhole)
        report.add ("The rest of the file was not read: " + readError);
    report.add (leftOut.describe());
    // Without this an empty part would leave stray spaces in the joined text, and the isNotEmpty
    // test below would log a warning with nothing to say.
    report.removeEmptyStrings();
    pendingImportLeftOut = report.joinIntoString (" ");
    if (pendingImportLeftOut.isNotEmpty())
        logger()->logWarning (exsFile.getFileName() + ": " + pendingImportLeftOut);
    const auto exsFolder = exsFile.getParentDirectory();
    // The samples must be located before the crossfades are finished, and that step is skipped
    // when locateSamples returns false.
    if (converter.locateSamples (exsFolder, exsFile.getFileNameWithoutExtension()))
        converter.finishLoopCrossfades();
    // This follows the locating because it rewrites the paths the search worked on. They are made
    // relative to exsFolder, the same folder given to loadGeneratedPreset below, so both must stay
    // the same.
    converter.makeSamplePathsRelative (exsFolder);
    return loadGeneratedPreset (converter.getRoot().createXml(), exsFile.getFileName(), url, exsFolder);
}

// Builds an empty preset under a free file name and loads it through unloadAndLoad. No file is
// written here; the name just serves as the new preset's address. The current preset's name has to
// be read before the unload.
void ZTFileManager::createNewPreset()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto storedFolder = getPresetFolder();
    // A stored folder that no longer exists, or was never set, gives way to the library folder.
    const auto folder = storedFolder.isDirectory() ? storedFolder : getLibraryFolderFile();

    // The name comes from the preset: as a file name it stays beside it, whatever it holds.
    const auto baseName = ZTSafePath::toSingleComponent (getPresetName(), "Untitled Preset");
    auto file = ZTSafePath::childOf (folder, baseName + ".ztpreset");
    // Numbering starts at 2. If "Bass.ztpreset" and "Bass (2).ztpreset" exist, the loop ends at
    // "Bass (3).ztpreset".
    for (int n = 2; file.exists(); ++n)
        file = ZTSafePath::childOf (folder, baseName + " (" + juce::String (n) + ").ztpreset");

    auto document = juce::parseXML ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zentaro></Zentaro>");
    const juce::URL url (file);
    unloadAndLoad (document, url, url, {}, "Untitled Preset", folder, ZTSampleLoadingStatus::contextUserAction);
}

//==============================================================================
// Opening files by type

bool ZTFileManager::isPresetPath (const juce::File& file)
{
    return ZTFileType::isPresetPath (file);
}

bool ZTFileManager::isSampleLibraryPath (const juce::File& file)
{
    return ZTFileType::isSampleLibraryPath (file);
}

// Settles whether the item is installed, then leaves the opening to openFileByType. The first two
// cases return at once; askFirst goes on to the question below the switch.
ZTFileManager::LoadResult ZTFileManager::openFile (const juce::URL& url, bool askToInstall, bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    switch (ZTFileType::chooseInstallStep (url, askToInstall, getLibraryFolderFile()))
    {
        case ZTFileType::InstallStep::openAndInstall:
            return openFileByType (url, true, preserveState, loadContext);
        case ZTFileType::InstallStep::openWhereItLies:
            return openFileByType (url, false, preserveState, loadContext);
        case ZTFileType::InstallStep::askFirst:
            break;
    }

    // Nothing to ask about: the item fails the same way without the question.
    const bool missing = url.isLocalFile() && ! url.getLocalFile().exists();
    if (missing || ZTFileType::of (url) == ZTFileType::Kind::unknown)
        return openFileByType (url, false, preserveState, loadContext);

    // The answer only decides whether a folder is copied into the library; the item opens
    // either way. A delegate that answers at once (no user interface) gives the real result.
    auto answered = std::make_shared<std::optional<LoadResult>>();
    delegate->askYesNo ("Would you like to install this preset\ninto your instrument library?", "Yes", "No",
                        [this, weakAlive = std::weak_ptr<bool> (alive), url, preserveState, loadContext, answered] (bool yes) {
                            // The manager can be gone by the time the user answers. The weak
                            // pointer is tested before any member is used, and a late answer is
                            // then dropped.
                            if (auto stillAlive = weakAlive.lock(); stillAlive != nullptr && *stillAlive)
                                *answered = openFileByType (url, yes, preserveState, loadContext);
                        },
                        300, 110, true);
    if (answered->has_value())
        return **answered;

    LoadResult pending;
    // Success here says only that the question is open, not that anything was loaded. The outcome
    // of the later open does not come back to this caller.
    pending.success = true;
    return pending;
}

// Registration happens once per successful open. Presets and imports finish inside the switch and
// are registered at the end; libraries report pending and are registered through
// registerWhenOpened.
ZTFileManager::LoadResult ZTFileManager::openFileByType (const juce::URL& url, bool installIntoLibrary,
                                                         bool preserveState, int loadContext)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A library's open ends once its presets are known; it is registered then.
    const auto registerWhenOpened = [this, url] (const LoadResult& opened) {
        if (opened.success)
            registerOpenedItem (opened, url);
    };

    LoadResult result;
    switch (ZTFileType::of (url))
    {
        case ZTFileType::Kind::libraryFolder:
            result = openLibraryBundle (url, url, installIntoLibrary, preserveState, loadContext, registerWhenOpened);
            break;
        case ZTFileType::Kind::libraryArchive:
            result = openLibraryArchive (url, installIntoLibrary, preserveState, loadContext, registerWhenOpened);
            break;
        case ZTFileType::Kind::preset:
            result = loadPresetFromUrl (url, url, {}, preserveState, loadContext);
            break;
        case ZTFileType::Kind::exsInstrument:
            result = importExsFile (url);
            break;
        case ZTFileType::Kind::sfzInstrument:
            result = importSfzFile (url);
            break;
        case ZTFileType::Kind::unknown:
            logger()->logWarning ("Unable to determine file type for file: " + url.getFileName());
            return result;
    }

    // A pending library has success set already, so testing success alone would register it before
    // its presets are known, and then a second time from the handler.
    if (result.success && ! result.pending)
        registerOpenedItem (result, url);
    return result;
}

// Checks or installs the folder now and leaves the rest to finishOpeningLibrary when the preset
// list is ready. The handler is not called for failures found here; the returned result alone
// carries those.
ZTFileManager::LoadResult ZTFileManager::openLibraryBundle (const juce::URL& url, const juce::URL& canonical,
                                                            bool installIntoLibrary, bool preserveState, int loadContext,
                                                            OpenedHandler onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;
    auto toOpen = url;
    auto canonicalOfLoad = canonical;

    const auto source = url.isLocalFile() ? url.getLocalFile() : juce::File();
    if (installIntoLibrary && source.getFullPathName().isNotEmpty())
    {
        const auto copy = ZTLibraryInstaller::installBundle (url, getLibraryFolderFile());
        // A failed copy ends the open: the bundle is not opened from its old place instead, so the
        // user is not left believing that it was installed.
        if (copy == juce::File())
            return result;

        // The copy is where the library is known from now on, also for the preset it loads.
        result.canonicalUrl = toOpen = canonicalOfLoad = juce::URL (copy);
    }

    // A bundle that is not there fails at once, as it did before its walk moved off this
    // thread: callers that try another location next rely on hearing it now.
    const auto folder = toOpen.isLocalFile() ? toOpen.getLocalFile() : juce::File();
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return result;

    // Both flags must be set before the lambda copies the result. The caller gets them as pending
    // even if the list were ready at once, which keeps registration to the handler alone.
    result.success = result.pending = true;
    rebuildPresetList (folder.getFullPathName(), [this, result, toOpen, canonicalOfLoad, preserveState, loadContext,
                                                  onOpened = std::move (onOpened)] {
        finishOpeningLibrary (result, toOpen, canonicalOfLoad, preserveState, loadContext, onOpened);
    });
    return result;
}

// The number of presets decides: two or more are offered through the delegate, one is loaded
// directly, none is a failure. With several, success means the choice was offered; no preset is
// loaded here.
void ZTFileManager::finishOpeningLibrary (LoadResult result, const juce::URL& folder, const juce::URL& canonical,
                                          bool preserveState, int loadContext, const OpenedHandler& onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto presets = libraryPresetList;
    result.pending = false;

    if (presets.size() >= 2)
    {
        delegate->chooseLibraryPreset (presets, canonical);
        result.success = true;
    }
    else if (presets.size() == 1)
    {
        result.success = loadPresetFromUrl (presets.getFirst(), canonical, presets, preserveState, loadContext).success;
    }
    else
    {
        logger()->logError ("The library " + folder.toString (false) + " was found to be empty!");
        result.success = false;
    }

    // Called after a failure too, so a handler has to look at success itself, as
    // registerWhenOpened does.
    if (onOpened)
        onOpened (result);
}

ZTFileManager::LoadResult ZTFileManager::openLibraryArchive (const juce::URL& url, bool installIntoLibrary,
                                                             bool preserveState, int loadContext, OpenedHandler onOpened)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    result.url = url;

    const auto unpacked = ZTLibraryInstaller::unpackArchive (url, installIntoLibrary, getLibraryFolderFile(),
                                                             host.getDatabaseIfAvailable());
    // The result names a canonical address only for an installed library. The bundle below
    // receives unpacked.canonicalUrl in either case, as the identity for its load.
    if (unpacked.installed)
        result.canonicalUrl = unpacked.canonicalUrl;
    result.isTemporary = unpacked.isTemporary;

    if (unpacked.folder == juce::File())
        return result;

    // The archive's own result (where it was installed, whether it is temporary) is what the
    // open reports once the unpacked library's presets are known.
    const auto opened = openLibraryBundle (juce::URL (unpacked.folder), unpacked.canonicalUrl, false, preserveState,
                                           loadContext, [archive = result, onOpened = std::move (onOpened)] (const LoadResult& bundle) {
                                               auto ended = archive;
                                               ended.success = bundle.success;
                                               if (onOpened)
                                                   onOpened (ended);
                                           });
    result.success = opened.success;
    result.pending = opened.pending;
    return result;
}

void ZTFileManager::registerOpenedItem (const LoadResult& result, const juce::URL& url)
{
    // An installed item is recorded under its copy in the library. A temporary one is recorded
    // under the address the user opened, so an archive unpacked to the temporary folder appears as
    // the archive, not as a folder that may be cleaned up.
    const auto registered = result.canonicalUrl.isEmpty() || result.isTemporary ? url : result.canonicalUrl;
    const auto file = registered.isLocalFile() ? registered.getLocalFile() : juce::File();
    auto* database = host.getDatabaseIfAvailable();
    juce::String productId;

    if (file != juce::File() && isPresetPath (file))
    {
        const auto name = file.getFileNameWithoutExtension();
        const auto folder = file.getParentDirectory();
        juce::String libraryName;
        // A preset opened on its own from inside a library folder makes that library known as
        // well. The id must be set before the preset is stored below, since the row refers to it.
        if (database != nullptr && currentLibraryId == -1 && isSampleLibraryPath (folder))
            currentLibraryId = database->addOrUpdateSampleLibrary (folder, libraryName, productId, {});
        // Fills the list when the preset was opened without its library, so that
        // syncLibraryPresetRows has the neighbouring presets to store.
        if (libraryPresetList.isEmpty() && isSampleLibraryPath (folder))
            readLibraryPresetList ({});
        if (database != nullptr)
            database->addOrUpdatePresetFile (file, name, libraryName, currentLibraryId, productId);
        recentFiles.add (name, registered, libraryBookmark);
    }

    if (file != juce::File() && isSampleLibraryPath (file))
    {
        auto name = file.getFileNameWithoutExtension();
        if (database != nullptr)
        {
            currentLibraryId = database->addOrUpdateSampleLibrary (file, name, productId, {});
            // A library of the library folder that the index does not hold yet (the demo library
            // the first start installed, one dropped or downloaded) is found by a search at once.
            if (file.isAChildOf (juce::File (getSampleLibraryFolder())))
                database->reindexPath (file.getFullPathName(), name, ZTDatabase::libraryKind);
        }
        recentFiles.add (name, registered, libraryBookmark);
    }

    // Runs last because it depends on currentLibraryId and libraryPresetList, both of which the
    // blocks above may have just set.
    syncLibraryPresetRows (productId);
    hostState.publishInstanceValues();
}

void ZTFileManager::syncLibraryPresetRows (const juce::String& productId)
{
    auto* database = host.getDatabaseIfAvailable();
    if (database == nullptr)
        return;

    // A row goes with its file, never because a list left it out: the list may cover less than
    // the library (a scan's depth, a nested library), and the row carries the favourite.
    auto fileStillExists = [] (const juce::URL& url) { return url.isLocalFile() && url.getLocalFile().existsAsFile(); };
    if (currentLibraryId >= 0)
        for (const auto& row : database->getPresetsOfSampleLibrary (currentLibraryId))
            if (! libraryPresetList.contains (row.fileUrl) && ! fileStillExists (row.fileUrl))
                database->removePreset (row.presetId);

    for (const auto& presetUrl : libraryPresetList)
    {
        const auto name = presetUrl.isLocalFile() ? presetUrl.getLocalFile().getFileNameWithoutExtension() : presetUrl.getFileName();
        const auto rowId = database->addOrUpdatePreset (name, presetUrl, currentLibraryId, productId, libraryBookmark);
        // When the loaded preset is among those listed, its row becomes the current one. This
        // matters for a preset loaded before its library had an id, as the row may have been
        // written under another library id.
        if (presetUrl == currentUrl)
        {
            currentPresetId = rowId;
            showCurrentPresetFavorite (database->getPresetById (rowId).isFavorite);
            loadingStatus.setVerificationPending (true);
        }
    }
}

// Without a database the list of rows is empty and the default result is returned, just as for an
// unknown product. With two or more matches, success means that the user was offered a choice.
ZTFileManager::LoadResult ZTFileManager::openProductLibrary (const juce::String& productId)
{
    JUCE_ASSERT_MESSAGE_THREAD
    LoadResult result;
    auto* database = host.getDatabaseIfAvailable();
    const auto rows = database != nullptr ? database->getSampleLibrariesByProductId (productId)
                                          : juce::Array<ZTDatabase::SampleLibraryRow>();
    if (rows.size() >= 2)
    {
        delegate->chooseProductLibrary (rows);
        result.success = true;
        return result;
    }
    // The one match is opened through openFile with the install question and state preservation
    // both off.
    if (rows.size() == 1)
        return openFile (rows.getFirst().fileUrl, false, false, ZTSampleLoadingStatus::contextUserAction);
    return result;
}
