/*
 * Carries notes between the on-screen keyboard and the audio thread through two FIFOs, one for
 * each direction. Notes played on screen enter playedFifo with a time stamp and addPlayed puts
 * them into a block; notes from the host enter incomingFifo and showIncomingNotes replays them
 * into the keyboard state. Each block passes its incoming notes on before the played ones are
 * added, so the latter are not shown a second time.
 */
#include "processor/ZTKeyboardStateBridge.h"

#include "processor/ZTQueuedEventTiming.h"

ZTKeyboardStateBridge::ZTKeyboardStateBridge (juce::MidiKeyboardState& keyboardState) : state (keyboardState)
{
    state.addListener (this);
    startTimer (30);
}

ZTKeyboardStateBridge::~ZTKeyboardStateBridge()
{
    stopTimer();
    state.removeListener (this);
}

bool ZTKeyboardStateBridge::push (juce::AbstractFifo& fifo, std::array<Event, capacity>& events, const Event& event) noexcept
{
    // When the FIFO is full both block sizes are 0 and the event is dropped, since neither side
    // may wait for the other.
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = event;
    return true;
}

//==============================================================================
void ZTKeyboardStateBridge::handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    played (juce::MidiMessage::noteOn (channel, note, velocity));
}

void ZTKeyboardStateBridge::handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity)
{
    played (juce::MidiMessage::noteOff (channel, note, velocity));
}

void ZTKeyboardStateBridge::played (const juce::MidiMessage& message)
{
    // The state also calls its listeners for the notes it is shown from the blocks, and from any
    // thread that plays into it; only the on-screen keyboard's own notes, on the message thread
    // (the FIFO's one producer), go to the audio thread.
    if (showingIncoming || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    Event event;
    event.stamp = juce::Time::getMillisecondCounter();
    std::copy_n (message.getRawData(), 3, event.bytes);
    push (playedFifo, playedEvents, event);
}

void ZTKeyboardStateBridge::showIncomingNotes()
{
    const juce::ScopedValueSetter<bool> showing (showingIncoming, true);
    const auto scope = incomingFifo.read (incomingFifo.getNumReady());
    scope.forEach ([this] (int index) {
        const auto& bytes = incomingEvents[(size_t) index].bytes;
        state.processNextMidiEvent (juce::MidiMessage (bytes[0], bytes[1], bytes[2]));
    });
}

//==============================================================================
void ZTKeyboardStateBridge::processNextMidiBuffer (juce::MidiBuffer& midi, int numSamples) noexcept
{
    passIncoming (midi);
    addPlayed (midi, numSamples);
}

void ZTKeyboardStateBridge::passIncoming (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        if (metadata.numBytes != 3)
            continue;

        // Masking off the channel lets notes of all 16 channels pass. Controller 123, all notes
        // off, goes along so that held keys are released on screen too.
        const auto status = metadata.data[0] & 0xf0;
        const bool allNotesOff = status == 0xb0 && metadata.data[1] == 123;
        if (status != 0x90 && status != 0x80 && ! allNotesOff)
            continue;

        Event event;
        std::copy_n (metadata.data, 3, event.bytes);
        push (incomingFifo, incomingEvents, event);
    }
}

void ZTKeyboardStateBridge::addPlayed (juce::MidiBuffer& midi, int numSamples) noexcept
{
    int numTaken = 0;
    const auto scope = playedFifo.read (playedFifo.getNumReady());
    // Copied out first because the newest stamp must be known before the oldest event can be
    // judged or placed.
    scope.forEach ([&] (int index) { taken[(size_t) numTaken++] = playedEvents[(size_t) index]; });

    if (numTaken == 0)
        return;

    const auto last = taken[(size_t) numTaken - 1].stamp;
    int firstKept = 0;
    // Age is counted back from the newest event, not from now. If the limit were 500, stamps 100,
    // 900 and 910 would drop the first, 810 older than the last. The newest has age 0, so the loop
    // cannot run past it.
    while (last - taken[(size_t) firstKept].stamp > ageLimitMs)
        ++firstKept;

    // Positions are reckoned from the oldest event kept, so dropped ones have no influence on the
    // timing.
    const auto first = taken[(size_t) firstKept].stamp;
    for (int i = firstKept; i < numTaken; ++i)
        midi.addEvent (taken[(size_t) i].bytes, 3,
                       ZTQueuedEventTiming::positionInBlock (taken[(size_t) i].stamp, first, last, numSamples));
}
