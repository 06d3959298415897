/*
 * Reads a folder straight from the directory stream and sorts what it finds into the lists the
 * browser shows. readEntries does the disk work for both public methods: it drops hidden names,
 * settles whether each entry is a folder and puts the result in name order. read then divides one
 * folder into plain folders and loadable entries, while readLibraryPresets gathers presets from a
 * library and its direct subfolders.
 */
#include "dialogs/ZTFileBrowserListing.h"

#include "foundation/ZTSafePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace
{
struct Entry
{
    juce::File file;
    juce::String name;
    bool isFolder;
};

// DT_UNKNOWN comes from file systems that don't report a type, so those entries need the stat call
// as links do. A link whose target is gone fails stat and counts as a file.
bool isFolderEntry (const juce::File& file, unsigned char type)
{
    if (type == DT_DIR)
        return true;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return false;
    // A link counts as what it points to, as the framework's listing has it.
    struct stat info;
    return ::stat (file.getFullPathName ().toRawUTF8 (), &info) == 0 && S_ISDIR (info.st_mode);
}

/** The folder's entries but hidden ones, in name order (ignoring case, then exact). */
std::vector<Entry> readEntries (const juce::File& folder)
{
    std::vector<Entry> entries;
    auto* directory = ::opendir (folder.getFullPathName ().toRawUTF8 ());
    // A folder that is missing or can't be opened reads as empty; the caller gets no error.
    if (directory == nullptr)
        return entries;

    while (auto* entry = ::readdir (directory))
    {
        const auto name = juce::String (juce::CharPointer_UTF8 (entry->d_name));
        if (name.startsWithChar ('.'))
            continue;
        const auto file = ZTSafePath::childOf (folder, name);
        if (file != juce::File ())
            entries.push_back ({file, name, isFolderEntry (file, entry->d_type)});
    }
    ::closedir (directory);

    std::sort (entries.begin (), entries.end (),
               [] (const Entry& a, const Entry& b)
               {
                   const int order = a.name.compareIgnoreCase (b.name);
                   // The exact comparison gives names that differ just in case, such as "Pad" and
                   // "pad", a fixed order instead of whichever the directory had.
                   return order != 0 ? order < 0 : a.name < b.name;
               });
    return entries;
}

bool hasExtension (const juce::String& name, const char* extension)
{
    // The length test asks for at least one character before the extension.
    return name.endsWithIgnoreCase (extension) && name.length () > (int)strlen (extension);
}

bool isLibraryFolder (const Entry& entry)
{
    return hasExtension (entry.name, ".ztbundle") ||
           entry.file.getChildFile ("ZTLibraryInfo.xml").existsAsFile ();
}

void sortByPathIgnoringCase (juce::Array<juce::File>& files)
{
    std::sort (files.begin (), files.end (),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName ().compareIgnoreCase (b.getFullPathName ()) < 0; });
}
} // namespace

ZTFileBrowserListing ZTFileBrowserListing::read (const juce::File& folder)
{
    ZTFileBrowserListing listing;
    for (const auto& entry : readEntries (folder))
    {
        // A folder goes by isLibraryFolder alone: one named "x.ztpreset" without an info file is a
        // plain folder. A regular file ending in ".ztbundle" is still listed as an entry.
        if (entry.isFolder)
            (isLibraryFolder (entry) ? listing.entries : listing.subfolders).add (entry.file);
        else if (hasExtension (entry.name, ".ztpreset") || hasExtension (entry.name, ".ztlibrary") ||
                 hasExtension (entry.name, ".ztbundle"))
            listing.entries.add (entry.file);
    }
    sortByPathIgnoringCase (listing.subfolders);
    sortByPathIgnoringCase (listing.entries);
    return listing;
}

juce::Array<juce::File> ZTFileBrowserListing::readLibraryPresets (const juce::File& library)
{
    juce::Array<juce::File> presets;
    // Kept for two passes, so that the library's own presets come before those of its folders
    // without reading the library twice.
    const auto entries = readEntries (library);
    for (const auto& entry : entries)
        if (!entry.isFolder && hasExtension (entry.name, ".ztpreset"))
            presets.add (entry.file);
    for (const auto& entry : entries)
        if (entry.isFolder)
            for (const auto& inner : readEntries (entry.file))
                if (!inner.isFolder && hasExtension (inner.name, ".ztpreset"))
                    presets.add (inner.file);
    return presets;
}
