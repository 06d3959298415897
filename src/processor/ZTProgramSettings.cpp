/*
 * Keeps the user's preferences in a JUCE properties file and carries them to the engine through
 * Target. applyAtConstruction brings the stored values into force; later the setters write a key
 * and update whatever depends on it, be it Target, the log level or a cached atomic. The MIDI
 * setters share one path, storeMidiSetting to applyMidiSettings, which reads the whole MIDI setup
 * again. The velocity and MPE curve values live in two shared objects, loaded and saved as groups.
 * settings() may be null, and reads then give their defaults.
 */
#include "ZTProgramSettings.h"

#include "foundation/ZTLog.h"

namespace key
{
    // These strings are the names under which values already stand in users' files. A changed
    // spelling would leave the stored value unfound, and the default would apply without any
    // message.
    const juce::String sampleEngineMode = "sampleEngineMode";
    const juce::String sampleEngineAutoMode = "sampleEngineAutoMode";
    const juce::String preloadBufferSize = "diskStreamingPreloadBufferSize";
    const juce::String readBufferSize = "diskStreamingReadBufferSize";
    const juce::String maxVoices = "maxVoices";
    const juce::String disableEffects = "disableEffectsWhenNotInUse";
    const juce::String detailedLogging = "detailedLoggingEnabled";
    const juce::String midiOutput = "midiOutputEnabled";
    const juce::String keyboardFollowsComputer = "onscreenKeyboardShouldRespondToComputerKeyboard";
    const juce::String mpeEnabled = "mpeEnabled";
    const juce::String numMpeChannels = "numMPEChannels";
    const juce::String notePitchBendRange = "notePitchBendRange";
    const juce::String masterPitchBendRange = "masterPitchBendRange";
    const juce::String midiInputChannel = "midiInputChannel";
    const juce::String barebonesLayout = "forceBarebonesLayout";
    const juce::String adjustedTuning = "selectSamplesBasedOnAdjustedTuning";
    const juce::String dontQueryForUpdate = "dontQueryForUpdate";
    const juce::String velocityOutLow = "velocityPreprocessorOutLow";
    const juce::String velocityOutHigh = "velocityPreprocessorOutHigh";
    const juce::String velocityDrive = "velocityPreprocessorDrive";
    const juce::String velocityCompression = "velocityPreprocessorCompression";
    const juce::String velocityRandom = "velocityPreprocessorRandom";
    const juce::String timbreSensitivity = "mpeTimbreSensitivity";
    const juce::String timbreMin = "mpeTimbreMin";
    const juce::String timbreMax = "mpeTimbreMax";
    const juce::String pressureSensitivity = "mpePressureSensitivity";
    const juce::String pressureMin = "mpePressureMin";
    const juce::String pressureMax = "mpePressureMax";
    const juce::String mtsClientEnabled = "mtsClientEnabled";
}

namespace
{
    constexpr int defaultMaxVoices = 100;
    constexpr int maximumVoices = 500;
    // JUCE's MPE zones accept 0 to 96 semitones for both the note and the master range, so a
    // clamped value passes into the layout unchanged.
    constexpr int maximumPitchBendRange = 96;
    constexpr int maximumMemberChannels = 15;
    // Used for the master range only when there is no settings file at all; with a file but no
    // stored key, the instrument's own range is used.
    constexpr int pitchBendRangeWithoutSettings = 2;

    // Every value but 1 becomes disk streaming, so a stored 0 or 7 gives mode 2 and no unknown
    // mode reaches the engine.
    int normaliseEngineMode (int mode)
    {
        return mode == ZTProgramSettings::engineModeInMemory ? ZTProgramSettings::engineModeInMemory
                                                             : ZTProgramSettings::engineModeDiskStreaming;
    }
}

// Only binds the references, which must outlive this object. Nothing is read or applied until
// applyAtConstruction is called.
ZTProgramSettings::ZTProgramSettings (ZTSettingsFiles& f, Target& t, ZTVelocityPreprocessor& v, ZTMPECurveSettings& m)
    : files (f), target (t), velocity (v), mpeCurves (m)
{
}

juce::PropertiesFile* ZTProgramSettings::settings() const
{
    return files.getUserSettings();
}

// Without a settings file the value is not stored, but the callers still apply it, so it holds for
// the running session.
void ZTProgramSettings::storeAndSave (const juce::String& name, const juce::var& value)
{
    if (auto* s = settings())
        s->setValue (name, value);
    files.saveIfNeeded();
}

int ZTProgramSettings::readInt (const juce::String& name, int defaultValue) const
{
    const auto* s = settings();
    return s != nullptr ? s->getIntValue (name, defaultValue) : defaultValue;
}

// Clamps the result whether it came from the file or from the default. With the limits 0 and 15, a
// stored 40 reads as 15 and a stored -3 as 0.
int ZTProgramSettings::readInt (const juce::String& name, int defaultValue, int minimum, int maximum) const
{
    return juce::jlimit (minimum, maximum, readInt (name, defaultValue));
}

double ZTProgramSettings::readDouble (const juce::String& name, double defaultValue, double minimum, double maximum) const
{
    const auto* s = settings();
    return juce::jlimit (minimum, maximum, s != nullptr ? s->getDoubleValue (name, defaultValue) : defaultValue);
}

bool ZTProgramSettings::readBool (const juce::String& name, bool defaultValue) const
{
    const auto* s = settings();
    return s != nullptr ? s->getBoolValue (name, defaultValue) : defaultValue;
}

void ZTProgramSettings::setLogLevelFor (bool detailed)
{
    // The level belongs to the shared ZTLog instance, not to this object, so it also holds for
    // other code that logs through that instance.
    ZTLog::getInstance()->setMinimumLevel (detailed ? ZTLog::levelInfo : ZTLog::levelWarning);
}

// Turns the voices off only when the mode really changes; asking for the mode already in use
// leaves sounding notes alone.
void ZTProgramSettings::takeEngineMode (int mode)
{
    if (mode == target.getEngineMode())
        return;
    target.setEngineMode (mode);
    target.turnOffAllVoicesNow();
}

//==============================================================================
void ZTProgramSettings::applyAtConstruction()
{
    auto* s = settings();
    // False without a settings file too, so the branches guarded by it may use s without another
    // null check.
    const auto has = [s] (const juce::String& name) { return s != nullptr && s->containsKey (name); };

    const auto mode = normaliseEngineMode (readInt (key::sampleEngineMode, engineModeDiskStreaming));
    bool rebuild = mode != target.getEngineMode();
    takeEngineMode (mode);

    // A size that was never stored is skipped rather than given a default, which leaves the target
    // with the size it already has.
    if (has (key::preloadBufferSize))
    {
        const auto frames = s->getIntValue (key::preloadBufferSize, 0);
        rebuild = rebuild || frames != target.getPreloadBufferSize();
        target.setPreloadBufferSize (frames);
    }
    if (has (key::readBufferSize))
    {
        const auto frames = s->getIntValue (key::readBufferSize, 0);
        rebuild = rebuild || frames != target.getReadBufferSize();
        target.setReadBufferSize (frames);
    }

    // Must follow the stored mode and sizes: with automatic mode on, updateAutoEngineMode puts
    // streaming and automatic sizes in their place. In the other order the stored sizes would
    // override the automatic ones.
    target.setAutoEngineMode (readBool (key::sampleEngineAutoMode, true));
    rebuild = true;
    target.updateAutoEngineMode();

    // Stored by the only writer, which clamps: applied as it is.
    if (has (key::maxVoices))
        target.setMaxVoices (s->getIntValue (key::maxVoices, defaultMaxVoices));

    target.setDisableEffectsWhenNotInUse (readBool (key::disableEffects, false));
    setLogLevelFor (readBool (key::detailedLogging, false));

    // Comes after the mode and both sizes are final, so the buffers are built once, with the
    // values that stay.
    if (rebuild)
        target.rebuildSampleBuffers();

    // isMidiOutputEnabled reads only the atomic, never the file, so the stored value has to be
    // copied into it here. The same holds for selectByAdjustedTuning.
    midiOutputEnabled = readBool (key::midiOutput, false);
    selectByAdjustedTuning = readInt (key::adjustedTuning, 0) != 0;
    target.setSelectSamplesBasedOnAdjustedTuning (selectByAdjustedTuning);
    applyMidiSettings();
    loadVelocityPreprocessorSettings();
    loadMpeSensitivitySettings();
    target.setMtsClientEnabled (readBool (key::mtsClientEnabled, true));
}

// With autoMode on, the engineMode and the two sizes passed in are ignored: the target's own
// choices replace them and are what the file receives. The file therefore records the values in
// force, and these are what applyAtConstruction finds next time.
void ZTProgramSettings::setEngineSettings (int newMaxVoices, bool autoMode, int engineMode, int readBufferSize, int preloadBufferSize)
{
    auto* s = settings();
    const auto store = [s] (const juce::String& name, const juce::var& value) { if (s != nullptr) s->setValue (name, value); };

    // The target and the file get the same limited number: 0 becomes 1 and 800 becomes 500.
    // applyAtConstruction relies on this when it applies the stored count without clamping.
    newMaxVoices = juce::jlimit (1, maximumVoices, newMaxVoices);
    target.setMaxVoices (newMaxVoices);
    store (key::maxVoices, newMaxVoices);

    // The automatic choice has to be made before the values are read back below; otherwise the old
    // mode and sizes would be stored.
    target.setAutoEngineMode (autoMode);
    target.updateAutoEngineMode();
    store (key::sampleEngineAutoMode, autoMode);

    if (autoMode)
    {
        engineMode = target.getEngineMode();
        readBufferSize = target.getReadBufferSize();
        preloadBufferSize = target.getPreloadBufferSize();
    }

    engineMode = normaliseEngineMode (engineMode);
    takeEngineMode (engineMode);
    store (key::sampleEngineMode, engineMode);

    // After automatic mode the size was just read from the target, so this comparison finds no
    // difference and the setter is not called again.
    if (readBufferSize != target.getReadBufferSize())
        target.setReadBufferSize (readBufferSize);
    store (key::readBufferSize, readBufferSize);

    if (preloadBufferSize != target.getPreloadBufferSize())
        target.setPreloadBufferSize (preloadBufferSize);
    store (key::preloadBufferSize, preloadBufferSize);

    // Runs on every call, even when only the voice count changed, and after all the setters, so
    // that the new buffers match the final mode and sizes.
    target.rebuildSampleBuffers();
    if (s != nullptr)
        s->saveIfNeeded();
}

int ZTProgramSettings::getMaxVoices() const { return readInt (key::maxVoices, defaultMaxVoices); }

void ZTProgramSettings::setDisableEffectsWhenNotInUse (bool disable)
{
    storeAndSave (key::disableEffects, disable);
    target.setDisableEffectsWhenNotInUse (disable);
}

bool ZTProgramSettings::getDisableEffectsWhenNotInUse() const { return readBool (key::disableEffects, false); }

void ZTProgramSettings::setDetailedLoggingEnabled (bool detailed)
{
    storeAndSave (key::detailedLogging, detailed);
    setLogLevelFor (detailed);
}

bool ZTProgramSettings::isDetailedLoggingEnabled() const { return readBool (key::detailedLogging, false); }

void ZTProgramSettings::setMidiOutputEnabled (bool enabled)
{
    storeAndSave (key::midiOutput, enabled);
    // Set even when nothing could be stored, since this atomic is all that isMidiOutputEnabled
    // looks at.
    midiOutputEnabled = enabled;
}

void ZTProgramSettings::setOnscreenKeyboardShouldRespondToComputerKeyboard (bool follows)
{
    if (auto* s = settings())
        s->setValue (key::keyboardFollowsComputer, follows);
    // Called after the value is set, so a listener that asks the getter already gets the new flag.
    // The function is empty while nobody listens, and calling an empty std::function would throw.
    if (onOnscreenKeyboardFlagChanged != nullptr)
        onOnscreenKeyboardFlagChanged (follows);
    files.saveIfNeeded();
}

bool ZTProgramSettings::getOnscreenKeyboardShouldRespondToComputerKeyboard() const
{
    return readBool (key::keyboardFollowsComputer, true);
}

//==============================================================================
void ZTProgramSettings::storeMidiSetting (const juce::String& name, const juce::var& value)
{
    // The value must be in the file object before applyMidiSettings runs, because that method
    // takes no arguments and reads each key back. Without a settings file it therefore applies the
    // defaults, not the value passed in.
    if (auto* s = settings())
        s->setValue (name, value);
    applyMidiSettings();
    files.saveIfNeeded();
}

void ZTProgramSettings::setMpeEnabled (bool enabled)
{
    storeMidiSetting (key::mpeEnabled, enabled);
}

void ZTProgramSettings::setNumMPEChannels (int channels)
{
    // A lower zone has at most 15 member channels, since channel 1 of the 16 is its master. With 0
    // members JUCE treats the zone as inactive.
    storeMidiSetting (key::numMpeChannels, juce::jlimit (0, maximumMemberChannels, channels));
}

void ZTProgramSettings::setNotePitchBendRange (int semitones)
{
    storeMidiSetting (key::notePitchBendRange, juce::jlimit (0, maximumPitchBendRange, semitones));
}

void ZTProgramSettings::setMasterPitchBendRange (int semitones)
{
    storeMidiSetting (key::masterPitchBendRange, juce::jlimit (0, maximumPitchBendRange, semitones));
}

void ZTProgramSettings::setMidiInputChannel (int channel)
{
    // 0 stands for all channels; 1 to 16 select a single one.
    storeMidiSetting (key::midiInputChannel, juce::jlimit (0, 16, channel));
}

// This getter and the two below return the file's number as it stands. The limits are applied by
// the setters and again in applyMidiSettings.
int ZTProgramSettings::getNumMPEChannels() const { return readInt (key::numMpeChannels, 15); }
int ZTProgramSettings::getNotePitchBendRange() const { return readInt (key::notePitchBendRange, 48); }
int ZTProgramSettings::getMidiInputChannel() const { return readInt (key::midiInputChannel, 0); }

// Until the user stores a range, the result follows the instrument, so it can change with the
// instrument. The target hears of such a change only when applyMidiSettings runs again.
int ZTProgramSettings::getMasterPitchBendRange() const
{
    const auto fallback = settings() != nullptr ? target.getInstrumentPitchBendRange() : pitchBendRangeWithoutSettings;
    return readInt (key::masterPitchBendRange, fallback);
}

void ZTProgramSettings::applyMidiSettings()
{
    const bool mpe = readBool (key::mpeEnabled, false);
    // Serves both modes: as the zone's master range with MPE on, and as the bend range of the
    // single-channel mode with it off.
    const auto master = juce::jlimit (0, maximumPitchBendRange, getMasterPitchBendRange());
    mpeEnabled = mpe;
    target.setMpeEnabled (mpe);

    if (mpe)
    {
        // A new layout has no active zones, so after setLowerZone the upper zone stays unused. The
        // input channel setting plays no part in this mode.
        juce::MPEZoneLayout layout;
        layout.setLowerZone (readInt (key::numMpeChannels, 15, 0, maximumMemberChannels),
                             readInt (key::notePitchBendRange, 48, 0, maximumPitchBendRange), master);
        target.setMpeZoneLayout (layout);
        return;
    }

    const auto channel = readInt (key::midiInputChannel, 0, 0, 16);
    // The end of a juce::Range is exclusive: channel 0 gives 1 to 17, all sixteen channels, and
    // channel 5 gives 5 to 6, channel 5 alone.
    target.setLegacyMidiMode (master, channel == 0 ? juce::Range<int> (1, 17) : juce::Range<int> (channel, channel + 1));
}

//==============================================================================
void ZTProgramSettings::setForceBarebonesLayout (bool force) { storeAndSave (key::barebonesLayout, force); }
bool ZTProgramSettings::getForceBarebonesLayout() const { return readBool (key::barebonesLayout, false); }

void ZTProgramSettings::setSelectSamplesBasedOnAdjustedTuning (bool select)
{
    // Stored as a number, 1 or 0; applyAtConstruction reads it as an integer and takes any value
    // other than 0 as on.
    storeAndSave (key::adjustedTuning, select ? 1 : 0);
    selectByAdjustedTuning = select;
    target.setSelectSamplesBasedOnAdjustedTuning (select);
}

void ZTProgramSettings::setShouldQueryForUpdates (bool query)
{
    if (auto* s = settings())
        s->setValue (key::dontQueryForUpdate, ! query);
}

bool ZTProgramSettings::getShouldQueryForUpdates() const { return ! readBool (key::dontQueryForUpdate, false); }

void ZTProgramSettings::setMtsClientEnabled (bool enabled)
{
    target.setMtsClientEnabled (enabled);
    files.openFiles();
    // settings() is called only after openFiles(), so the pointer is not one taken before the
    // files were opened. The target has the new state by then, whether or not it can be stored.
    if (auto* s = settings())
        s->setValue (key::mtsClientEnabled, enabled);
}

//==============================================================================
void ZTProgramSettings::loadVelocityPreprocessorSettings()
{
    velocity.outLow = readInt (key::velocityOutLow, 0, 0, 127);
    velocity.outHigh = readInt (key::velocityOutHigh, 127, 0, 127);
    velocity.drive = (float) readDouble (key::velocityDrive, 0.0, -1.0, 1.0);
    velocity.compression = (float) readDouble (key::velocityCompression, 0.0, -1.0, 1.0);
    // Read as a double, limited to 0 to 64, then cut to a whole number, so a stored 12.7 gives 12.
    velocity.random = (int) readDouble (key::velocityRandom, 0.0, 0.0, 64.0);
}

// Takes no values: it stores what the shared velocity object holds now, so the caller changes
// those fields first. Limits are applied when the values are loaded, not here.
void ZTProgramSettings::saveVelocityPreprocessorSettings()
{
    if (auto* s = settings())
    {
        // load() is written out because going from std::atomic to juce::var would need two
        // user-defined conversions, which C++ does not chain implicitly.
        s->setValue (key::velocityOutLow, velocity.outLow.load());
        s->setValue (key::velocityOutHigh, velocity.outHigh.load());
        s->setValue (key::velocityDrive, (double) velocity.drive.load());
        s->setValue (key::velocityCompression, (double) velocity.compression.load());
        s->setValue (key::velocityRandom, velocity.random.load());
    }
    files.saveIfNeeded();
}

void ZTProgramSettings::loadMpeSensitivitySettings()
{
    // Sensitivities are limited to -100 to 100 and the bounds to 0 to 1, so a stored sensitivity
    // of 250 loads as 100. With no stored keys the sensitivities are 0 and the bounds 0 and 1.
    mpeCurves.timbreSensitivity = (float) readDouble (key::timbreSensitivity, 0.0, -100.0, 100.0);
    mpeCurves.timbreMin = (float) readDouble (key::timbreMin, 0.0, 0.0, 1.0);
    mpeCurves.timbreMax = (float) readDouble (key::timbreMax, 1.0, 0.0, 1.0);
    mpeCurves.pressureSensitivity = (float) readDouble (key::pressureSensitivity, 0.0, -100.0, 100.0);
    mpeCurves.pressureMin = (float) readDouble (key::pressureMin, 0.0, 0.0, 1.0);
    mpeCurves.pressureMax = (float) readDouble (key::pressureMax, 1.0, 0.0, 1.0);
}

// Like saveVelocityPreprocessorSettings, this writes the shared object's current values, so a
// change must be made in mpeCurves before the call.
void ZTProgramSettings::saveMpeSensitivitySettings()
{
    if (auto* s = settings())
    {
        s->setValue (key::pressureSensitivity, (double) mpeCurves.pressureSensitivity.load());
        s->setValue (key::timbreSensitivity, (double) mpeCurves.timbreSensitivity.load());
        s->setValue (key::timbreMin, (double) mpeCurves.timbreMin.load());
        s->setValue (key::timbreMax, (double) mpeCurves.timbreMax.load());
        s->setValue (key::pressureMin, (double) mpeCurves.pressureMin.load());
        s->setValue (key::pressureMax, (double) mpeCurves.pressureMax.load());
    }
    files.saveIfNeeded();
}
