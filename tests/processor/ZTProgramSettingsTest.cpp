/*
 * Checks how program settings travel between the settings file, the settings object and the engine
 * of a real processor. Each fixture test works in a temporary home, optionally writes a settings
 * file, then starts the processor, which reads and applies the stored values while it is
 * constructed. Setters are checked on both sides: the value in use is read from the live objects,
 * and the value saved is read by opening the file afresh. The remaining tests examine the MPE and
 * velocity curve calculations on their own, without a processor.
 */
#include "processor/ZTAudioProcessor.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    // The processor is held by pointer so that a test can write the settings file before it exists
    // and can destroy it before the test ends. The temporary home is declared first and therefore
    // outlives it.
    struct ProgramSettingsFixture : ::testing::Test
    {
        const ZTScopedTemporaryHome home;
        std::unique_ptr<ZTAudioProcessor> processor;

        // Must be called before settings(), engine() or onDisk(), which all go through the pointer
        // filled here. Stored values have to be in place by then, because construction reads them.
        ZTAudioProcessor& start()
        {
            processor = std::make_unique<ZTAudioProcessor>();
            return *processor;
        }

        /** What another process would read from the file on disk now. */
        juce::String onDisk (const juce::String& key) const
        {
            // A new PropertiesFile loads from disk, so a value changed in memory but not yet saved
            // does not appear. The fallback text tells a missing key from an empty one, and
            // booleans read back as 1 or 0.
            juce::PropertiesFile file (processor->getSettingsFiles().getFile(), ZTSettingsFiles::makeOptions (false));
            return file.getValue (key, "absent");
        }

        /** Writes keys into the settings file before the processor starts. */
        void storeBeforeStart (std::initializer_list<std::pair<const char*, juce::var>> values)
        {
            // This holder is gone when the function returns, so it does not overlap with the one
            // the processor uses. An assertion failing here ends only this helper, not the calling
            // test.
            ZTSettingsFiles files ("Zentaro.xml");
            for (auto& [key, value] : values)
                files.getUserSettings()->setValue (key, value);
            ASSERT_TRUE (files.saveIfNeeded());
        }

        ZTProgramSettings& settings() { return processor->getProgramSettings(); }
        ZTEngineSettings& engine() { return processor->getEngineSettings(); }
    };
}

TEST_F (ProgramSettingsFixture, FreshInstallGivesTheDefaults)
{
    start();
    EXPECT_TRUE (engine().isAutoMode());
    EXPECT_EQ (engine().getEngineMode(), ZTProgramSettings::engineModeDiskStreaming);
    EXPECT_EQ (engine().getReadBufferSize(), 16384);
    EXPECT_EQ (engine().getMaxVoices(), 100);
    // The same limit is read from the settings and from the engine, which shows that construction
    // also applied it.
    EXPECT_EQ (settings().getMaxVoices(), 100);
    EXPECT_FALSE (engine().getDisableEffectsWhenNotInUse());
    EXPECT_EQ (ZTLog::getInstance()->getMinimumLevel(), ZTLog::levelWarning);
    EXPECT_TRUE (engine().isMtsClientEnabled());
    // Starting up already builds the buffers, so tests that count rebuilds must compare with a
    // count taken after the start.
    EXPECT_GE (engine().getNumBufferRebuilds(), 1);

    EXPECT_TRUE (engine().isLegacyModeEnabled());
    // The end of a juce::Range is exclusive, so 1 to 17 means channels 1 to 16. The input channel
    // 0 checked below stands for all of them; channel 5 would give the range 5 to 6.
    EXPECT_EQ (engine().getLegacyModeChannelRange(), juce::Range<int> (1, 17));
    EXPECT_EQ (engine().getLegacyModePitchbendRange(), 2);
    EXPECT_FALSE (settings().isMpeEnabled());
    EXPECT_EQ (settings().getNumMPEChannels(), 15);
    EXPECT_EQ (settings().getNotePitchBendRange(), 48);
    EXPECT_EQ (settings().getMasterPitchBendRange(), 2);
    EXPECT_EQ (settings().getMidiInputChannel(), 0);

    auto& velocity = processor->getVelocityPreprocessor();
    EXPECT_EQ (velocity.outLow.load(), 0);
    EXPECT_EQ (velocity.outHigh.load(), 127);
    EXPECT_EQ (velocity.drive.load(), 0.0f);
    EXPECT_EQ (velocity.compression.load(), 0.0f);
    EXPECT_EQ (velocity.random.load(), 0);
    auto& curves = processor->getMpeCurveSettings();
    // With factory values both curves return their input, checked at the two ends and at one point
    // between.
    for (float x : { 0.0f, 0.3f, 1.0f })
    {
        EXPECT_NEAR (curves.applyTimbreCurve (x), x, 1.0e-4f);
        EXPECT_NEAR (curves.applyPressureCurve (x), x, 1.0e-4f);
    }

    EXPECT_FALSE (settings().isMidiOutputEnabled());
    EXPECT_TRUE (settings().getOnscreenKeyboardShouldRespondToComputerKeyboard());
    EXPECT_FALSE (settings().getForceBarebonesLayout());
    EXPECT_FALSE (settings().getSelectSamplesBasedOnAdjustedTuning());
    EXPECT_TRUE (settings().getShouldQueryForUpdates());
    EXPECT_FALSE (settings().isDetailedLoggingEnabled());
}

TEST_F (ProgramSettingsFixture, StoredValuesAreReadAtConstructionWithTheirClamps)
{
    // Most values are out of range or oddly typed on purpose. Two keys, the ones for detailed
    // logging and MIDI output, differ in letter case from the names the setters write, and are
    // still expected to be found.
    storeBeforeStart ({ { "sampleEngineMode", 7 }, { "sampleEngineAutoMode", false },
                        { "diskStreamingReadBufferSize", 4096 }, { "maxVoices", 700 },
                        { "DETAILEDLOGGINGENABLED", true }, { "midiInputChannel", 5 },
                        { "masterPitchBendRange", 200 }, { "MidiOutputEnabled", true },
                        { "velocityPreprocessorOutHigh", 300 }, { "velocityPreprocessorDrive", -3.5 },
                        { "velocityPreprocessorRandom", 12.9 }, { "mpeTimbreSensitivity", 250.0 },
                        { "mpePressureMax", 0.75 }, { "mtsClientEnabled", false } });
    start();

    // The stored mode 7 is not a valid one, so disk streaming is used although automatic mode is
    // off.
    EXPECT_EQ (engine().getEngineMode(), ZTProgramSettings::engineModeDiskStreaming);
    EXPECT_EQ (engine().getReadBufferSize(), 4096);
    EXPECT_EQ (engine().getMaxVoices(), 500); // handed over as stored; the engine's pool stops at 500
    EXPECT_EQ (ZTLog::getInstance()->getMinimumLevel(), ZTLog::levelInfo);
    EXPECT_EQ (engine().getLegacyModeChannelRange(), juce::Range<int> (5, 6));
    // The stored master range of 200 is limited to 96 and also sets the pitch bend range used
    // while MPE is off.
    EXPECT_EQ (engine().getLegacyModePitchbendRange(), 96);
    EXPECT_TRUE (settings().isMidiOutputEnabled());
    EXPECT_EQ (processor->getVelocityPreprocessor().outHigh.load(), 127);
    // The drive stops at its lower limit of -1, and the fractional random amount 12.9 is cut to
    // 12, not rounded to 13.
    EXPECT_EQ (processor->getVelocityPreprocessor().drive.load(), -1.0f);
    EXPECT_EQ (processor->getVelocityPreprocessor().random.load(), 12);
    EXPECT_EQ (processor->getMpeCurveSettings().timbreSensitivity.load(), 100.0f);
    EXPECT_EQ (processor->getMpeCurveSettings().pressureMax.load(), 0.75f);
    EXPECT_FALSE (engine().isMtsClientEnabled());
}

TEST_F (ProgramSettingsFixture, InMemoryModeIsTakenWhenAutomaticModeIsOff)
{
    storeBeforeStart ({ { "sampleEngineMode", 1 }, { "sampleEngineAutoMode", false } });
    start();
    EXPECT_EQ (engine().getEngineMode(), ZTProgramSettings::engineModeInMemory);
    // Taking up the in-memory mode during construction shuts the voices down exactly once.
    EXPECT_EQ (engine().getNumVoiceShutdowns(), 1);
}

TEST_F (ProgramSettingsFixture, MidiSettersClampStoreAndApply)
{
    start();
    // Each row names a setter and its getter, the value given and the value that must come back.
    // The order matters: the last rows leave a master range of 12 and input channel 16, which the
    // checks after the loop rely on.
    const struct { void (ZTProgramSettings::*set) (int); int (ZTProgramSettings::*get)() const; int given, stored; } cases[] = {
        { &ZTProgramSettings::setNumMPEChannels, &ZTProgramSettings::getNumMPEChannels, 20, 15 },
        { &ZTProgramSettings::setNumMPEChannels, &ZTProgramSettings::getNumMPEChannels, -1, 0 },
        { &ZTProgramSettings::setNotePitchBendRange, &ZTProgramSettings::getNotePitchBendRange, 97, 96 },
        { &ZTProgramSettings::setMasterPitchBendRange, &ZTProgramSettings::getMasterPitchBendRange, -4, 0 },
        { &ZTProgramSettings::setMasterPitchBendRange, &ZTProgramSettings::getMasterPitchBendRange, 12, 12 },
        { &ZTProgramSettings::setMidiInputChannel, &ZTProgramSettings::getMidiInputChannel, -3, 0 },
        { &ZTProgramSettings::setMidiInputChannel, &ZTProgramSettings::getMidiInputChannel, 17, 16 },
    };
    for (auto& c : cases)
    {
        (settings().*c.set) (c.given);
        EXPECT_EQ ((settings().*c.get)(), c.stored) << c.given;
    }
    // The clamped value is what reaches the file, not the 17 that was passed.
    EXPECT_EQ (onDisk ("midiInputChannel"), "16");
    EXPECT_EQ (engine().getLegacyModeChannelRange(), juce::Range<int> (16, 17));
    EXPECT_EQ (engine().getLegacyModePitchbendRange(), 12);

    // The channel count and note range are set while MPE is still off, and must be picked up when
    // it is switched on. The zone then has 7 member channels, 24 semitones per note and the master
    // range of 12 from the table.
    settings().setNumMPEChannels (7);
    settings().setNotePitchBendRange (24);
    settings().setMpeEnabled (true);
    EXPECT_FALSE (engine().isLegacyModeEnabled());
    EXPECT_TRUE (settings().isMpeEnabled());
    EXPECT_TRUE (engine().isMpeEnabled());
    const auto zone = engine().getZoneLayout().getLowerZone();
    EXPECT_EQ (zone.numMemberChannels, 7);
    EXPECT_EQ (zone.perNotePitchbendRange, 24);
    EXPECT_EQ (zone.masterPitchbendRange, 12);
    EXPECT_FALSE (engine().getZoneLayout().getUpperZone().isActive());

    // Switching MPE off has to clear the lower zone as well as bring legacy mode back.
    settings().setMpeEnabled (false);
    EXPECT_TRUE (engine().isLegacyModeEnabled());
    EXPECT_FALSE (engine().isMpeEnabled());
    EXPECT_FALSE (engine().getZoneLayout().getLowerZone().isActive());
}

TEST_F (ProgramSettingsFixture, EngineSettingsAreClampedStoredAndRebuildTheBuffers)
{
    start();
    // Baselines are needed because startup has already counted rebuilds and may have counted voice
    // shutdowns.
    const auto rebuilds = engine().getNumBufferRebuilds();
    const auto shutdowns = engine().getNumVoiceShutdowns();

    // With automatic mode off, the mode and both buffer sizes are taken as given, while 0 voices
    // is raised to 1.
    settings().setEngineSettings (0, false, 1, 8192, 16384);
    EXPECT_EQ (onDisk ("maxVoices"), "1");
    EXPECT_EQ (onDisk ("sampleEngineMode"), "1");
    EXPECT_EQ (onDisk ("diskStreamingReadBufferSize"), "8192");
    EXPECT_EQ (onDisk ("diskStreamingPreloadBufferSize"), "16384");
    EXPECT_EQ (onDisk ("sampleEngineAutoMode"), "0");
    EXPECT_EQ (engine().getMaxVoices(), 1);
    EXPECT_EQ (engine().getEngineMode(), 1);
    // One call that changes several values causes one voice shutdown and one rebuild, and leaves
    // no rebuild pending.
    EXPECT_EQ (engine().getNumVoiceShutdowns(), shutdowns + 1);
    EXPECT_EQ (engine().getNumBufferRebuilds(), rebuilds + 1);
    EXPECT_FALSE (engine().needsBufferRebuild());

    // With automatic mode on, the given mode and sizes are set aside: mode 1 becomes 2 and the
    // engine picks its own buffers. The voice limit still follows the caller, with 900 cut to 500.
    settings().setEngineSettings (900, true, 1, 100, 200);
    EXPECT_EQ (onDisk ("maxVoices"), "500");
    EXPECT_EQ (onDisk ("sampleEngineMode"), "2");
    EXPECT_EQ (engine().getEngineMode(), 2);
    EXPECT_NE (engine().getReadBufferSize(), 100);
    // The file has to record the sizes in use, not the 100 and 200 that were passed.
    EXPECT_EQ (onDisk ("diskStreamingReadBufferSize"), juce::String (engine().getReadBufferSize()));
    EXPECT_EQ (onDisk ("diskStreamingPreloadBufferSize"), juce::String (engine().getPreloadBufferSize()));
}

TEST_F (ProgramSettingsFixture, SettersSaveAtOnceExceptTheTwoLeftToTheDelayedSave)
{
    start();
    // Each row changes one setting and names the key and text expected in the file directly
    // afterwards. The velocity and MPE fields are plain members, so their rows must also call the
    // save function; assigning alone writes nothing.
    const struct { std::function<void()> set; const char* key; const char* expected; } saved[] = {
        { [this] { settings().setDisableEffectsWhenNotInUse (true); }, "disableEffectsWhenNotInUse", "1" },
        { [this] { settings().setDetailedLoggingEnabled (true); }, "detailedLoggingEnabled", "1" },
        { [this] { settings().setMidiOutputEnabled (true); }, "midiOutputEnabled", "1" },
        { [this] { settings().setOnscreenKeyboardShouldRespondToComputerKeyboard (false); }, "onscreenKeyboardShouldRespondToComputerKeyboard", "0" },
        { [this] { settings().setMpeEnabled (true); }, "mpeEnabled", "1" },
        { [this] { settings().setForceBarebonesLayout (true); }, "forceBarebonesLayout", "1" },
        { [this] { settings().setSelectSamplesBasedOnAdjustedTuning (true); }, "selectSamplesBasedOnAdjustedTuning", "1" },
        { [this] { processor->getVelocityPreprocessor().outLow = 20; settings().saveVelocityPreprocessorSettings(); }, "velocityPreprocessorOutLow", "20" },
        { [this] { processor->getMpeCurveSettings().pressureMin = 0.25f; settings().saveMpeSensitivitySettings(); }, "mpePressureMin", "0.25" },
    };
    for (auto& c : saved)
    {
        c.set();
        // Read straight after the change, before a delayed save could have written it.
        EXPECT_EQ (onDisk (c.key), c.expected) << c.key;
    }
    EXPECT_TRUE (engine().getDisableEffectsWhenNotInUse());
    EXPECT_TRUE (settings().isMidiOutputEnabled());
    EXPECT_TRUE (settings().getSelectSamplesBasedOnAdjustedTuning());
    EXPECT_TRUE (engine().getSelectSamplesBasedOnAdjustedTuning());
    EXPECT_EQ (ZTLog::getInstance()->getMinimumLevel(), ZTLog::levelInfo);

    settings().setShouldQueryForUpdates (false);
    settings().setMtsClientEnabled (false);
    // These two have already taken effect in memory, as the next checks show, but are not in the
    // file yet.
    EXPECT_EQ (onDisk ("dontQueryForUpdate"), "absent");
    EXPECT_EQ (onDisk ("mtsClientEnabled"), "absent");
    EXPECT_FALSE (settings().getShouldQueryForUpdates());
    EXPECT_FALSE (engine().isMtsClientEnabled());

    // Destroying the processor writes what is pending. After this onDisk() cannot be used, as it
    // asks the processor for the file, so the path comes from a new holder.
    processor.reset(); // the holder saves what is left
    juce::PropertiesFile file (ZTSettingsFiles ("Zentaro.xml").getFile(), ZTSettingsFiles::makeOptions (false));
    // This key is stored in the opposite sense of its setter: switching update queries off writes
    // true.
    EXPECT_TRUE (file.getBoolValue ("dontQueryForUpdate"));
    // The fallback is true, so a missing key fails the check just as a wrong value would.
    EXPECT_FALSE (file.getBoolValue ("mtsClientEnabled", true));
}

TEST_F (ProgramSettingsFixture, MidiOutputIsEmptiedUnlessEnabled)
{
    start();
    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> audio (2, 64);
    // The disabled case comes first, so the second pass also shows that enabling takes effect on a
    // processor that is already prepared.
    for (bool enabled : { false, true })
    {
        settings().setMidiOutputEnabled (enabled);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        processor->processBlock (audio, midi);
        // The buffer that brings the host's events in also carries the output back, so the note
        // must be gone when output is off and still be there when it is on.
        EXPECT_EQ (midi.getNumEvents(), enabled ? 1 : 0);
    }
}

// The sensitivity is turned into an exponent: -100 gives 0.001, 0 gives 1 and 100 gives 20. A high
// one keeps the curve low until near the top, a low one lifts it almost at once.
TEST (ZTMPECurveSettingsTest, SensitivityBendsTheCurve)
{
    ZTMPECurveSettings curves;
    EXPECT_NEAR (curves.exponentFor (0.0), 1.0, 1.0e-6);
    EXPECT_NEAR (curves.exponentFor (-100.0), 0.001, 1.0e-6);
    EXPECT_NEAR (curves.exponentFor (100.0), 20.0, 1.0e-6);

    curves.timbreSensitivity = 100.0f;
    curves.timbreMin = 0.2f;
    curves.timbreMax = 0.6f;
    // The input is raised to the exponent first and then scaled between minimum and maximum. At
    // 0.5 this gives 0.2 + 0.4 * 0.5^20, barely above 0.2, while full input reaches the maximum of
    // 0.6.
    EXPECT_NEAR (curves.applyTimbreCurve (0.5f), 0.2f + 0.4f * std::pow (0.5f, 20.0f), 1.0e-6f);
    EXPECT_NEAR (curves.applyTimbreCurve (1.0f), 0.6f, 1.0e-6f);
    curves.pressureSensitivity = -100.0f;
    // With the default range of 0 to 1, 0.5^0.001 is about 0.9993, so half pressure is already
    // nearly full.
    EXPECT_NEAR (curves.applyPressureCurve (0.5f), std::pow (0.5f, 0.001f), 1.0e-5f);
}

TEST_F (ProgramSettingsFixture, MpeCurveValuesAreSetClampedWithoutTouchingTheFile)
{
    using Field = ZTMPECurveSettings::Field;
    auto& p = start();
    const auto inf = std::numeric_limits<float>::infinity();
    // Values outside the range stop at the nearest end, infinities included. Not-a-number has no
    // nearest end and gives 0 for a sensitivity and 1 for a maximum. The final rows leave the
    // pressure range at 0.25 to 0.75 for the checks further down.
    const struct
    {
        Field field;
        float given, held;
    } cases[] = {
        { Field::timbreSensitivity, 250.0f, 100.0f },  { Field::timbreSensitivity, -30.0f, -30.0f },
        { Field::pressureSensitivity, -inf, -100.0f }, { Field::pressureSensitivity, std::nanf (""), 0.0f },
        { Field::timbreMin, -0.5f, 0.0f },            { Field::timbreMax, 3.0f, 1.0f },
        { Field::timbreMax, std::nanf (""), 1.0f },   { Field::pressureMin, 0.25f, 0.25f },
        { Field::pressureMax, inf, 1.0f },            { Field::pressureMax, 0.75f, 0.75f },
    };
    for (const auto& c : cases)
    {
        p.setMpeCurveValue (c.field, c.given);
        EXPECT_FLOAT_EQ (p.getMpeCurveValue (c.field), c.held) << (int) c.field << " given " << c.given;
    }
    // Unlike the saving functions, this route changes only the values in use, so the keys never
    // appear in the file.
    EXPECT_EQ (onDisk ("mpeTimbreSensitivity"), "absent");
    EXPECT_EQ (onDisk ("mpePressureMax"), "absent");

    // What the voices hear: pressure now runs 0.25..0.75 on the 14-bit scale.
    const auto& curves = p.getMpeCurveSettings();
    // 0.25 * 16383 is 4095.75 and rounds to 4096; 0.75 * 16383 is 12287.25 and rounds to 12287.
    // The pressure sensitivity is back at 0 by now, so the curve is straight between these ends.
    EXPECT_EQ (curves.applyPressureCurve14 (0), (int) std::nearbyint (0.25 * 16383.0));
    EXPECT_EQ (curves.applyPressureCurve14 (16383), (int) std::nearbyint (0.75 * 16383.0));

    // Going through every field also catches one that the reset leaves out, since several were
    // moved away from their factory values above.
    p.getMpeCurveSettings().restoreFactoryValues();
    for (auto field : ZTMPECurveSettings::allFields)
        EXPECT_FLOAT_EQ (p.getMpeCurveValue (field), ZTMPECurveSettings::factoryValueOf (field));
}

TEST (ZTVelocityPreprocessorTest, BlendCurvesHaveTheirShapes)
{
    ZTVelocityPreprocessor velocity;
    // Expansion lifts the upper middle, with 0.6 going to about 0.86, whereas compression holds it
    // near one half: 0.6 gives 0.5 and 0.75 only about 0.516. Both run from about 0 to about 1,
    // but the ends are not exact, so the comparison allows 0.002.
    const struct { float x, expansion, compression; } points[] = {
        { 0.0f, -0.0003f, 0.0016f }, { 0.6f, 0.8626f, 0.5000f }, { 0.75f, 0.9356f, 0.5156f }, { 1.0f, 1.0003f, 0.9984f },
    };
    for (auto& p : points)
    {
        EXPECT_NEAR (velocity.expansionCurve (p.x), p.expansion, 2.0e-3f) << p.x;
        EXPECT_NEAR (velocity.compressionCurve (p.x), p.compression, 2.0e-3f) << p.x;
    }
}
