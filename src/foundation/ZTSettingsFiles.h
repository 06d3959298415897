#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    One named XML settings file in the program's data folder, read and written by key with typed
    defaults. Key names are compared without case.

    The file is read into two property sets: the user set, which the program reads and writes,
    and the common set, which only serves as the user set's fallback for keys it lacks. Only the
    user set ever saves. A change saves itself 3 s later, at once through `setValueAndSave`, and
    at the latest when the holder is destroyed.

    The property sets have their own locks, so any thread may read them; the audio thread should
    read values the processor has cached instead, because the lock can make it wait.
*/
class ZTSettingsFiles
{
public:
    static constexpr int millisecondsBeforeSaving = 3000;

    /** Names the file (a child of the data folder); opens nothing. */
    explicit ZTSettingsFiles (const juce::String& fileName);

    /** Saves unsaved changes of the user set, then of the common set. */
    ~ZTSettingsFiles();

    /** Opens both property sets when not yet open. Every user calls it before reading or
        writing; calling it again is cheap. */
    void openFiles();

    /** The user set (opened on demand). */
    juce::PropertiesFile* getUserSettings();

    /** The common set (opened on demand): the user set's fallback, never written. */
    juce::PropertiesFile* getCommonSettings();

    /** Sets the key in the user set and writes the file at once. Returns false when the file
        could not be written. */
    bool setValueAndSave (juce::StringRef key, const juce::var& value);

    /** Saves what needs saving: the user set, and the common set when that succeeded. */
    bool saveIfNeeded();

    /** The file the sets are read from and written to. */
    const juce::File& getFile() const noexcept { return file; }

    /** The options both sets use; `commonToAllUsers` tells the two apart. */
    static juce::PropertiesFile::Options makeOptions (bool commonToAllUsers);

private:
    juce::File file;
    juce::PropertiesFile::Options userOptions;
    juce::PropertiesFile::Options commonOptions;
    std::unique_ptr<juce::PropertiesFile> userSettings;
    std::unique_ptr<juce::PropertiesFile> commonSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTSettingsFiles)
};
