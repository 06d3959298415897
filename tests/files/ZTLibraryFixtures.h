#pragma once

// Library fixtures the tests build themselves: archives written with the framework's zip
// builder, bundles of generated presets, and a data home of the test's own for the trash.

#include "support/ZTScopedTemporaryHome.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>
#include <vector>

struct ZTArchiveEntry
{
    juce::String path;    // the stored name; a trailing "/" makes a folder entry
    juce::String content; // ignored for folders
};

/** Writes a zip archive of the entries, in order. */
inline bool writeArchive (const juce::File& archive, const std::vector<ZTArchiveEntry>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
        builder.addEntry (new juce::MemoryInputStream (entry.content.toRawUTF8(), entry.content.getNumBytesAsUTF8(), true),
                          6, entry.path, juce::Time::getCurrentTime());

    archive.deleteFile();
    juce::FileOutputStream out (archive);
    return ! out.failedToOpen() && builder.writeToStream (out, nullptr);
}

/** Writes an archive holding one symbolic-link entry "name" whose target is `target`. */
inline bool writeArchiveWithLink (const juce::File& archive, const juce::String& name, const juce::File& target,
                                  const juce::File& scratch)
{
    const auto link = scratch.getChildFile (name);
    if (! target.createSymbolicLink (link, true))
        return false;

    juce::ZipFile::Builder builder;
    builder.addFile (link, 0, name);
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    return ! out.failedToOpen() && builder.writeToStream (out, nullptr);
}

/** A minimal preset document with a name of its own. */
inline bool writePreset (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Zentaro><groups/></Zentaro>\n");
}

/** Every file and folder below the folder, as paths relative to it, sorted. */
inline juce::StringArray listTree (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        paths.add (entry.getFile().getRelativePathFrom (folder));
    paths.sort (false);
    return paths;
}

/** Points XDG_DATA_HOME (where the trash lives) into the test's home while it exists. */
class ZTScopedDataHome
{
public:
    explicit ZTScopedDataHome (const juce::File& home) : folder (home.getChildFile (".local/share"))
    {
        const char* value = std::getenv ("XDG_DATA_HOME");
        wasSet = value != nullptr;
        saved = wasSet ? value : "";
        ::setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ZTScopedDataHome()
    {
        if (wasSet)
            ::setenv ("XDG_DATA_HOME", saved.c_str(), 1);
        else
            ::unsetenv ("XDG_DATA_HOME");
    }

    juce::File getTrash() const { return folder.getChildFile ("Trash"); }

private:
    juce::File folder;
    bool wasSet = false;
    std::string saved;
};
