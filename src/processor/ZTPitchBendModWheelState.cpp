/*
 * Holds the current wheel values, tells listeners of changes and feeds strip movements into the
 * block's MIDI. A strip call queues a finished MIDI message, stores the value and tells the
 * listeners at once; the next block that gets the queue lock copies the queue to `taken` and adds
 * the messages. Incoming messages are followed before the queued ones are merged, so a strip
 * movement is not read back as an incoming change and told twice. The two locks are taken one
 * after the other here, not nested.
 */
#include "processor/ZTPitchBendModWheelState.h"

#include "processor/ZTQueuedEventTiming.h"

#include <utility>

namespace
{
// The framework's listener-list iterator links itself into the list for the length of one call
// and unlinks itself in its destructor. GCC 12 sees only the link and warns of a dangling
// pointer: a false positive, which later framework versions silence in the iterator itself.
template <typename ListenerListType, typename Callback>
void callEachListener (ListenerListType& listeners, Callback&& callback)
{
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call (std::forward<Callback> (callback));
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}
} // namespace

void ZTPitchBendModWheelState::addListener (Listener* listener)
{
    // The list's own array uses a dummy lock, so this lock is its only protection between threads.
    const juce::ScopedLock sl (listenersLock);
    listeners.add (listener);
}

void ZTPitchBendModWheelState::removeListener (Listener* listener)
{
    const juce::ScopedLock sl (listenersLock);
    listeners.remove (listener);
}

//==============================================================================
juce::MidiMessage ZTPitchBendModWheelState::pitchBendMessage (float value)
{
    // Maps -1 to 0 and 1 to 16383; 0 gives 8191.5, which the cast truncates to 8191. The clamp
    // keeps the result within 14 bits.
    const auto wheel = (int) ((juce::jlimit (-1.0f, 1.0f, value) + 1.0f) * 16383.0f * 0.5f);
    return juce::MidiMessage::pitchWheel (stripChannel, wheel);
}

juce::MidiMessage ZTPitchBendModWheelState::modWheelMessage (float value)
{
    return juce::MidiMessage::controllerEvent (stripChannel, 1, (int) (juce::jlimit (0.0f, 1.0f, value) * 127.0f));
}

void ZTPitchBendModWheelState::queuePitchBend (float value)
{
    queuePitchBendAt (value, juce::Time::getMillisecondCounter());
}

void ZTPitchBendModWheelState::queueModWheel (float value)
{
    queueModWheelAt (value, juce::Time::getMillisecondCounter());
}

void ZTPitchBendModWheelState::queuePitchBendAt (float value, juce::uint32 stampMs)
{
    queueMessage (pitchBendMessage (value), stampMs);
    // Stored before the listeners are told, because tellPitchBend() reads the value back from the
    // atomic.
    pitchBend.store (value, std::memory_order_relaxed);
    tellListeners (true, false);
}

void ZTPitchBendModWheelState::queueModWheelAt (float value, juce::uint32 stampMs)
{
    queueMessage (modWheelMessage (value), stampMs);
    modWheel.store (value, std::memory_order_relaxed);
    tellListeners (false, true);
}

void ZTPitchBendModWheelState::queueMessage (const juce::MidiMessage& message, juce::uint32 stampMs)
{
    const juce::ScopedLock sl (queueLock);

    // The queue is in stamp order: what is too old lies at its front. A full queue loses its
    // oldest message.
    int firstKept = 0;
    // Unsigned subtraction stays right when the millisecond counter wraps: stamp 4294967290
    // against 10 gives an age of 16. With 1000 and 1400 queued, a message at 1600 drops the first
    // (600) and keeps the second (200). Stamps must not run backwards, or the difference wraps to
    // a huge age and newer entries are dropped.
    while (firstKept < numQueued && stampMs - queue[(size_t) firstKept].stamp > queueAgeLimitMs)
        ++firstKept;
    if (numQueued - firstKept == maxQueuedMessages)
        ++firstKept;

    // Slides the survivors to the front, so index 0 is the oldest again and mergeQueued() can copy
    // one unbroken run.
    std::move (queue.begin() + firstKept, queue.begin() + numQueued, queue.begin());
    numQueued -= firstKept;

    auto& entry = queue[(size_t) numQueued++];
    entry.stamp = stampMs;
    // Pitch-wheel and controller messages are both exactly three bytes long.
    std::copy_n (message.getRawData(), 3, entry.bytes);
}

int ZTPitchBendModWheelState::getNumQueuedMessages() const
{
    const juce::ScopedLock sl (queueLock);
    return numQueued;
}

void ZTPitchBendModWheelState::tellListeners (bool pitchBendChanged, bool modWheelChanged)
{
    const juce::ScopedLock sl (listenersLock);
    if (pitchBendChanged)
        tellPitchBend (stripChannel);
    if (modWheelChanged)
        tellModWheel (stripChannel);
}

// The caller must hold listenersLock. The value is read once, so all listeners get the same one
// even if another thread stores a new value meanwhile.
void ZTPitchBendModWheelState::tellPitchBend (int channel)
{
    const auto value = getPitchBend();
    callEachListener (listeners, [&] (Listener& l) { l.pitchBendChanged (*this, channel, value); });
}

void ZTPitchBendModWheelState::tellModWheel (int channel)
{
    const auto value = getModWheel();
    callEachListener (listeners, [&] (Listener& l) { l.modWheelChanged (*this, channel, value); });
}

//==============================================================================
void ZTPitchBendModWheelState::trackPitchBendAndModWheel (juce::MidiBuffer& midi, int numSamples) noexcept
{
    {
        const juce::ScopedTryLock sl (listenersLock);
        // Changes left over from earlier blocks are told before this block's own, while the
        // atomics still hold the values from before it.
        if (sl.isLocked())
            tellUntoldChanges();
        trackIncoming (midi, sl.isLocked());
    }
    mergeQueued (midi, numSamples);
}

void ZTPitchBendModWheelState::tellUntoldChanges() noexcept
{
    // Several missed changes shrink to one call with the current value and the channel of the
    // latest. Only the audio thread touches these two fields, so they need no lock.
    if (untoldPitchBendChannel != 0)
        tellPitchBend (std::exchange (untoldPitchBendChannel, 0));
    if (untoldModWheelChannel != 0)
        tellModWheel (std::exchange (untoldModWheelChannel, 0));
}

void ZTPitchBendModWheelState::trackIncoming (const juce::MidiBuffer& midi, bool canTell) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes < 3)
            continue;

        const auto* bytes = metadata.data;
        const auto status = bytes[0] & 0xf0;
        const auto channel = (bytes[0] & 0x0f) + 1;

        if (status == 0xe0)
        {
            // The low seven bits come first: bytes 0 and 0 give -1, 127 and 127 give 1, and 0 and
            // 64 (8192) give about 0.00006, not exactly 0.
            const auto value = (float) (-1.0 + 2.0 * (bytes[1] + bytes[2] * 128) / 16383.0);
            // Equal bytes always compute to the same float, so an exact comparison is enough to
            // keep repeated messages from being told again.
            if (value == getPitchBend())
                continue;

            pitchBend.store (value, std::memory_order_relaxed);
            if (canTell)
                tellPitchBend (channel);
            else
                untoldPitchBendChannel = channel;
        }
        else if (status == 0xb0 && bytes[1] == 1)
        {
            const auto value = (float) bytes[2] / 127.0f;
            if (value == getModWheel())
                continue;

            modWheel.store (value, std::memory_order_relaxed);
            if (canTell)
                tellModWheel (channel);
            else
                untoldModWheelChannel = channel;
        }
    }
}

void ZTPitchBendModWheelState::mergeQueued (juce::MidiBuffer& midi, int numSamples) noexcept
{
    int numTaken = 0;
    {
        const juce::ScopedTryLock sl (queueLock);
        if (! sl.isLocked())
            return; // a strip is queueing: its messages go to the next block

        // Only the copy happens under the lock; the slower insertion into the MIDI buffer comes
        // after it is released, so a strip waits briefly at most.
        std::copy_n (queue.begin(), numQueued, taken.begin());
        numTaken = std::exchange (numQueued, 0);
    }

    if (numTaken == 0)
        return;

    // The queue is in stamp order, so the first and last entries bound the whole batch. The return
    // above guarantees at least one entry for the index numTaken - 1.
    const auto first = taken[0].stamp;
    const auto last = taken[(size_t) numTaken - 1].stamp;
    for (int i = 0; i < numTaken; ++i)
    {
        const auto& message = taken[(size_t) i];
        // addEvent() places an event after those already at the same position, so messages that
        // land on one sample keep the order in which they were queued.
        midi.addEvent (message.bytes, 3, ZTQueuedEventTiming::positionInBlock (message.stamp, first, last, numSamples));
    }
}
