#pragma once

#include <juce_core/juce_core.h>

/**
    What the file browser shows of one folder, read in one pass over the folder's entries.

    The directory's own listing tells files from folders, so only symbolic links and folders
    without the bundle extension cost a further look (for their library info file): a folder
    of hundreds of libraries is read in a millisecond or two, where asking each entry about
    itself cost tens. Names beginning with "." are left out, as everywhere in the program.

    Any thread but the audio thread.
*/
struct ZTFileBrowserListing
{
    /** Plain folders (not libraries), by full path ignoring case. */
    juce::Array<juce::File> subfolders;
    /** Presets, archives and library folders, by full path ignoring case. */
    juce::Array<juce::File> entries;

    static ZTFileBrowserListing read (const juce::File& folder);

    /** The presets of a library: its own, then those of each of its folders one level down,
        each part in name order. */
    static juce::Array<juce::File> readLibraryPresets (const juce::File& library);
};
