#pragma once

#include <juce_core/juce_core.h>

/**
    Unpacking a library archive (".ztlibrary" or ".zip") into a private temporary folder.

    An archive is outside input. Every entry is checked before anything of it is written: an
    entry whose name is not well-formed UTF-8, whose path is absolute, or that would leave the
    extraction folder (a ".." part), and every symbolic-link entry are refused, and the whole
    archive fails with them, so nothing is ever written outside the extraction folder and no link
    inside it points anywhere else. An archive of more entries, or that unpacks to more bytes,
    than the limits below or the free space of the disk allow is refused whole before anything
    is written, and no entry is written beyond the size it declares.

    Message thread (it logs); the work is synchronous.
*/
class ZTLibraryArchive
{
public:
    static constexpr int maxEntries = 200000;
    static constexpr juce::int64 maxUnpackedBytes = 256LL * 1024 * 1024 * 1024;
    /** An archive at an address: its server gets this long to connect, and a download that
        brings less than the network layer's slow-line rate (100 bytes a second) for this long
        is given up, so a server that has gone silent never holds the caller. */
    static constexpr int addressTimeoutMs = 30000;

    /** Unpacks the archive a URL names (a local file, or any address the framework can
        stream) and returns the folder that holds the library: the extraction folder, or, when
        the archive's top level is one folder beside nothing but "__MACOSX" and ".DS_Store", a
        fresh temporary folder with that folder's content. An empty File on failure, after the
        error line; a failed extraction folder is removed again. */
    static juce::File unzipLibraryToTempDir (const juce::URL& archive);

    /** Writes every entry of the archive into the folder, overwriting files; stops at the first
        entry that is refused or fails. */
    static juce::Result extractAll (juce::ZipFile& zip, const juce::File& folder);

    /** Why the archive may not be unpacked into the folder: more entries than maxEntries, or
        more bytes than `budget` or the folder's disk holds. Empty when it may. */
    static juce::String whyTooLargeToUnpack (juce::ZipFile& zip, const juce::File& folder,
                                             juce::int64 budget = maxUnpackedBytes);

    /** The bytes the archive's entries declare they unpack to. */
    static juce::int64 unpackedSizeOf (juce::ZipFile& zip);

    /** Why an entry may not be written, or an empty text when it may. */
    static juce::String whyEntryIsRefused (const juce::ZipFile::ZipEntry& entry);

    /** The one library folder at the top of an unpacked archive ("__MACOSX" folders and
        ".DS_Store" files do not count), or an empty File when the top level is anything else. */
    static juce::File findSingleTopLevelFolder (const juce::File& extractionFolder);

private:
    static juce::Result extractEntry (juce::ZipFile& zip, int index, const juce::File& folder);
    static bool leadsThroughLink (const juce::File& folder, const juce::File& target);
};
