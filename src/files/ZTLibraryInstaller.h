#pragma once

#include <juce_core/juce_core.h>

class ZTDatabase;

/**
    Installing libraries into the library folder: unpacking an archive and moving it in under a
    free name, and copying a bundle folder in beside the copies already there.

    Names come from the archive's or bundle's own name, reduced to one path component, so an
    install lands directly in the folder meant for it. Message thread.
*/
class ZTLibraryInstaller
{
public:
    struct UnpackedArchive
    {
        juce::File folder;     // what to open; empty when unpacking failed
        juce::URL canonicalUrl; // the installed folder's URL, or the archive's own while temporary
        bool isTemporary = true;
        bool installed = false;
    };

    /**
        Unpacks an archive. With install, the library moves to the first free name of its base
        name (base, "base (2)", …) in the library folder, or beside the archive when the archive
        lies inside the library folder; in that case the database rows recorded under the
        archive move to the new folder and the archive is deleted. The installed folder is
        registered with the database. A library left in its temporary folder (no install, or the
        install failed) is recorded as a temporary folder for the start-up clean-up.
    */
    static UnpackedArchive unpackArchive (const juce::URL& archive, bool install, const juce::File& libraryFolder,
                                          ZTDatabase* database);

    /** Copies a bundle folder into the library folder under its own name, or the first free
        numbered one; the copy to open, or an empty File after the error line. */
    static juce::File installBundle (const juce::URL& bundle, const juce::File& libraryFolder);
};
