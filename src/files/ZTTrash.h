#pragma once

#include <juce_core/juce_core.h>

/**
    Moving files and folders to the user's trash, in the freedesktop layout every desktop's
    file manager reads: the item goes to "files" of the home trash ($XDG_DATA_HOME/Trash, by
    default ~/.local/share/Trash) and a "<name>.trashinfo" beside it in "info" records where it
    came from and when, so the user can restore it.

    An item on another file system than the home trash goes to that file system's own trash,
    "$topdir/.Trash-<uid>" (created private), with its path recorded relative to $topdir.

    The info file is created first and exclusively (that claims the name); the item is then
    renamed into "files". When the rename fails (another file system, no permission) the info
    file is removed again and the result is false: the item was not moved, and nothing claims
    that it was.
*/
class ZTTrash
{
public:
    /** The home trash folder (holding "files" and "info"). */
    static juce::File getHomeTrashFolder();

    /** True when the item was moved, or did not exist. */
    static bool moveToTrash (const juce::File& item);

    /** Moves the item into one trash folder ("files" and "info" inside it), recording the path. */
    static bool moveIntoTrash (const juce::File& trash, const juce::File& item, const juce::String& recordedPath);

    /** The top folder of the file system that holds the folder. */
    static juce::File getMountPoint (const juce::File& folder);

    /** The info file's text for a path deleted at a time. */
    static juce::String makeTrashInfo (const juce::String& path, juce::Time deletionTime);

    /** The path in the percent-encoded form the info file stores ("/" kept). */
    static juce::String encodePath (const juce::String& path);
};
