#pragma once

#include <juce_core/juce_core.h>

#include <array>

/**
    The client side of the MTS-ESP microtuning protocol: a master plug-in in the same host
    publishes a tuning through a shared library, and every client asks that library for the
    frequency of each note and whether a note should sound at all.

    The library is loaded at run time from its fixed system location only, never from a path
    that a preset, a setting or the environment could supply. Without the library, or when it
    lacks one of the functions used here, the client reports no master and changes nothing.

    Threads: construct and destroy on the message thread (loading, registering and
    deregistering happen there). The queries may be called from the audio thread; they only
    call into the master library, which the protocol designs for that.
*/
class ZTMTSClient
{
public:
    static constexpr const char* systemLibraryPath = "/usr/local/lib/libMTS.so";

    /** Loads the master library when it is present and registers with it. */
    ZTMTSClient();

    /** Deregisters and lets go of the library. */
    ~ZTMTSClient();

    bool isLibraryLoaded() const noexcept { return functions.loaded; }

    /** True while the library reports a master. */
    bool hasMaster() const noexcept;

    /** How far the master moves a MIDI note (0..127) from equal temperament at A4 = 440 Hz,
        in semitones; 0 without a master or outside 0..127. */
    double getRetuningInSemitones (int note) const noexcept;

    /** True when the master says that the note, on the given MIDI channel (0..15), should not
        sound; false without a master. */
    bool shouldFilterNote (int note, int channel) const noexcept;

    /** The master's name for its tuning; empty without a master. */
    juce::String getScaleName() const;

private:
    friend struct ZTMTSClientTestAccess;

    /** Where the library is loaded from: the system location unless a test has set its own. */
    static juce::String& libraryPathOverride();
    static juce::String libraryPath();

    void loadFunctions();

    struct Functions
    {
        bool loaded = false;
        void (*registerClient)() = nullptr;
        void (*deregisterClient)() = nullptr;
        bool (*hasMaster)() = nullptr;
        bool (*shouldFilterNote) (char note, char channel) = nullptr;
        const double* (*getTuningTable)() = nullptr;
        const char* (*getScaleName)() = nullptr;
    };

    juce::DynamicLibrary library;
    Functions functions;
    std::array<double, 128> equalTemperedFrequencies {};

    JUCE_DECLARE_NON_COPYABLE (ZTMTSClient)
};
