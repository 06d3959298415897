#pragma once

#include <juce_core/juce_core.h>

/*
    Where the program keeps its files, and the depth-limited searches for presets and libraries.

    Free functions without state of their own; they may run on any thread (never the audio
    thread: they touch the disk). Folders are juce::File values; an empty File means "none".

    Every folder is derived from the user's home (HOME) through the framework's special
    locations, so a program run with another HOME uses other folders throughout.
*/

/** The user's application-data folder (on Linux ~/.config, or XDG_CONFIG_HOME when set). */
juce::File getRoamingAppDataFolder();

/** The data folder: Quenfold/Zentaro, created and tested for writing, else the fallback. */
juce::File getAppDataFolder();

/** Quenfold/Zentaro in the application-data folder, without touching the disk. */
juce::File getPreferredAppDataFolder();

/** Zentaro in the application-data folder, without touching the disk. */
juce::File getFallbackAppDataFolder();

/** "Sample Libraries" in the data folder (not created here). */
juce::File getDefaultSampleLibraryFolder();

/** Zentaro/Cache/Images in the application-data folder, created when missing; empty on failure. */
juce::File getThumbnailCacheFolder();

/** The system's temporary folder (TMPDIR when set, else /tmp). */
juce::File getSystemTemporaryFolder();

/**
    The program's private temporary-files folder, "Zentaro" in the system's temporary folder.

    The system folder is shared with every user, so the folder must be a real folder (not a
    symbolic link), owned by the user and readable by nobody else (mode 0700). It is created so
    when missing. When it cannot be made safe (another user's folder, a link or a file in the
    way, no permission) the failure is logged and an empty File is returned: callers must never
    unpack into a folder that someone else controls.
*/
juce::File getTemporaryFilesFolder();

/** A path "temp_" + lower-case hex digits in the temporary-files folder that does not exist
    yet; nothing is created. Empty when the temporary-files folder is unavailable. */
juce::File getNonexistentTemporaryFolder();

/** A fresh private folder (mode 0700) from getNonexistentTemporaryFolder, or an empty File
    when it could not be created. */
juce::File createTemporaryFolder();

/**
    The entries of `folder` of the kind asked for (juce::File::findDirectories 1, findFiles 2,
    both 3) whose names match one of the patterns in `wildcards` (split at "," ";" "|"; a part
    in double quotes may hold them; matching ignores case), then the same search in each
    subfolder down to `depth` levels. Names beginning with "." are neither listed nor entered.
    Each pattern adds its own matches, so an entry matching two patterns is listed twice.
    Siblings are listed in name order.
*/
juce::Array<juce::File> findFilesToDepth (const juce::File& folder, int depth, int whatToLookFor,
                                          const juce::String& wildcards);

/** The presets directly in `folder` ("*.ztpreset"). */
juce::Array<juce::File> findPresetFiles (const juce::File& folder);

/**
    The presets, archives and libraries under `folder` down to `depth` levels. A library (a
    folder named *.ztbundle, or one holding "ZTLibraryInfo.xml") stands for everything inside
    it: its contents are not listed one by one, the folder itself is.
*/
juce::Array<juce::File> findLibraryItems (const juce::File& folder, int depth);

/** The folder's only direct subfolder when it has exactly one, otherwise the folder itself. */
juce::File getSingleSubfolderOrSelf (const juce::File& folder);

/** The extension of the file a URL names: from the last "." of the decoded text, without
    trailing "/"; the whole text when it has no "." past its first character. */
juce::String getUrlFileExtension (const juce::URL& url);

/** Appends the platform's separator to a non-empty path that does not already end with a
    separator of either kind ("/" or "\\"). */
void ensureTrailingSeparator (juce::String& path);

/** An 11-character random text: a letter, then letters or digits. */
juce::String generateRandomIdentifier();
