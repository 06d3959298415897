#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>

/*  Carries notes between the on-screen keyboard's state and the blocks without the audio thread
    ever taking the keyboard state's lock: notes played on the on-screen keyboard reach the next
    block, spread over it in the order and relative timing in which they were played (those more
    than 500 ms older than the newest are dropped); the notes of every block come back to the
    keyboard state so that it shows them as held.

    Threads: construction, destruction and showIncomingNotes (also run by a 30 ms timer) on the
    message thread, where the on-screen keyboard plays into the state; processNextMidiBuffer on
    the audio thread. The two directions are single-producer, single-consumer FIFOs of fixed
    size; a full FIFO drops the newest note. */
class ZTKeyboardStateBridge : private juce::MidiKeyboardState::Listener,
                              private juce::Timer
{
public:
    static constexpr int capacity = 512;
    static constexpr juce::uint32 ageLimitMs = 500;

    explicit ZTKeyboardStateBridge (juce::MidiKeyboardState& state);
    ~ZTKeyboardStateBridge() override;

    /** Audio thread: hands the block's note events to the keyboard state and adds the notes
        played on the on-screen keyboard since the last block. */
    void processNextMidiBuffer (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Message thread: lets the keyboard state follow the notes of the blocks so far. */
    void showIncomingNotes();

private:
    struct Event
    {
        juce::uint32 stamp = 0;
        juce::uint8 bytes[3] {};
    };

    void handleNoteOn (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int channel, int note, float velocity) override;
    void timerCallback() override { showIncomingNotes(); }

    static bool push (juce::AbstractFifo& fifo, std::array<Event, capacity>& events, const Event& event) noexcept;
    void played (const juce::MidiMessage& message);
    void passIncoming (const juce::MidiBuffer& midi) noexcept;
    void addPlayed (juce::MidiBuffer& midi, int numSamples) noexcept;

    juce::MidiKeyboardState& state;
    juce::AbstractFifo playedFifo { capacity };   // message thread to audio thread
    std::array<Event, capacity> playedEvents;
    juce::AbstractFifo incomingFifo { capacity }; // audio thread to message thread
    std::array<Event, capacity> incomingEvents;
    std::array<Event, capacity> taken;            // the audio thread's own
    bool showingIncoming = false;

    JUCE_DECLARE_NON_COPYABLE (ZTKeyboardStateBridge)
};
