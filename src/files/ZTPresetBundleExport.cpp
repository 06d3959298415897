/*
 * Exports a preset in three steps, each run only when the one before succeeded: make the folders,
 * copy the referenced files while pointing the document at the copies, then write the document
 * itself. The preset file comes last because it must hold the rewritten references, and because an
 * earlier failure then never reaches a preset already there. Folders and copies are noted in
 * `created` as they come into being, and a failed step undoes them from that list. Each subfolder
 * keeps `produced` and `sources` as parallel arrays, which is how a repeated reference finds its
 * copy and a clash of names is noticed.
 */
#include "files/ZTPresetBundleExport.h"

#include "files/ZTAtomicFileWriter.h"
#include "files/ZTPresetSaveName.h"
#include "foundation/ZTSafePath.h"

namespace
{
// Splits at the last dot, so the number lands before the extension and the copy keeps its type:
// "Kick.wav" with 1 becomes "Kick_1.wav", and "a.b.wav" becomes "a.b_1.wav". A name without a dot
// gets the number at its end.
juce::String nameWithNumber (const juce::File& source, int number)
{
    const auto name = source.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();
    return stem + "_" + juce::String (number) + extension;
}

// Samples and impulse responses share one wording because fileSuitsKind holds both to the same
// list of audio extensions.
juce::String describeKind (ZTPresetFileReferences::Kind kind)
{
    switch (kind)
    {
        case ZTPresetFileReferences::Kind::image: return "a picture";
        case ZTPresetFileReferences::Kind::impulseResponse:
        case ZTPresetFileReferences::Kind::sample: break;
    }
    return "an audio file";
}

/** Something is there, even a link that leads nowhere (which File::exists does not see). */
bool isTaken (const juce::File& file)
{
    return file.exists() || file.isSymbolicLink();
}
} // namespace

// Only the last extension is dropped: "My.Set.ztbundle" holds "My.Set.ztpreset". prepareFolders
// checks the same combination before anything is created, so the two must build the name alike.
juce::File ZTPresetBundleExport::presetFileOf (const juce::File& bundleFolder)
{
    return ZTSafePath::childOf (bundleFolder, bundleFolder.getFileNameWithoutExtension() + ".ztpreset");
}

juce::Result ZTPresetBundleExport::write (juce::XmlElement& document, const juce::File& bundleFolder)
{
    auto result = prepareFolders (bundleFolder);
    if (result.wasOk())
        result = rewriteReferences (document);
    if (result.wasOk())
        result = ZTAtomicFileWriter::replaceWithDocument (presetFileOf (bundleFolder), document);

    // The rollback concerns the disk only. References already rewritten in the caller's document
    // stay rewritten, so after a failure that document must not be taken for the original.
    if (result.failed())
        removeWhatWasCreated();
    return result;
}

// All checks on names and on the parent folder come before the first makeFolder, so a refusal
// there leaves the disk as it was.
juce::Result ZTPresetBundleExport::prepareFolders (const juce::File& bundleFolder)
{
    if (bundleFolder == juce::File())
        return juce::Result::fail ("No bundle folder was given.");

    if (auto name = ZTPresetSaveName::check (bundleFolder.getFileName()); name.failed())
        return name;
    // A name such as " .ztbundle" is not blank as a whole, but the part that names the preset is.
    if (bundleFolder.getFileNameWithoutExtension().trim().isEmpty())
        return juce::Result::fail ("The bundle's name is empty.");
    // The preset's name can be too long where the folder's is not: a folder name of 250 bytes
    // without an extension passes, yet ".ztpreset" brings it to 259, over the limit of 255.
    if (auto presetName = ZTPresetSaveName::check (bundleFolder.getFileNameWithoutExtension() + ".ztpreset");
        presetName.failed())
        return presetName;

    // createDirectory would make missing parents too, but makeFolder records only the folder it
    // was asked for, so a rollback would leave those parents behind.
    if (! bundleFolder.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder does not exist: " + bundleFolder.getParentDirectory().getFullPathName());

    if (auto made = makeFolder (bundleFolder); made.failed())
        return made;

    for (auto kind : { ZTPresetFileReferences::Kind::sample, ZTPresetFileReferences::Kind::image,
                       ZTPresetFileReferences::Kind::impulseResponse })
    {
        // The folder must be set before any reference is rewritten: copyIntoBundleFolder compares
        // sources with it and places copies in it. All three subfolders are made, even for a kind
        // the preset does not use.
        auto& subfolder = subfolderFor (kind);
        subfolder.folder = ZTSafePath::childOf (bundleFolder, ZTPresetFileReferences::bundleFolderName (kind));
        if (auto made = makeFolder (subfolder.folder); made.failed())
            return made;
    }
    return juce::Result::ok();
}

// The link test has to come first, because isDirectory follows links and would accept one that
// points to a folder. A folder already there is accepted but not recorded, so a failed export
// never removes it.
juce::Result ZTPresetBundleExport::makeFolder (const juce::File& folder)
{
    // A link would lead the copies out of the bundle to wherever it points.
    if (folder.isSymbolicLink())
        return juce::Result::fail ("Not writing through the symbolic link " + folder.getFullPathName());
    if (folder.isDirectory())
        return juce::Result::ok();
    if (folder.exists())
        return juce::Result::fail ("A file is in the way of the folder " + folder.getFullPathName());

    if (auto made = folder.createDirectory(); made.failed())
        return juce::Result::fail ("Unable to create the folder " + folder.getFullPathName() + ": "
                                   + made.getErrorMessage());
    created.add (folder);
    return juce::Result::ok();
}

// Returns the member itself and not a copy, since the names taken must be remembered from one
// reference to the next.
ZTPresetBundleExport::Subfolder& ZTPresetBundleExport::subfolderFor (ZTPresetFileReferences::Kind kind)
{
    switch (kind)
    {
        case ZTPresetFileReferences::Kind::impulseResponse: return impulseResponses;
        case ZTPresetFileReferences::Kind::image: return images;
        case ZTPresetFileReferences::Kind::sample: break;
    }
    return samples;
}

juce::Result ZTPresetBundleExport::rewriteReferences (juce::XmlElement& document)
{
    auto result = juce::Result::ok();
    ZTPresetFileReferences::forEach (document, [&] (juce::XmlElement& element, const juce::String& attribute,
                                                    ZTPresetFileReferences::Kind kind) {
        // The walk has no way to stop early, so after the first failure the remaining visits do
        // nothing and the first reason is the one returned.
        if (result.failed())
            return;

        const auto reference = element.getStringAttribute (attribute);
        const auto source = resolve (reference);
        // A reference that leads to no file is not a failure: it is listed, its attribute stays as
        // it was, and the export goes on.
        if (! source.existsAsFile())
        {
            missing.add (attribute + "=" + reference);
            return;
        }

        // Such a file is never copied, and a bundle without it would not be whole.
        if (! ZTPresetFileReferences::fileSuitsKind (source, kind))
        {
            result = juce::Result::fail ("The preset refers to \"" + reference + "\" (" + attribute + " of <"
                                         + element.getTagName() + ">), which is not "
                                         + describeKind (kind) + ": the bundle cannot include it.");
            return;
        }

        // A failure comes back through `result` together with an empty path, so the attribute is
        // changed only once its copy is in place.
        const auto copied = copyIntoBundleFolder (source, subfolderFor (kind),
                                                  ZTPresetFileReferences::bundleFolderName (kind), result);
        if (copied.isNotEmpty())
            element.setAttribute (attribute, copied);
    });
    return result;
}

juce::String ZTPresetBundleExport::copyIntoBundleFolder (const juce::File& source, Subfolder& subfolder,
                                                         const juce::String& subfolderName, juce::Result& result)
{
    if (source == juce::File() || ! source.existsAsFile())
        return {};

    // A file of the bundle itself (exporting again where the last export went) is already in
    // place: copying it would only leave a second one beside it.
    if (source.getParentDirectory() == subfolder.folder)
    {
        const auto candidate = subfolderName + "/" + source.getFileName();
        // Claiming the name, though nothing is copied, lets a later mention of this file match at
        // once and makes another file of the same name move on to a number.
        if (! subfolder.produced.contains (candidate))
        {
            subfolder.produced.add (candidate);
            subfolder.sources.add (source);
        }
        return candidate;
    }

    // The same file referenced again shares its copy. Another file of the same name gets a
    // name of its own, or the bundle would play the first one's sound in its place.
    for (int number = 0;; ++number)
    {
        // With a/Kick.wav and b/Kick.wav, the first takes "Samples/Kick.wav". The second finds
        // that path held by another source and takes "Samples/Kick_1.wav" if it is free. A further
        // mention of b/Kick.wav goes through the same names and stops at its own copy.
        const auto name = number == 0 ? source.getFileName() : nameWithNumber (source, number);
        const auto candidate = subfolderName + "/" + name;
        if (const auto index = subfolder.produced.indexOf (candidate); index >= 0)
        {
            if (subfolder.sources.getReference (index) == source)
                return candidate;
            continue;
        }

        const auto destination = ZTSafePath::childOf (subfolder.folder, name);
        if (destination == juce::File())
        {
            result = juce::Result::fail ("Unable to copy " + source.getFullPathName() + ": unusable file name");
            return {};
        }
        // The name belongs to something this export did not put there, such as a copy from an
        // earlier one, so the next number is tried.
        if (isTaken (destination))
            continue;

        result = ZTAtomicFileWriter::copyToNewFile (source, destination);
        if (result.failed())
        {
            result = juce::Result::fail ("Unable to include " + source.getFullPathName() + " in the bundle: "
                                         + result.getErrorMessage());
            return {};
        }

        // Recorded only after the copy succeeded, so a rollback never deletes a file that this
        // export did not write.
        created.add (destination);
        subfolder.produced.add (candidate);
        subfolder.sources.add (source);
        return candidate;
    }
}

void ZTPresetBundleExport::removeWhatWasCreated()
{
    // Newest first, so folders are empty of this export's files when their turn comes; a folder
    // holding anything else stays.
    for (int i = created.size(); --i >= 0;)
    {
        const auto& item = created.getReference (i);
        if (item.isDirectory())
        {
            // For a new bundle the list may read bundle, Samples, Images, IR, Kick.wav. The copy
            // goes first, which leaves Samples empty, and the bundle folder goes last.
            if (item.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0)
                item.deleteFile();
        }
        else
        {
            item.deleteFile();
        }
    }
    created.clear();
}
