#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/**
    The engine's MPE note state: the framework's MPE instrument with a note list of fixed
    capacity, so that playing never allocates or frees on the audio thread.

    The framework keeps its playing notes in a growing array that every note-on may enlarge and
    every note-off shrinks again. This class plays the notes through its own list instead: one
    slot for every channel and key (16 x 128), which is exactly as many notes as can sound at
    once, because a second note-on of a playing channel and key retriggers it. The list keeps the
    order of arrival, as the framework's does, so "last note played", highest and lowest note,
    pitch bend, pressure, timbre, sustain, sostenuto and "reset all controllers" behave exactly as
    before.

    What stays with the framework: the zone layout and single-channel ("legacy") mode (their
    setters, and the zone messages that processNextMidiEvent reads), and the 14-bit pressure and
    timbre controllers. The framework's own note list stays empty.

    Threads: the engine's owner configures it under the engine lock; the notes are played inside
    the engine's block. Its notes are told to one listener, the engine. The engine releases the
    notes itself where the framework's setters would (releaseAllNotes is not virtual there): a
    layout change, a switch of mode, a rate change and turning every voice off.
*/
class ZTMPEInstrument : public juce::MPEInstrument
{
public:
    static constexpr int maxNotes = 16 * 128;

    /** A lower MPE zone of 15 member channels, as the framework's synthesiser starts with. */
    ZTMPEInstrument();

    /** The one listener told of every note change (the engine; set once, before playing). */
    void setNoteListener (Listener* listenerToTell) noexcept { noteListener = listenerToTell; }

    /** Which note a channel's pitch bend, pressure and timbre follow (the framework's setters of
        the same names write settings this class does not read). */
    void setPitchbendTracking (TrackingMode mode) noexcept { tracking[pitchbendDimension] = mode; }
    void setPressureTracking (TrackingMode mode) noexcept { tracking[pressureDimension] = mode; }
    void setTimbreTracking (TrackingMode mode) noexcept { tracking[timbreDimension] = mode; }

    //==============================================================================
    void processNextMidiEvent (const juce::MidiMessage& message) override;
    void noteOn (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOnVelocity) override;
    void noteOff (int midiChannel, int midiNoteNumber, juce::MPEValue midiNoteOffVelocity) override;
    void pitchbend (int midiChannel, juce::MPEValue value) override;
    void pressure (int midiChannel, juce::MPEValue value) override;
    void timbre (int midiChannel, juce::MPEValue value) override;
    void polyAftertouch (int midiChannel, int midiNoteNumber, juce::MPEValue value) override;
    void sustainPedal (int midiChannel, bool isDown) override;
    void sostenutoPedal (int midiChannel, bool isDown) override;

    /** Releases every note, newest first (hides the framework's, which sees only its own list). */
    void releaseAllNotes() noexcept;

    // The framework's queries of the same names would read its own, empty, list.
    int getNumPlayingNotes() const noexcept { return numNotes; }
    juce::MPENote getNote (int index) const noexcept;
    juce::MPENote getNote (int midiChannel, int midiNoteNumber) const noexcept;
    juce::MPENote getMostRecentNote (int midiChannel) const noexcept;

private:
    enum Dimension
    {
        pitchbendDimension,
        pressureDimension,
        timbreDimension,
        numDimensions
    };

    static juce::MPEValue& valueOf (juce::MPENote& note, Dimension dimension) noexcept;

    void resetAllControllers (int midiChannel) noexcept;
    void updateDimension (int midiChannel, Dimension dimension, juce::MPEValue value) noexcept;
    void updateDimensionMaster (bool isLowerZone, Dimension dimension, juce::MPEValue value) noexcept;
    void updateDimensionForNote (juce::MPENote& note, Dimension dimension, juce::MPEValue value) noexcept;
    void tellDimensionChanged (const juce::MPENote& note, Dimension dimension) noexcept;
    void updateNoteTotalPitchbend (juce::MPENote& note) noexcept;
    void handleSustainOrSostenuto (int midiChannel, bool isDown, bool isSostenuto) noexcept;
    juce::MPEValue initialValueForNewNote (int midiChannel, Dimension dimension) const noexcept;

    int indexOf (int midiChannel, int midiNoteNumber) const noexcept;
    int indexOfLastNotePlayed (int midiChannel) const noexcept;
    int indexOfTrackedNote (int midiChannel, TrackingMode mode) const noexcept;
    void keyStateChanged (int index) noexcept;
    void removeNoteAt (int index) noexcept;
    void releaseNoteAt (int index) noexcept;

    Listener* noteListener = nullptr;
    std::array<juce::MPENote, maxNotes> notes;
    int numNotes = 0;

    std::array<TrackingMode, numDimensions> tracking { lastNotePlayedOnChannel, lastNotePlayedOnChannel,
                                                       lastNotePlayedOnChannel };
    std::array<std::array<juce::MPEValue, 16>, numDimensions> lastValueReceivedOnChannel;
    std::array<bool, 16> isMemberChannelSustained {};

    JUCE_DECLARE_NON_COPYABLE (ZTMPEInstrument)
};

/** Gives the engine its note state before the framework's synthesiser is built on it. */
struct ZTMPEInstrumentHolder
{
    ZTMPEInstrument noteState;
};
