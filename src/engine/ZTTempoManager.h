#pragma once

#include "effects/ZTTempoSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The tempo and transport state that note sequences, beat-based player times and
    tempo-synchronised effects follow.

    Threads: updateFromHost runs on the audio thread at the start of every block, so listeners
    are called on the audio thread. setSampleRate runs where the host prepares the processor.
    Listeners may be added and removed on any thread at any time, also while the audio thread
    notifies: the audio thread only try-locks the list, and when an edit is under way it keeps
    the notification for its next attempt (the next block) instead of waiting. removeListener
    waits for a running notification to end, so a removed listener is never called again and
    may be destroyed at once. The values are atomics that any thread may read. */
class ZTTempoManager : public ZTTempoSource
{
public:
    using Listener = ZTTempoSource::Listener;

    static constexpr float defaultBpm = 120.0f;

    ZTTempoManager() = default;

    void addListener (Listener* listener) override;
    void removeListener (Listener* listener) override;

    /** Audio thread, every block: keeps the host's position, takes its tempo (120 when it
        gives none or one outside 0..1000 BPM, both ends excluded) and its playing flag. */
    void updateFromHost (juce::AudioPlayHead* playHead);

    /** Stores a changed tempo, recomputes the derived values and tells the listeners. */
    void setBpm (float newBpm);

    /** Stores a changed rate, recomputes the derived values and tells the listeners. */
    void setSampleRate (double newSampleRate);

    /** Stores a changed playing flag and tells the listeners. */
    void setPlaying (bool shouldBePlaying);

    /** Tell every listener the current tempo or playing flag, changed or not. */
    void notifyTempoChanged();
    void notifyPlayStateChanged();

    float getBpm() const noexcept override { return bpm.load (std::memory_order_relaxed); }
    float getSecondsPerBeat() const noexcept { return secondsPerBeat.load (std::memory_order_relaxed); }
    float getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    float getSamplesPerBeat() const noexcept { return samplesPerBeat.load (std::memory_order_relaxed); }

    /** Samples per beat at 120 BPM, whatever the current tempo. */
    float getFixedTempoSamplesPerBeat() const noexcept
    {
        return fixedTempoSamplesPerBeat.load (std::memory_order_relaxed);
    }

    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

    /** The host's last position as updateFromHost received it; audio thread only. */
    const juce::Optional<juce::AudioPlayHead::PositionInfo>& getLastPosition() const noexcept
    {
        return lastPosition;
    }

private:
    static float tempoFromPosition (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position);

    void recomputeDerivedValues();
    void deliverPendingNotifications();

    using ListenerArray = juce::Array<Listener*, juce::DummyCriticalSection>;

    juce::CriticalSection listenersLock;
    juce::ListenerList<Listener, ListenerArray> listeners;
    std::atomic<bool> tempoNotificationPending { false };
    std::atomic<bool> playStateNotificationPending { false };

    juce::Optional<juce::AudioPlayHead::PositionInfo> lastPosition;
    std::atomic<float> bpm { defaultBpm };
    std::atomic<bool> playing { false };
    std::atomic<float> secondsPerBeat { 0.5f };
    std::atomic<float> sampleRate { 44100.0f };
    std::atomic<float> samplesPerBeat { 22050.0f };
    std::atomic<float> fixedTempoSamplesPerBeat { 22050.0f };

    JUCE_DECLARE_NON_COPYABLE (ZTTempoManager)
};
