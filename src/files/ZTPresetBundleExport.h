#pragma once

#include "files/ZTPresetFileReferences.h"

#include <juce_core/juce_core.h>

/**
    Writes a self-contained bundle folder: the preset file, named after the folder, and copies
    of the samples, impulse responses and images it references in the subfolders "Samples",
    "IR" and "Images", with the references rewritten to bundle-relative paths ("Samples/Kick.wav").

    A file referenced twice is copied once. A name already taken, on disk by an earlier export or
    in this export by another file of the same name, is never overwritten or shared: the copy
    takes the next free "<name>_<n>.<ext>".

    The export is whole or it fails: when a copy or the preset cannot be written (a full disk,
    a read-only folder, a symbolic link in the way), or a reference names a file of another kind
    than it should (a "sample" that is no audio file), every file and folder this export created
    is removed again, an earlier bundle at the same place keeps its preset file byte for byte,
    and the reason is returned. Nothing is ever written outside the bundle folder.

    Message thread (it is given a copy of the preset document and touches no shared state).
*/
class ZTPresetBundleExport
{
public:
    /** The file a preset reference names, or an empty File. */
    using Resolver = std::function<juce::File (const juce::String& reference)>;

    explicit ZTPresetBundleExport (Resolver resolver) : resolve (std::move (resolver)) {}

    /** Rewrites the document's references into the bundle and writes it there. */
    juce::Result write (juce::XmlElement& document, const juce::File& bundleFolder);

    /** References left as they were because they name no file: "<attribute>=<value>". */
    const juce::StringArray& getMissingReferences() const noexcept { return missing; }

    /** The preset file a bundle folder holds: its name without the extension, plus ".ztpreset". */
    static juce::File presetFileOf (const juce::File& bundleFolder);

private:
    struct Subfolder
    {
        juce::File folder;
        juce::StringArray produced;   // bundle-relative paths taken in this export
        juce::Array<juce::File> sources; // the file each of them was copied from
    };

    juce::Result prepareFolders (const juce::File& bundleFolder);
    juce::Result makeFolder (const juce::File& folder);
    juce::Result rewriteReferences (juce::XmlElement& document);
    juce::String copyIntoBundleFolder (const juce::File& source, Subfolder& subfolder, const juce::String& subfolderName,
                                       juce::Result& result);
    Subfolder& subfolderFor (ZTPresetFileReferences::Kind kind);
    void removeWhatWasCreated();

    Resolver resolve;
    Subfolder samples, impulseResponses, images;
    juce::Array<juce::File> created; // in the order they were made
    juce::StringArray missing;
};
