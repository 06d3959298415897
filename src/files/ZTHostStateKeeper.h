#pragma once

#include <atomic>

#include "files/ZTHostStateDocument.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class ZTFileManager;
class ZTFileManagerHost;

/**
    Saves the instance for the host and brings a host's state back.

    Saving copies the preset tree and adds the instance values, and the sample files' facts that
    the zones have not written into the tree yet. It may run on a host thread, so it takes the
    tree and the file manager's values as the message thread published them last (a call on the
    message thread copies both as they are now), and the files' facts through the sample-file
    registry's lock.

    Restoring keeps the host's document under hostStateLock, and applies it on the message
    thread once the start-up delay has passed: before that, the file manager's first timer tick
    after the delay applies it. The document stays stored (with its names converted and tokens
    expanded) until the host gives another.

    A state given and not applied yet is what the instance is to the host: a project saved or
    duplicated right after it opened would otherwise keep the empty instrument of the moment.
    Until it applies, saving for the host returns a copy of the document as it was given.
    Likewise a save before the start-up instrument has loaded is marked as such, and reopens as
    a fresh instance does, with the default bundle.

    A state whose sample folder is gone is relinked to the library loaded now only when that is
    the library the state names (the same library id, or the same name); otherwise the missing
    library is offered.
*/
class ZTHostStateKeeper
{
public:
    ZTHostStateKeeper (ZTFileManager& files, ZTFileManagerHost& host);
    ~ZTHostStateKeeper();

    /** forHost: the host's document. Otherwise the text of a saved preset file: no instance
        values, and no private attributes down to ten levels. Any thread. */
    std::unique_ptr<juce::XmlElement> createStateXml (bool forHost);

    /** Keeps the host's block (or forgets the stored one when the block is not valid) and
        applies it when the start-up delay has passed. Any thread. */
    void setStateInformation (const void* data, int sizeInBytes);

    /** Loads the stored document through the preset loader. Message thread. */
    void loadStateInformationAsNeeded();

    bool hasStoredState() const;

    /** True from a valid block until it has been applied (or replaced by an invalid one). Any
        thread, no lock. */
    bool isStatePending() const noexcept { return statePending.load(); }

    /** The file manager's values and the preset tree as they are now, for saves from other
        threads. Message thread. */
    void publishInstanceValues();

private:
    ZTHostStateDocument::InstanceValues readInstanceValues();
    void publishValues();
    ZTHostStateDocument::InstanceValues getPublishedValues() const;
    void addFileFactsNotWrittenYet (juce::XmlElement& state);
    void findSamples (juce::XmlElement& state, juce::File& samplePathFolder, bool& notFound);
    void relinkSamplePath (juce::XmlElement& state, const juce::File& folder, juce::File& samplePathFolder);
    bool isTheLibraryTheStateNames (const juce::XmlElement& state, const juce::URL& libraryUrl);
    std::unique_ptr<juce::XmlElement> copyPendingState() const;
    void forgetPendingState();

    ZTFileManager& files;
    ZTFileManagerHost& host;

    juce::CriticalSection hostStateLock;
    std::unique_ptr<juce::XmlElement> storedHostState;

    // The given document, untouched, while it waits to be applied. Its own lock: a save on a
    // host thread must not wait for a load that holds hostStateLock.
    mutable juce::CriticalSection pendingLock;
    std::unique_ptr<juce::XmlElement> pendingHostState;
    std::atomic<bool> statePending { false };

    mutable juce::CriticalSection publishedLock;
    ZTHostStateDocument::InstanceValues published;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTHostStateKeeper)
};
