/*
 * Tracks one preset load as a set of atomic numbers plus a locked list of result lines.
 * beginSampleLoad() clears the counters and sets the total, onSampleLoaded() advances them and
 * appends a line, and onInitialLoadComplete() ends the load, after which isVerificationDue() can
 * turn true. Clearing or draining the lines raises a generation number, which tells readers of
 * readMessagesSince() that their remembered place no longer holds.
 */
#include "ZTSampleLoadingStatus.h"

#include "foundation/ZTLog.h"

ZTSampleLoadingStatus::ZTSampleLoadingStatus()
{
    reset();
}

void ZTSampleLoadingStatus::reset()
{
    verificationPending = false;
    libraryLocationStatus = 0;
    code = documentRejected;
    verified = false;
    verificationReported = false;
    minVersionShown = false;
    offerMissingLibrary = false;
    abortRequested = false;
    loadInProgress = false;
    totalSamples = 0;
    loadedSamples = 0;
    clearMessages();
    progress = 0.0;
    loadContext = contextNone;
}

void ZTSampleLoadingStatus::clearMessages()
{
    const juce::ScopedLock sl (messagesLock);
    messages.clear();
    ++messagesGeneration;
}

// Appending leaves the generation alone, so a place that a reader remembers stays valid.
void ZTSampleLoadingStatus::push (Entry entry)
{
    const juce::ScopedLock sl (messagesLock);
    messages.push_back (std::move (entry));
}

std::deque<ZTSampleLoadingStatus::Entry> ZTSampleLoadingStatus::drainMessages()
{
    std::deque<Entry> drained;
    const juce::ScopedLock sl (messagesLock);
    drained.swap (messages);
    ++messagesGeneration;
    return drained;
}

ZTSampleLoadingStatus::Unread ZTSampleLoadingStatus::readMessagesSince (juce::uint64 generation, size_t from) const
{
    Unread unread;
    const juce::ScopedLock sl (messagesLock);
    // A reader at place 5 of 8 lines gets the last three. With an outdated generation its place
    // means nothing, so it starts again at 0.
    const auto first = generation == messagesGeneration ? juce::jmin (from, messages.size()) : size_t { 0 };
    unread.entries.assign (messages.begin() + (std::ptrdiff_t) first, messages.end());
    unread.generation = messagesGeneration;
    unread.end = messages.size();
    return unread;
}

std::deque<ZTSampleLoadingStatus::Entry> ZTSampleLoadingStatus::getMessages() const
{
    const juce::ScopedLock sl (messagesLock);
    return messages;
}

void ZTSampleLoadingStatus::beginSampleLoad (int numSounds)
{
    code = samplesLoading;
    abortRequested = false;
    loadedSamples = 0;
    progress = 0.0;
    clearMessages();
    totalSamples = numSounds;
    minVersionShown = false;
}

void ZTSampleLoadingStatus::onSampleLoaded (const juce::String& name)
{
    ZTLog::getInstance()->logInfo ("Sample loaded: " + name);
    const auto loaded = ++loadedSamples;
    const auto total = totalSamples.load();
    // Three of 12 sounds give 0.25. A total of zero counts as complete, which avoids dividing by
    // zero.
    progress = total > 0 ? (double) loaded / (double) total : 1.0;
    push ({ name + ": OK", false });
}

void ZTSampleLoadingStatus::onInitialLoadComplete()
{
    // The verification flags go first: a tick that sees the load ended must not take the
    // previous load's verification for this one's.
    verified = false;
    verificationReported = false;
    code = initialLoadComplete;
    progress = 1.0;
    // Cleared after the code and progress are final, because this lets the audio thread use the
    // preset again.
    setLoadInProgress (false);
    ZTLog::getInstance()->logInfo ("Initial sampling loading complete.");
}

bool ZTSampleLoadingStatus::isVerificationDue() const
{
    return isVerificationPending() && ! verified.load() && ! isLoadInProgress();
}
