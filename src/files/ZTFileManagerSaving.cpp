// Saving, exporting and checking the current preset: the ZTFileManager operations that write
// the preset to disk and resolve its file references.

#include "ZTFileManager.h"
#include "database/ZTDatabase.h"
#include "files/ZTAtomicFileWriter.h"
#include "files/ZTPresetBundleExport.h"
#include "files/ZTPresetFileReferences.h"
#include "files/ZTPresetSaveName.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"
#include "foundation/ZTLog.h"

#include <optional>

namespace
{
constexpr int messageWidth = 400;
constexpr int messageHeight = 150;

/** A reference as this system's paths read it, a leading "~" kept as part of a name. */
juce::String asRelativePath (const juce::String& reference)
{
    // Outside Windows, getChildFile takes a leading "~" for an absolute path and would ignore the
    // base folder. A file named "~kick.wav" therefore becomes "./~kick.wav" and stays inside the
    // base.
    const auto path = ZTPresetFolders::withPlatformSeparators (reference);
    return path.startsWithChar ('~') ? "./" + path : path;
}

bool isFullPath (const juce::String& reference)
{
    // Both slashes count on every platform, because a preset may have been written on another
    // system.
    return reference.startsWithChar ('/') || reference.startsWithChar ('\\');
}
} // namespace

bool ZTFileManager::savePresetAs (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto name = ZTPresetSaveName::check (file.getFileName()); name.failed())
        return failSave ("savePresetAs", "Unable to save the preset as \"" + file.getFileName() + "\": " + name.getErrorMessage());

    auto document = createStateXml (false);
    // This has to run before becomeLocationOf: references are resolved against the folder the
    // preset has now, which that call replaces. It edits only the XML copy, so a failed write
    // leaves the open preset as it was.
    rebaseReferences (*document, file.getParentDirectory());

    if (auto written = ZTAtomicFileWriter::replaceWithDocument (file, *document); written.failed())
        return failSave ("savePresetAs", written.getErrorMessage());

    becomeLocationOf (file, file.getParentDirectory(), file.getFileNameWithoutExtension());
    recordSavedPreset (file);
    return true;
}

// Writes the preset tree as it stands. Unlike savePresetAs, it does not rebase references and adds
// no entry to the database or the recent files.
bool ZTFileManager::savePresetTreeAs (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto name = ZTPresetSaveName::check (file.getFileName()); name.failed())
        return failSave ("savePresetTreeAs", "Unable to save the preset as \"" + file.getFileName() + "\": " + name.getErrorMessage());

    auto document = host.copyPresetState().createXml();
    // createXml gives null for an invalid tree; a bare root element is written then.
    if (document == nullptr)
        document = std::make_unique<juce::XmlElement> ("Zentaro");

    if (auto written = ZTAtomicFileWriter::replaceWithDocument (file, *document); written.failed())
        return failSave ("savePresetTreeAs", written.getErrorMessage());

    becomeLocationOf (file, file.getParentDirectory(), file.getFileNameWithoutExtension());
    hostState.publishInstanceValues();
    return true;
}

bool ZTFileManager::exportPresetBundle (const juce::File& bundleFolder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto document = createStateXml (false);

    // The bundle finds files through the same lookup as the rest of the manager, so the current
    // preset folder must stay in place until write returns.
    ZTPresetBundleExport bundle ([this] (const juce::String& reference) { return resolveReferencedFile (reference); });
    const auto written = bundle.write (*document, bundleFolder);

    // Missing references are logged before the result is checked, so they are reported even when
    // the export fails, and they do not make it fail by themselves.
    for (const auto& reference : bundle.getMissingReferences())
        ZTLog::getInstance()->logWarning ("exportPresetBundle(): " + reference + " names no file; the bundle keeps the reference as it is");

    if (written.failed())
        return failSave ("exportPresetBundle", "Unable to export the bundle " + bundleFolder.getFullPathName() + ": "
                                                   + written.getErrorMessage());

    becomeLocationOf (bundleFolder, bundleFolder, bundleFolder.getFileNameWithoutExtension());
    hostState.publishInstanceValues();
    return true;
}

// A full path is returned without checking that it exists, while a relative one is returned only
// if it names an existing file. Callers that need the file must test existsAsFile themselves.
juce::File ZTFileManager::resolveReferencedFile (const juce::String& reference) const
{
    if (reference.isEmpty())
        return {};
    if (isFullPath (reference))
        return juce::File (ZTPresetFolders::withPlatformSeparators (reference));

    const auto relative = asRelativePath (reference);
    // The preset folder is tried first, so its file wins when the sample folder holds one of the
    // same name. A sample path that is not absolute becomes an empty File, which the loop skips.
    for (const auto& base : { getPresetFolder(), juce::File::isAbsolutePath (getSamplePath()) ? juce::File (getSamplePath()) : juce::File() })
    {
        if (base == juce::File())
            continue;
        if (const auto candidate = base.getChildFile (relative); candidate.existsAsFile())
            return candidate;
    }
    return {};
}

void ZTFileManager::setSamplePath (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    {
        const juce::ScopedLock sl (foldersLock);
        samplePath = path;
    }
    // The lock is released first because setProperty calls the tree's listeners synchronously, and
    // they should not run while it is held.
    host.getPresetTree().setProperty (ZTIdentifiers::_samplePath, path, host.getInstrument().getUndoManager());
}

//==============================================================================
bool ZTFileManager::failSave (const juce::String& function, const juce::String& reason)
{
    lastSaveError = reason;
    ZTLog::getInstance()->logError (function + "(): " + reason);
    delegate->showMessage (reason, messageWidth, messageHeight);
    return false;
}

// Called only after a successful write; it clears the last error and makes later relative
// references start from the given folder.
void ZTFileManager::becomeLocationOf (const juce::File& file, const juce::File& presetFolderToUse, const juce::String& name)
{
    lastSaveError.clear();
    setPresetFolderPath (presetFolderToUse.getFullPathName());
    presetNameValue = name;
    currentUrl = juce::URL (file);
    canonicalUrl = currentUrl;
}

// Keeps the remembered locations valid after a file or folder has moved on disk. Moving /a/Lib to
// /b/Lib turns /a/Lib/x/p into /b/Lib/x/p, while locations outside /a/Lib stay unchanged.
void ZTFileManager::followMovedItem (const juce::File& from, const juce::File& to)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto moved = [&] (const juce::File& file) -> std::optional<juce::File> {
        // isAChildOf is false for the item itself, so an exact match needs its own test.
        if (file == from)
            return to;
        if (file.isAChildOf (from))
            return to.getChildFile (file.getRelativePathFrom (from));
        return std::nullopt;
    };
    auto follow = [&] (juce::URL& url) {
        if (url.isLocalFile())
            if (const auto file = moved (url.getLocalFile()))
                url = juce::URL (*file);
    };
    auto followPath = [&] (const juce::String& path) -> juce::String {
        // Empty and relative paths pass through unchanged, since juce::File expects an absolute
        // path.
        if (! juce::File::isAbsolutePath (path))
            return path;
        const auto file = moved (juce::File (path));
        return file.has_value() ? file->getFullPathName() : path;
    };

    follow (currentUrl);
    follow (canonicalUrl);
    for (auto& url : libraryPresetList)
        follow (url);
    {
        const juce::ScopedLock sl (foldersLock);
        presetFolder = followPath (presetFolder);
        samplePath = followPath (samplePath);
    }
    // The property is updated only if present, so a move never adds one. No undo manager is
    // passed, so undo cannot bring back the old location through this change.
    if (auto tree = host.getPresetTree(); tree.hasProperty (ZTIdentifiers::_samplePath))
        tree.setProperty (ZTIdentifiers::_samplePath, followPath (tree[ZTIdentifiers::_samplePath].toString()), nullptr);
    hostState.publishInstanceValues();
}

void ZTFileManager::recordSavedPreset (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    const auto library = getLibraryFile();
    // isAChildOf covers every depth, so a preset in a subfolder of the library still counts as
    // part of it.
    const bool inCurrentLibrary = library.isDirectory() && file.isAChildOf (library);

    if (auto* database = getDatabase())
    {
        // A preset saved elsewhere is no longer one of the opened library's presets.
        int libraryId = inCurrentLibrary ? currentLibraryId : -1;
        // Only a real library id is looked up; -1 leaves the product id empty.
        juce::String productId = libraryId >= 0 ? database->getSampleLibraryById (libraryId).productId : juce::String();
        juce::String libraryName;
        currentPresetId = database->addOrUpdatePresetFile (file, name, libraryName, libraryId, productId);
        showCurrentPresetFavorite (database->getPresetById (currentPresetId).isFavorite);
    }

    // This stands outside the database block, so the recent files are updated even without a
    // database. The library's bookmark is attached only to files inside that library.
    recentFiles.add (name, juce::URL (file), inCurrentLibrary ? libraryBookmark : juce::MemoryBlock());
    hostState.publishInstanceValues();
}

void ZTFileManager::rebaseReferences (juce::XmlElement& document, const juce::File& newFolder) const
{
    // The saved file's relative paths start from its own folder, and the sample folder the
    // program remembers is not saved with it. A reference that names an existing file, but not
    // from the new folder, is written relative to the new place, or the saved preset would
    // lose that file when opened again.
    ZTPresetFileReferences::forEach (document, [&] (juce::XmlElement& element, const juce::String& attribute,
                                                    ZTPresetFileReferences::Kind) {
        const auto reference = element.getStringAttribute (attribute);
        if (reference.isEmpty() || isFullPath (reference))
            return;

        const auto file = resolveReferencedFile (reference);
        // Compares locations, not mere existence: a different file with the same relative name in
        // the new folder must not take over. Saving from /P/Old to /P/New turns "Samples/a.wav"
        // into "../Old/Samples/a.wav". Forward slashes keep the saved text the same across
        // platforms, and unresolved references keep their original text.
        if (file.existsAsFile() && newFolder.getChildFile (asRelativePath (reference)) != file)
            element.setAttribute (attribute, file.getRelativePathFrom (newFolder).replaceCharacter ('\\', '/'));
    });
}
