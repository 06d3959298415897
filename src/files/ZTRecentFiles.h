#pragma once

#include "foundation/ZTSettingsFiles.h"

#include <juce_events/juce_events.h>

/**
    The files opened most recently, newest first and at most ten, kept in the user set of the
    program settings file so that the main view's menu lists them across runs.

    The settings keys are "numRecentFiles" and, per position NN (two digits from 00),
    "recentFileNNFriendlyName", "recentFileNNUrl" and "recentFileNNBookmark" (Base64).

    Message thread only.
*/
class ZTRecentFiles
{
public:
    static constexpr int maximumEntries = 10;

    struct Entry
    {
        juce::String friendlyName;
        juce::URL url;
        juce::MemoryBlock bookmark;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void recentFilesChanged() = 0;
    };

    /** Reads the stored list at once. */
    explicit ZTRecentFiles (ZTSettingsFiles& settings);

    /** Replaces the list by the stored one; an unreadable settings file leaves it as it is. */
    void load();

    /** Puts an opened file first. A file already listed changes nothing, not even its place. */
    void add (const juce::String& friendlyName, const juce::URL& url, const juce::MemoryBlock& bookmark);

    /** Writes the whole list and saves the settings file when it has unsaved changes. */
    void save();

    /** Empties the list, saves it and tells the listeners (even when it was empty). */
    void clear();

    const juce::Array<Entry>& getEntries() const noexcept { return entries; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** "recentFile" + the position in at least two digits + the field's name. */
    static juce::String keyFor (int position, const char* field);

private:
    bool contains (const juce::URL& url) const;
    void notifyListeners();

    ZTSettingsFiles& settings;
    juce::Array<Entry> entries;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTRecentFiles)
};
