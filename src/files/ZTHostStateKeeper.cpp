/*
 * Builds the document a host saves for one instance, and applies the document a host hands back. A
 * save returns a copy of the waiting document if one has not been applied yet; otherwise it takes
 * the preset tree, fills in file facts and adds the instance values published last. A restore
 * parses and stores the block on the calling thread; the message thread then converts names,
 * expands paths, searches for the samples and loads. Separate locks guard the stored document, the
 * pending copy and the published values, and hostStateLock is taken before pendingLock.
 */
#include "files/ZTHostStateKeeper.h"

#include "database/ZTDatabase.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "files/ZTFileManager.h"
#include "foundation/ZTLibraryArchive.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"

namespace
{
ZTLog::Ptr logger()
{
    return ZTLog::getInstance();
}

juce::File folderOf (const juce::String& path)
{
    // A File needs a full path, so an empty or relative text gives an unset File instead.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String localPathOf (const juce::URL& url)
{
    // A URL that names no local file gives empty text, which addInstanceAttributes() takes as "no
    // file loaded" and leaves out.
    return url.isEmpty() || ! url.isLocalFile() ? juce::String() : url.getLocalFile().getFullPathName();
}

juce::URL urlOf (const juce::String& text)
{
    return text.isNotEmpty() ? juce::URL (text) : juce::URL();
}

// Marks a state saved before the start-up instrument had loaded: it stands for a fresh instance.
const char* const startupInstrumentAttribute = "_startupInstrument";
} // namespace

ZTHostStateKeeper::ZTHostStateKeeper (ZTFileManager& f, ZTFileManagerHost& h) : files (f), host (h) {}

ZTHostStateKeeper::~ZTHostStateKeeper()
{
    // Expires the weak pointer that a posted load carries, so a call delivered after this object
    // has gone does nothing. It relies on destruction on the message thread, where the posted
    // calls run too.
    alive.reset();
}

//==============================================================================
// Saving

ZTHostStateDocument::InstanceValues ZTHostStateKeeper::readInstanceValues()
{
    ZTHostStateDocument::InstanceValues values;
    values.presetName = files.getPresetName();
    values.libraryUrl = files.getCurrentUrl().toString (true);
    values.libraryCanonicalUrl = files.getCanonicalUrl().toString (true);
    values.samplePath = files.getSamplePath();
    values.sampleLibraryId = files.getCurrentLibraryId();
    values.libraryBookmark = files.getLibraryBookmark();

    auto& tuning = host.getTuningState();
    values.tuningKbmFile = localPathOf (tuning.getKeyboardMappingFile());
    values.tuningSclFile = localPathOf (tuning.getScaleFile());
    values.tuningA69Frequency = tuning.getA4Frequency();

    const auto performance = host.getPerformanceValues();
    // A value the host does not supply gets the default of InstanceValues: a missing low and high
    // output give 0 and 127, a missing timbre maximum gives 1.0.
    values.velocityOutLow = performance.velocityOutLow.value_or (values.velocityOutLow);
    values.velocityOutHigh = performance.velocityOutHigh.value_or (values.velocityOutHigh);
    values.velocityDrive = performance.velocityDrive.value_or (0.0f);
    values.velocityCompression = performance.velocityCompression.value_or (0.0f);
    values.velocityRandom = performance.velocityRandom.value_or (values.velocityRandom);
    values.mpeTimbreSensitivity = performance.mpeTimbreSensitivity.value_or (0.0f);
    values.mpeTimbreMin = performance.mpeTimbreMin.value_or (0.0f);
    values.mpeTimbreMax = performance.mpeTimbreMax.value_or (1.0f);
    values.mpePressureSensitivity = performance.mpePressureSensitivity.value_or (0.0f);
    values.mpePressureMin = performance.mpePressureMin.value_or (0.0f);
    values.mpePressureMax = performance.mpePressureMax.value_or (1.0f);
    return values;
}

void ZTHostStateKeeper::publishInstanceValues()
{
    publishValues();
    host.publishPresetState();
}

void ZTHostStateKeeper::publishValues()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto values = readInstanceValues();
    // The values are gathered before the lock is taken, so a host thread in getPublishedValues()
    // waits for no more than a move.
    const juce::ScopedLock sl (publishedLock);
    published = std::move (values);
}

ZTHostStateDocument::InstanceValues ZTHostStateKeeper::getPublishedValues() const
{
    const juce::ScopedLock sl (publishedLock);
    return published;
}

std::unique_ptr<juce::XmlElement> ZTHostStateKeeper::copyPendingState() const
{
    const juce::ScopedLock sl (pendingLock);
    // Copied while the lock is held, since the original can be reset as soon as it is released.
    // The caller owns the copy.
    return pendingHostState != nullptr ? std::make_unique<juce::XmlElement> (*pendingHostState) : nullptr;
}

std::unique_ptr<juce::XmlElement> ZTHostStateKeeper::createStateXml (bool forHost)
{
    // Test and copy are one step under pendingLock. Asking isStatePending() first would leave a
    // gap in which the state could be applied; here that simply gives null, and the save goes on
    // with the preset tree.
    if (forHost)
        if (auto pending = copyPendingState())
            return pending;

    auto document = host.copyPresetState().createXml();
    // An invalid tree gives no XML, so an empty root takes its place and the attributes below
    // still have an element to go on.
    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> ("Zentaro");

    if (! forHost)
    {
        ZTHostStateDocument::stripPrivateAttributes (*document, ZTHostStateDocument::privateAttributeDepth);
        return document;
    }

    // Read before the tree's copy: once the flag has cleared, the copy holds the instrument.
    const auto startupInstrumentPending = files.isStartupInstrumentPending();
    addFileFactsNotWrittenYet (*document);
    if (juce::MessageManager::existsAndIsCurrentThread())
        publishValues();
    ZTHostStateDocument::addInstanceAttributes (*document, getPublishedValues(), folderOf (files.getSampleLibraryFolder()));
    if (startupInstrumentPending)
        document->setAttribute (startupInstrumentAttribute, 1);
    return document;
}

void ZTHostStateKeeper::addFileFactsNotWrittenYet (juce::XmlElement& state)
{
    // The zones write their files' facts into the tree on the message thread after the files
    // opened, which may be after the load has ended: a save in between takes them from the files.
    auto* groups = state.getChildByName (ZTIdentifiers::groups);
    if (groups == nullptr)
        return;

    auto& registry = host.getWaveCacheRegistry();
    for (auto* group : groups->getChildWithTagNameIterator (ZTIdentifiers::group.toString()))
    {
        for (auto* sample : group->getChildWithTagNameIterator (ZTIdentifiers::sample.toString()))
        {
            // The file length serves as the sign that a zone's facts are already in the tree, and
            // those are kept as they are.
            if (sample->hasAttribute (ZTIdentifiers::_fileLength.toString()))
                continue;

            // The path falls back from the zone to its group and to the instrument, as the zone reads it.
            const juce::XmlElement* levels[] = { sample, group, groups };
            for (auto* level : levels)
            {
                if (! level->hasAttribute (ZTIdentifiers::path.toString()))
                    continue;

                for (const auto& fact : registry.getOpenedFileFacts (level->getStringAttribute (ZTIdentifiers::path)))
                    sample->setAttribute (fact.name, fact.value.toString());
                // The nearest level with a path decides, even when the registry returned no facts
                // for it: a path on the group hides one on the groups element.
                break;
            }
        }
    }
}

//==============================================================================
// Restoring

bool ZTHostStateKeeper::hasStoredState() const
{
    const juce::ScopedLock sl (hostStateLock);
    return storedHostState != nullptr;
}

void ZTHostStateKeeper::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const juce::ScopedLock sl (hostStateLock);
        storedHostState = ZTHostStateDocument::readBlock (data, sizeInBytes);
        {
            // Nested inside hostStateLock, the same order as when loadStateInformationAsNeeded()
            // calls forgetPendingState(); the reverse order elsewhere could deadlock. The flag
            // changes under the same lock as the document it describes.
            const juce::ScopedLock pl (pendingLock);
            // A second copy is needed because applying a state rewrites storedHostState in place.
            pendingHostState = storedHostState != nullptr ? std::make_unique<juce::XmlElement> (*storedHostState) : nullptr;
            statePending = pendingHostState != nullptr;
        }
        if (storedHostState == nullptr)
        {
            logger()->logDebug ("setStateInformation(): Unable to get XML from binary data. Not storing the data or anything");
            return;
        }
        logger()->logDebug ("setStateInformation(): Data seems valid.");
    }

    if (! host.isPastStartupDelay())
    {
        logger()->logDebug ("setStateInformation(): We are still in the embargo stage.");
        return;
    }

    files.markInitialLoadDone();
    // On the message thread the load runs before this call returns. From any other thread it has
    // to be posted, because the loading asserts that it is on the message thread.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        loadStateInformationAsNeeded();
        return;
    }

    // Several states in quick succession: each posted call applies whatever is stored then.
    juce::MessageManager::callAsync ([this, weakAlive = std::weak_ptr<bool> (alive)] {
        if (weakAlive.lock() != nullptr)
            loadStateInformationAsNeeded();
    });
}

void ZTHostStateKeeper::loadStateInformationAsNeeded()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! host.isPastStartupDelay())
    {
        logger()->logDebug ("loadStateInformationAsNeeded() called but we are still in embargo period");
        return;
    }
    if (! hasStoredState())
    {
        logger()->logDebug ("loadStateInformationAsNeeded() called but stateInformationXml is null");
        return;
    }
    logger()->logDebug ("loadStateInformationAsNeeded() called and we are out of embargo period");

    // Held until the function returns: `state` refers into storedHostState and the loader is given
    // the same pointer, so setStateInformation() on a host thread has to wait before it replaces
    // the document.
    const juce::ScopedLock sl (hostStateLock);
    // Tested again because hasStoredState() has released the lock since, and an invalid block from
    // a host thread may have cleared the document in between.
    if (storedHostState == nullptr)
        return;
    auto& state = *storedHostState;

    // The default instrument is tried only for a marked state. If openDefaultInstrument() returns
    // false, the marked document is applied like any other.
    if (state.getBoolAttribute (startupInstrumentAttribute) && files.openDefaultInstrument())
    {
        forgetPendingState();
        return;
    }

    // Comes before the first read, so that an older state's "presetName" is found as "_presetName"
    // on the next line.
    ZTHostStateDocument::renameLegacyAttributes (state);
    const auto name = state.getStringAttribute ("_presetName");
    ZTHostStateDocument::expandLibraryRootTokens (state, folderOf (files.getSampleLibraryFolder()));
    // A state saved on Windows, or under another default library folder, names the samples
    // where this computer keeps them only once its path is rebased.
    state.setAttribute ("_samplePath", files.translateLibraryPath (state.getStringAttribute ("_samplePath")));

    if (logger()->passesLevel (ZTLog::levelDetail))
    {
        logger()->logDebug ("<<< BEGIN STATE DATA >>>");
        logger()->logDebug (ZTHostStateDocument::toWrappedText (state));
        logger()->logDebug ("<<< END STATE DATA >>>");
    }

    // getChildFile() returns an absolute path unchanged and resolves a relative one against the
    // working directory.
    auto samplePathFolder = juce::File::getCurrentWorkingDirectory().getChildFile (state.getStringAttribute ("_samplePath"));
    // Starts as true, and findSamples() clears it only where it has a folder to load from. Its
    // other exits therefore all mean a missing library.
    bool notFound = true;
    // Must run before the load, because it may rewrite "_samplePath" and "_libraryUrl" in the
    // document as well as the folder handed to the loader.
    findSamples (state, samplePathFolder, notFound);

    files.loadStateFromXML (storedHostState, {}, {}, {}, name, samplePathFolder.getFullPathName(),
                            ZTSampleLoadingStatus::contextAutomatic);
    // The live tree is the state now (or, when the loader refused it, stays what it was).
    forgetPendingState();
    // A found library also withdraws the offer an earlier restore may have left.
    files.getLoadingStatus().offerMissingLibrary = notFound;

    // Read back from the file manager and not taken from samplePathFolder, so it is the path in
    // force after the load, even when the loader refused the document.
    files.setPresetFolderPath (files.getSamplePath());
}

void ZTHostStateKeeper::forgetPendingState()
{
    // Both callers hold hostStateLock, so a newer state cannot be dropped here:
    // setStateInformation() needs that lock before it stores one. From now on a save for the host
    // describes the preset tree again.
    const juce::ScopedLock pl (pendingLock);
    pendingHostState.reset();
    statePending = false;
}

void ZTHostStateKeeper::findSamples (juce::XmlElement& state, juce::File& samplePathFolder, bool& notFound)
{
    if (samplePathFolder.isDirectory())
    {
        notFound = false;
        return;
    }

    // The canonical URL comes first because it names the library, while "_libraryUrl" may name a
    // preset inside it, as relinkSamplePath() treats it.
    auto libraryUrl = urlOf (state.getStringAttribute ("_libraryCanonicalUrl"));
    if (libraryUrl.isEmpty())
        libraryUrl = urlOf (state.getStringAttribute ("_libraryUrl"));

    // A library unpacked from an archive lived in a temporary folder that is gone by now: the
    // archive is unpacked again into a fresh one.
    if (libraryUrl.isLocalFile() && libraryUrl.getLocalFile().hasFileExtension (".ztlibrary"))
    {
        const auto samplePath = state.getStringAttribute ("_samplePath");
        // Cuts at both kinds of separator, so a path from another system works too:
        // "C:\Temp\temp_12" and "/tmp/temp_12" both give "temp_12".
        const auto lastComponent = samplePath.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
        // Without the "temp_" prefix, or with the archive gone, the search ends with notFound
        // still true; the candidates further down are not tried for an archive.
        if (! lastComponent.startsWith ("temp_") || ! libraryUrl.getLocalFile().existsAsFile())
            return;

        const auto unpacked = ZTLibraryArchive::unzipLibraryToTempDir (libraryUrl);
        if (! unpacked.isDirectory())
            return;
        // Only the record of the temporary folder depends on the database. Without one the
        // unpacked folder is used all the same.
        if (auto* database = host.getDatabaseIfAvailable())
            database->addOrUpdateTempDirectory (unpacked.getFullPathName());
        relinkSamplePath (state, unpacked, samplePathFolder);
        notFound = false;
        return;
    }

    // Order matters, as the first candidate that is an existing folder wins: the library loaded
    // now goes ahead of the database's rows.
    juce::Array<juce::URL> candidates;
    if (! files.getCanonicalUrl().isEmpty() && isTheLibraryTheStateNames (state, libraryUrl))
        candidates.add (files.getCanonicalUrl());

    // Without a library URL every row would match; such a state has nothing to look for.
    const auto libraryText = libraryUrl.toString (true);
    if (auto* database = host.getDatabaseIfAvailable(); database != nullptr && libraryText.isNotEmpty())
        for (const auto& row : database->getAllSampleLibraries())
            if (row.fileUrl.toString (true).startsWith (libraryText))
                candidates.add (row.fileUrl);

    for (const auto& candidate : candidates)
    {
        if (! candidate.isLocalFile())
            continue;
        const auto folder = candidate.getLocalFile();
        // Samples can be linked only to a folder, so a row that names an archive, a preset file or
        // a vanished folder is passed over and the next one is tried.
        if (folder.isDirectory() && ! folder.hasFileExtension (".ztlibrary"))
        {
            relinkSamplePath (state, folder, samplePathFolder);
            notFound = false;
            return;
        }
    }
}

void ZTHostStateKeeper::relinkSamplePath (juce::XmlElement& state, const juce::File& folder, juce::File& samplePathFolder)
{
    state.setAttribute ("_samplePath", folder.getFullPathName());

    const auto presetUrl = urlOf (state.getStringAttribute ("_libraryUrl"));
    // samplePathFolder is the caller's variable and is overwritten on the next line, but the
    // preset's relative place has to be measured from the old folder.
    const auto oldFolder = samplePathFolder;
    samplePathFolder = folder;
    if (! presetUrl.isLocalFile())
        return;

    // The preset keeps its place relative to the sample folder ("../Presets/a.ztpreset" too).
    // A relative path that begins with "~" is a name here: "./" keeps it from reading as home.
    const auto relative = presetUrl.getLocalFile().getRelativePathFrom (oldFolder);
    // JUCE returns the full path when the two have no common parent. There is no relative place to
    // keep then, and the URL stays as it was.
    if (relative.startsWithChar ('/'))
        return;
    // With the old folder "/Old/Strings/Samples" and the preset "/Old/Strings/Presets/a.ztpreset",
    // the relative path is "../Presets/a.ztpreset"; the new folder "/New/Strings/Samples" then
    // gives "/New/Strings/Presets/a.ztpreset".
    const auto moved = folder.getChildFile ("./" + relative);
    // The URL changes only if the preset is really there; otherwise the document keeps the old one
    // while its sample path already names the new folder.
    if (moved.existsAsFile())
        state.setAttribute ("_libraryUrl", juce::URL (moved).toString (false));
}

bool ZTHostStateKeeper::isTheLibraryTheStateNames (const juce::XmlElement& state, const juce::URL& libraryUrl)
{
    const auto stateLibraryId = state.getIntAttribute ("_sampleLibraryId", -1);
    // A missing id reads as -1. Without the test for 0 or more, a state that names no library
    // could match a file manager that has none loaded.
    if (stateLibraryId >= 0 && stateLibraryId == files.getCurrentLibraryId())
        return true;

    // A library installed again keeps its name in the database ("Strings" in a folder
    // "Strings (2)"); one moved or copied to another place keeps its folder's name.
    if (auto* database = host.getDatabaseIfAvailable(); database != nullptr && stateLibraryId >= 0)
    {
        const auto named = database->getSampleLibraryById (stateLibraryId).name;
        const auto current = database->getSampleLibraryById (files.getCurrentLibraryId()).name;
        // Two empty names are no match, so ids without a name in the database do not pass for the
        // same library.
        if (named.isNotEmpty() && named == current)
            return true;
    }

    auto folderNameOf = [] (const juce::URL& url) {
        return url.isLocalFile() ? url.getLocalFile().getFileNameWithoutExtension() : juce::String();
    };
    const auto stateFolderName = folderNameOf (libraryUrl);
    // Compared without extension, so "Strings.ztbundle" matches a folder "Strings". The empty test
    // is needed because two URLs that are not local would both give an empty name and seem equal.
    return stateFolderName.isNotEmpty() && stateFolderName == folderNameOf (files.getCanonicalUrl());
}
