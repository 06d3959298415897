#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/*  The current pitch-bend and mod-wheel positions, kept in step with the block's MIDI, and the
    queue of wheel movements made on the on-screen strips, which the next block merges.

    Threads:
    - Message thread (the strips): queuePitchBend and queueModWheel take the queue lock for as
      long as it takes to add one message and drop those older than 500 ms (fixed storage, no
      allocation), then store the value and tell the listeners, outside the queue lock.
    - Audio thread: trackPitchBendAndModWheel only try-locks the queue lock, just to move the
      queued messages into its own preallocated buffer; when a strip holds it, the messages stay
      queued for the next block. Listeners hear the block's wheel changes on the audio thread,
      never under the queue lock: the listener list has its own lock, which the audio thread
      only try-locks; a change it could not tell is told at its next try.
    - addListener and removeListener: any thread but the audio thread. removeListener waits for a
      running notification, so a removed listener is never called again.
    - The values are atomics that any thread may read. Before the first wheel message the pitch
      bend is centred (0) and the mod wheel at rest (0), as the strips rest. */
class ZTPitchBendModWheelState
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pitchBendChanged (ZTPitchBendModWheelState& state, int channel, float value) = 0;
        virtual void modWheelChanged (ZTPitchBendModWheelState& state, int channel, float value) = 0;
    };

    static constexpr int maxQueuedMessages = 256;
    static constexpr juce::uint32 queueAgeLimitMs = 500;
    static constexpr int stripChannel = 1;

    ZTPitchBendModWheelState() = default;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    /** A movement of the pitch-bend strip (-1..1) or the mod-wheel strip (0..1), stamped now. */
    void queuePitchBend (float value);
    void queueModWheel (float value);

    /** The same with a given millisecond stamp. */
    void queuePitchBendAt (float value, juce::uint32 stampMs);
    void queueModWheelAt (float value, juce::uint32 stampMs);

    /** Audio thread, once per block: follows the block's pitch-wheel messages and controller 1,
        then adds the queued strip messages to the block, spread in their relative timing. */
    void trackPitchBendAndModWheel (juce::MidiBuffer& midi, int numSamples) noexcept;

    float getPitchBend() const noexcept { return pitchBend.load (std::memory_order_relaxed); }
    float getModWheel() const noexcept { return modWheel.load (std::memory_order_relaxed); }
    int getNumQueuedMessages() const;

    /** The strips' messages: 14-bit (value + 1) x 16383 / 2, and controller 1 at value x 127. */
    static juce::MidiMessage pitchBendMessage (float value);
    static juce::MidiMessage modWheelMessage (float value);

private:
    struct QueuedMessage
    {
        juce::uint32 stamp = 0;
        juce::uint8 bytes[3] {};
    };

    void queueMessage (const juce::MidiMessage& message, juce::uint32 stampMs);
    void trackIncoming (const juce::MidiBuffer& midi, bool canTell) noexcept;
    void tellUntoldChanges() noexcept;
    void mergeQueued (juce::MidiBuffer& midi, int numSamples) noexcept;
    void tellPitchBend (int channel);
    void tellModWheel (int channel);
    void tellListeners (bool pitchBendChanged, bool modWheelChanged);

    juce::CriticalSection queueLock;
    std::array<QueuedMessage, maxQueuedMessages> queue;
    int numQueued = 0;
    std::array<QueuedMessage, maxQueuedMessages> taken; // the audio thread's own

    std::atomic<float> pitchBend { 0.0f };
    std::atomic<float> modWheel { 0.0f };

    juce::CriticalSection listenersLock;
    juce::ListenerList<Listener, juce::Array<Listener*, juce::DummyCriticalSection>> listeners;

    // The channel of a change the audio thread could not tell yet (0 when none).
    int untoldPitchBendChannel = 0;
    int untoldModWheelChannel = 0;

    JUCE_DECLARE_NON_COPYABLE (ZTPitchBendModWheelState)
};
