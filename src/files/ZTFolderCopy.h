#pragma once

#include <juce_core/juce_core.h>

/**
    The recursive copy that installs a library folder.

    Symbolically linked folders are not entered: a link back up the tree would never end, and
    a link elsewhere would pull a foreign tree into the library. A linked file is copied as the
    file it names.
*/
class ZTFolderCopy
{
public:
    /** Copies every file of `source` into `destination` (created when missing) under its own
        name, then every sub-folder the same way. A file or sub-folder that fails does not stop
        the copy or change the result; false only when source is no folder or destination
        cannot be made one. */
    static bool copyFolder (const juce::File& source, const juce::File& destination);

    /** The same copy for an install that must be whole or nothing: it stops at the first file
        or sub-folder that fails (a full disk, no permission) and returns false. What was
        copied until then stays; the caller removes the destination. */
    static bool copyFolderCompletely (const juce::File& source, const juce::File& destination);

    /** Moves a folder (a rename where the file system allows it, else a copy followed by
        deleting the source); false, with the source untouched, when neither worked. */
    static bool moveFolder (const juce::File& source, const juce::File& destination);
};
