#pragma once

#include <juce_core/juce_core.h>

/**
    The recursive copy that installs a library folder.

    Symbolically linked folders are not entered: a link back up the tree would never end, and
    a link elsewhere would pull a foreign tree into the library. A linked file is copied as the
    file it names.

    Names are joined literally (a file called "~notes.txt" is copied as such, never read as a
    home folder). A copy is whole or it fails: a file that cannot be read or written (a full
    disk, a folder in the way) is logged and reported, and a move deletes its source only after
    every file arrived whole.
*/
class ZTFolderCopy
{
public:
    /** Copies every file of `source` into `destination` (created when missing) under its own
        name, then every sub-folder the same way. A file that fails does not stop the copy:
        each failure is logged at warning level and, when `failures` is given, added to it as
        a line naming the file. True only when every file arrived with the size it has in the
        source. */
    static bool copyFolder (const juce::File& source, const juce::File& destination,
                            juce::StringArray* failures = nullptr);

    /** Moves a folder (a rename where the file system allows it, else a whole copy followed by
        deleting the source); false, with the source untouched and no partial copy left, when
        neither worked. */
    static bool moveFolder (const juce::File& source, const juce::File& destination);
};
