#pragma once

#include "database/ZTDatabase.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

class ZTFileManager;

/**
    What the file browser does to the library folder on disk and in the database: renames,
    moves, new folders, deletions, and turning libraries into folders and back.

    Safety. Every entry acted on, and every folder something is moved into, must lie inside the
    library folder once symbolic links are resolved, so a link inside the library folder that
    points elsewhere is shown but never changed through. Names typed by the user must be one
    plain entry name (see `checkNewName`). A move never replaces an existing entry.

    Consistency. A change is made of disk steps and database steps; when a later step fails,
    the earlier ones are taken back in reverse order, so the disk and the rows (library
    locations, preset locations and their favourite marks) always agree. The steps go through
    `Steps`, which tests replace to make one of them fail.

    Message thread.
*/
class ZTFileBrowserOperations
{
public:
    /** The single steps of a change. The default ones act on the disk and the database. */
    class Steps
    {
    public:
        explicit Steps (ZTDatabase& databaseToUse) : database (databaseToUse) {}
        virtual ~Steps () = default;

        /** Renames `from` to `to` on the same file system; fails when `to` exists. */
        virtual bool moveEntry (const juce::File& from, const juce::File& to);
        /** Moves the stored locations of the library and preset rows at or below `oldPath`. */
        virtual bool relocateRows (const juce::String& oldPath, const juce::String& newPath);
        virtual bool renameLibraryRow (int libraryId, const juce::String& name);
        virtual bool removeLibraryRow (int libraryId);
        /** Registers a folder as a library; the row's id, -1 on failure. */
        virtual int registerLibrary (const juce::File& folder, const juce::String& name,
                                     const juce::String& productId);

    protected:
        ZTDatabase& database;
    };

    ZTFileBrowserOperations (ZTDatabase& database, ZTFileManager& fileManager,
                             const juce::File& libraryFolder);
    ~ZTFileBrowserOperations ();

    /** Replaces the steps (tests make one of them fail). */
    void setSteps (std::unique_ptr<Steps> newSteps);

    static constexpr int maximumNameBytes = 255;

    /** Why a typed name cannot name a new or renamed entry; empty when it can. Refused: an empty
        name, "." and "..", a leading "~", a separator, NUL or any control character, and more
        than 255 bytes of UTF-8. */
    static juce::String checkNewName (const juce::String& name);

    /** True when the entry lies inside the library folder (not the folder itself) with every
        symbolic link on its way resolved, its own included. */
    bool isInsideLibraryFolder (const juce::File& entry) const;

    /** True for the library folder itself or a folder inside it, links resolved. */
    bool isLibraryFolderOrInside (const juce::File& folder) const;

    /** The outcome of a change: whether it was made, the entry's path afterwards, and a message
        for the user when it was refused for a reason the user can mend (empty otherwise). */
    struct Outcome
    {
        bool done = false;
        juce::File entry;
        juce::String message;
    };

    /** Renames a plain folder; its library and preset rows follow. A name taken by another
        entry changes nothing (the same name in another letter case is allowed). */
    Outcome renameFolder (const juce::File& folder, const juce::String& newName);

    /** Renames a library (keeping its extension), its rows following and its name recorded;
        the library info file is written again with the new name. */
    Outcome renameLibrary (const juce::File& library, const ZTDatabase::SampleLibraryRow& row,
                           const juce::String& newName);

    /** Moves a folder or library into `targetFolder` under a free name (the same name, or with
        a number added); its rows follow, and a library's name becomes its new file name. A move
        into the entry itself or one of its own folders is refused. */
    Outcome moveInto (const juce::File& entry, int libraryId, const juce::File& targetFolder);

    /** Creates a folder (an existing one of that name stays as it is). */
    Outcome createFolder (const juce::File& parent, const juce::String& name);

    /** Moves a folder to the trash and drops the rows of the libraries that were in it. */
    Outcome deleteFolder (const juce::File& folder);

    /** Moves a library to the trash and drops its row; refused for the loaded library. */
    Outcome deleteLibrary (const juce::File& library, const ZTDatabase::SampleLibraryRow& row);

    /** A bundle folder loses its ".ztbundle" and its info file and becomes a folder. */
    Outcome turnLibraryIntoFolder (const juce::File& library);

    /** A folder gets ".ztbundle" and an info file and is registered as a library. */
    Outcome markFolderAsLibrary (const juce::File& folder);

    static constexpr const char* infoFileName = "ZTLibraryInfo.xml";
    static constexpr const char* bundleExtension = ".ztbundle";

    static const char* const outsideMessage;
    static const char* const intoItselfMessage;
    static const char* const loadedLibraryMessage;

private:
    /** The move of an entry with its rows, taken back when a step fails. */
    bool moveWithRows (const juce::File& from, const juce::File& to, int libraryId, bool renameLibrary);
    void updateSearchIndexAfterMove (const juce::File& from, const juce::File& to, int kind);
    bool isLoadedLibrary (const juce::File& library, const ZTDatabase::SampleLibraryRow& row) const;
    Outcome refuse (const juce::String& message) const;
    /** A refusal unless the folder exists and lies inside the library folder. */
    std::optional<Outcome> checkFolderInside (const juce::File& folder) const;
    /** Renames a folder to or from its bundle name, rows following; the folder as it is then. */
    juce::File renameKindOf (const juce::File& folder, const juce::File& renamed, const juce::String& who);
    Outcome renameEntry (const juce::File& entry, const juce::File& destination, int libraryId,
                         bool renameLibrary);
    static juce::File realPathOf (const juce::File& file);

    ZTDatabase& database;
    ZTFileManager& fileManager;
    juce::File libraryFolder;
    std::unique_ptr<Steps> steps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTFileBrowserOperations)
};
