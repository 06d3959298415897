#include "engine/ZTTempoManager.h"

void ZTTempoManager::addListener (Listener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    listeners.add (listener);
}

void ZTTempoManager::removeListener (Listener* listener)
{
    // Waits for a notification under way on the audio thread, so the listener can go at once.
    const juce::ScopedLock sl (listenersLock);
    listeners.remove (listener);
}

float ZTTempoManager::tempoFromPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
        return defaultBpm;

    const auto hostBpm = position->getBpm();
    if (! hostBpm.hasValue() || ! (*hostBpm > 0.0 && *hostBpm < 1000.0))
        return defaultBpm;

    return static_cast<float> (*hostBpm);
}

void ZTTempoManager::updateFromHost (juce::AudioPlayHead* playHead)
{
    lastPosition = playHead != nullptr ? playHead->getPosition()
                                       : juce::Optional<juce::AudioPlayHead::PositionInfo>();

    setBpm (tempoFromPosition (lastPosition));
    secondsPerBeat.store (60.0f / getBpm(), std::memory_order_relaxed);

    if (lastPosition.hasValue())
        setPlaying (lastPosition->getIsPlaying());

    // Notifications an edit of the listener list held back in an earlier block go out now.
    deliverPendingNotifications();
}

void ZTTempoManager::setBpm (float newBpm)
{
    if (newBpm == getBpm())
        return;

    bpm.store (newBpm, std::memory_order_relaxed);
    recomputeDerivedValues();
    notifyTempoChanged();
}

void ZTTempoManager::setSampleRate (double newSampleRate)
{
    const auto rate = static_cast<float> (newSampleRate);
    if (rate == getSampleRate())
        return;

    sampleRate.store (rate, std::memory_order_relaxed);
    recomputeDerivedValues();
    notifyTempoChanged();
}

void ZTTempoManager::setPlaying (bool shouldBePlaying)
{
    if (shouldBePlaying == isPlaying())
        return;

    playing.store (shouldBePlaying, std::memory_order_relaxed);
    notifyPlayStateChanged();
}

void ZTTempoManager::recomputeDerivedValues()
{
    const float beatSeconds = 60.0f / getBpm();
    secondsPerBeat.store (beatSeconds, std::memory_order_relaxed);
    samplesPerBeat.store (getSampleRate() * beatSeconds, std::memory_order_relaxed);
    fixedTempoSamplesPerBeat.store (getSampleRate() * 0.5f, std::memory_order_relaxed);
}

void ZTTempoManager::notifyTempoChanged()
{
    tempoNotificationPending.store (true);
    deliverPendingNotifications();
}

void ZTTempoManager::notifyPlayStateChanged()
{
    playStateNotificationPending.store (true);
    deliverPendingNotifications();
}

void ZTTempoManager::deliverPendingNotifications()
{
    // Never waits: while another thread edits the list the notifications stay pending, and
    // listeners hear the values that are current when they are delivered.
    const juce::ScopedTryLock sl (listenersLock);
    if (! sl.isLocked())
        return;

    if (tempoNotificationPending.exchange (false))
        listeners.call ([this] (Listener& l) { l.tempoChanged (getBpm(), getSamplesPerBeat()); });

    if (playStateNotificationPending.exchange (false))
        listeners.call ([this] (Listener& l) { l.playStateChanged (isPlaying()); });
}
