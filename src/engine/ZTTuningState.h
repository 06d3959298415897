#pragma once

#include "engine/TuningError.h"
#include "engine/ZTKeyboardMapping.h"
#include "engine/ZTMTSClient.h"
#include "engine/ZTPublishedObject.h"
#include "engine/ZTScalaScale.h"
#include "engine/ZTTuningTable.h"

#include <juce_core/juce_core.h>

#include <atomic>

/**
    At which pitch each key sounds: twelve-tone equal temperament with A4 at 440 Hz, a loaded
    Scala scale and keyboard mapping, a moved A4, or an MTS-ESP master that retunes every key.
    The engine never sees frequencies; it asks for the tuned note of a key, a fractional MIDI
    note number.

    Threads: getTunedNote and shouldFilterNote run on the audio thread and never wait, allocate
    or free. Everything else runs on the message thread. A change builds a complete new table
    first and publishes it whole; a failed load changes nothing. The MTS-ESP client is created
    and deleted on the message thread, and the audio thread is never inside a client that is
    being deleted.

    Scale and mapping files are read from regular local files only, of at most maxFileBytes.
*/
class ZTTuningState
{
public:
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;

    ZTTuningState();
    ~ZTTuningState();

    /** The fractional note at which a key sounds. */
    float getTunedNote (int key) const noexcept;

    /** True when an MTS-ESP master asks that the note not sound on that channel (0..15). */
    bool shouldFilterNote (int key, int channel) const noexcept;

    /** Equal temperament, standard keyboard, no files, A4 at 440 Hz, custom tuning off. */
    void revertToDefaultTuning();

    /** Tunes key 69 to hz with the standard keyboard (a loaded mapping is dropped); values
        below 50 or above 1000 Hz are ignored. */
    void remapA4 (float hz);

    void resetKeyboardMapping();
    void resetScale();

    /** Read a local .scl or .kbm file and make it sound. Throw Tunings::TuningError on a
        remote location, a missing, unreadable or oversized file or text that does not parse;
        the tuning, the files and the flags then stay as they were. */
    void loadScaleFile (const juce::URL& location);
    void loadKeyboardMappingFile (const juce::URL& location);

    /** Creates (on) or deregisters and deletes (off) the MTS-ESP client. */
    void setMTSClientEnabled (bool enabled);
    bool isMTSClientEnabled() const noexcept { return mtsClientEnabled.load(); }

    /** True while the client is registered with a master that is present. */
    bool hasMTSMaster() const;
    juce::String getMTSScaleName() const;

    const juce::URL& getScaleFile() const noexcept { return scaleFile; }
    const juce::URL& getKeyboardMappingFile() const noexcept { return keyboardMappingFile; }
    float getA4Frequency() const noexcept { return a4Frequency; }
    bool isCustomTuning() const noexcept { return customTuning.load(); }

    /** The table that sounds (message thread). */
    const ZTTuningTable& getTuningTable() const noexcept { return *table.getForWriter(); }

    static constexpr float lowestA4 = 50.0f;
    static constexpr float highestA4 = 1000.0f;

private:
    static juce::String readLocalFile (const juce::URL& location, const juce::String& kind);

    /** Builds the table for a scale and a mapping (which may throw) and makes it sound. */
    void rebuild (const ZTScalaScale& newScale, const ZTKeyboardMapping& newMapping);

    std::atomic<bool> customTuning { false };
    ZTScalaScale scale;
    ZTKeyboardMapping keyboardMapping;
    ZTPublishedObject<ZTTuningTable> table;
    juce::URL scaleFile;
    juce::URL keyboardMappingFile;
    float a4Frequency = 440.0f;

    std::atomic<bool> mtsClientEnabled { true };
    ZTPublishedObject<ZTMTSClient> mtsClient;

    JUCE_DECLARE_NON_COPYABLE (ZTTuningState)
};
