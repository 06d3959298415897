/*
 * Checks how a key becomes a sounding note, as a fractional MIDI note number, from three sources:
 * the A4 frequency, scale and keyboard mapping files, and an MTS-ESP master. A master that is
 * present decides for the keys it covers; without one the file tuning applies. The fixture gives
 * each test its own home folder and log and points the client at a library that does not exist, so
 * tests with a master choose the library before they create the tuning state. Two tests change the
 * tuning while a second thread reads it.
 */
#include "engine/ZTTuningState.h"
#include "foundation/ZTLog.h"

#include "ZTTuningTestTexts.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <sys/stat.h>

/** Points the MTS-ESP client at a library of the test's choosing. */
struct ZTMTSClientTestAccess
{
    static void useLibrary (const juce::String& path) { ZTMTSClient::libraryPathOverride() = path; }
};

namespace
{
// Used by default, so that a master installed on the machine cannot influence the results.
constexpr const char* noLibrary = "/nonexistent/folder/libMTS.so";

// The fractional MIDI note of a frequency: 440 Hz gives 69, 220 Hz gives 57, 432 Hz gives 68.68.
float noteOf (double hz)
{
    return (float) (69.0 + 12.0 * std::log2 (hz / 440.0));
}

/** Plays the stand-in master through the functions the test library adds for that. */
class TestMaster
{
public:
    // Opening the path the client also opens yields the same loaded library within the process, so
    // values set here are the ones the client reads. The reset clears what an earlier test left in
    // it.
    explicit TestMaster (const char* path = ZT_TEST_MTS_MASTER)
    {
        EXPECT_TRUE (library.open (path));
        reset = function<void()> ("testMaster_reset");
        setPresent = function<void (bool)> ("testMaster_setPresent");
        setFrequency = function<void (int, double)> ("testMaster_setFrequency");
        setFiltered = function<void (int, int, bool)> ("testMaster_setFiltered");
        numClients = function<int()> ("testMaster_numClients");
        reset();
    }

    void (*reset)() = nullptr;
    void (*setPresent) (bool) = nullptr;
    void (*setFrequency) (int, double) = nullptr;
    void (*setFiltered) (int, int, bool) = nullptr;
    int (*numClients)() = nullptr;

private:
    template <typename Signature>
    Signature* function (const char* name)
    {
        auto* f = reinterpret_cast<Signature*> (library.getFunction (name));
        EXPECT_NE (f, nullptr) << name;
        return f;
    }

    // Keeps the library loaded while the function pointers above are in use. Tests declare the
    // master before the tuning state, so it goes away last.
    juce::DynamicLibrary library;
};

class ZTTuningStateTest : public ::testing::Test
{
protected:
    ZTTuningStateTest()
    {
        { ZTLog::ScopedUser closeEarlierLog; }
        // Opened after the short-lived user above has come and gone, so that a log from before
        // this test is not carried on.
        logUser = std::make_unique<ZTLog::ScopedUser>();
        ZTMTSClientTestAccess::useLibrary (noLibrary);
    }

    ~ZTTuningStateTest() override { ZTMTSClientTestAccess::useLibrary ({}); }

    juce::URL writeFile (const juce::String& name, const juce::String& text)
    {
        const auto file = home.getTemporaryFolder().getChildFile (name);
        EXPECT_TRUE (file.replaceWithText (text));
        return juce::URL (file);
    }

    static void expectKeysUnchanged (const ZTTuningState& tuning)
    {
        // Runs past 0..127 on both sides, since keys outside the table must come back unchanged
        // too. The comparison is exact.
        for (int key = -10; key < 140; ++key)
            EXPECT_EQ (tuning.getTunedNote (key), (float) key) << key;
    }

    // Declared before the log user, so the temporary home is in place before the log opens and
    // outlives it.
    ZTScopedTemporaryHome home;
    std::unique_ptr<ZTLog::ScopedUser> logUser;
};
} // namespace

TEST_F (ZTTuningStateTest, WithoutFilesEveryKeyIsItself)
{
    ZTTuningState tuning;
    expectKeysUnchanged (tuning);
    EXPECT_FALSE (tuning.isCustomTuning());
    EXPECT_EQ (tuning.getA4Frequency(), 440.0f);
    EXPECT_TRUE (tuning.getScaleFile().isEmpty());
    EXPECT_TRUE (tuning.getKeyboardMappingFile().isEmpty());
}

TEST_F (ZTTuningStateTest, RemappingA4MovesEveryKey)
{
    ZTTuningState tuning;
    tuning.remapA4 (432.0f);
    // The offset 12 log2 (432 / 440) = -0.318 is the same for each key: 69 becomes 68.68 and 60
    // becomes 59.68.
    EXPECT_NEAR (tuning.getTunedNote (69), 69.0 + 12.0 * std::log2 (432.0 / 440.0), 1e-4);
    EXPECT_NEAR (tuning.getTunedNote (69), 68.68, 0.005);
    EXPECT_NEAR (tuning.getTunedNote (60), 60.0 + 12.0 * std::log2 (432.0 / 440.0), 1e-4);
    EXPECT_TRUE (tuning.isCustomTuning());
    EXPECT_EQ (tuning.getA4Frequency(), 432.0f);

    // Values just outside 50 to 1000 Hz, and NaN, leave the previous 432 in force. 1000 itself is
    // accepted further down.
    for (float ignored : { 40.0f, 49.9f, 1000.5f, 1200.0f, std::nanf ("") })
    {
        SCOPED_TRACE (ignored);
        tuning.remapA4 (ignored);
        EXPECT_EQ (tuning.getA4Frequency(), 432.0f);
        EXPECT_NEAR (tuning.getTunedNote (69), 68.68, 0.005);
    }

    tuning.remapA4 (440.0f);
    EXPECT_NEAR (tuning.getTunedNote (69), 69.0f, 1e-4);
    // Sounds like the default again but still counts as custom: setting A4 marks the tuning, and
    // reverting is what clears the mark.
    EXPECT_TRUE (tuning.isCustomTuning());

    // Key 127 at A4 = 1000 Hz lies above 13 kHz and is reported at the note of 13 kHz.
    tuning.remapA4 (1000.0f);
    // Unlimited, key 127 would be 1000 x 2^(58 / 12), about 28500 Hz.
    EXPECT_NEAR (tuning.getTunedNote (127), noteOf (13000.0), 1e-4);
    EXPECT_NEAR (tuning.getTunedNote (127), 127.62, 0.005);
}

TEST_F (ZTTuningStateTest, LoadedFilesSoundAsComputed)
{
    ZTTuningState tuning;
    const auto scl = writeFile ("just.scl", justScale);
    const auto kbm = writeFile ("white.kbm", whiteKeyMapping);
    tuning.loadScaleFile (scl);
    tuning.loadKeyboardMappingFile (kbm);

    EXPECT_TRUE (tuning.isCustomTuning());
    EXPECT_EQ (tuning.getScaleFile(), scl);
    EXPECT_EQ (tuning.getKeyboardMappingFile(), kbm);
    // Ratios over key 60 at 264 Hz: 9/8 gives 297, 5/4 gives 330, 5/3 gives 440 and 15/8 gives
    // 495. Key 61 sounds like 60, and key 12, four octaves down, is 264 / 16 = 16.5 Hz.
    for (auto [key, hz] : { std::pair { 60, 264.0 }, { 61, 264.0 }, { 62, 297.0 }, { 64, 330.0 }, { 69, 440.0 },
                            { 71, 495.0 }, { 57, 220.0 }, { 36, 66.0 }, { 12, 16.5 } })
        EXPECT_NEAR (tuning.getTunedNote (key), noteOf (hz), 0.001) << key;

    // The low keys too are within a tenth of a cent of their table frequency.
    const auto& table = tuning.getTuningTable();
    for (int key = 0; key < 128; ++key)
    {
        const double hz = table.getFrequency (key);
        // Outside 8 to 13000 Hz the reported note is limited, so such a key is compared with
        // itself and just the keys within the range are really tested.
        const float expected = hz >= 8.0 && hz <= 13000.0 ? noteOf (hz) : tuning.getTunedNote (key);
        EXPECT_NEAR (tuning.getTunedNote (key), expected, 0.001) << key;
    }
}

TEST_F (ZTTuningStateTest, FailedLoadsKeepWhatSoundsAndSayWhy)
{
    ZTTuningState tuning;
    const auto scl = writeFile ("just.scl", justScale);
    const auto kbm = writeFile ("white.kbm", whiteKeyMapping);
    tuning.loadScaleFile (scl);
    tuning.loadKeyboardMappingFile (kbm);

    const auto oversized = home.getTemporaryFolder().getChildFile ("huge.scl");
    {
        // The repeated bytes alone reach the size limit and the text before them takes the file
        // over it. The inner block closes the stream, so the file is complete before it is loaded.
        juce::FileOutputStream out (oversized);
        out.writeString ("Huge\n1\n2/1\n");
        out.writeRepeatedByte ('!', (size_t) ZTTuningState::maxFileBytes);
    }

    const auto fifo = home.getTemporaryFolder().getChildFile ("pipe.scl");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Each location is tried both as a scale and as a mapping, and each entry holds a part of the
    // message expected for either use.
    struct Case
    {
        juce::URL location;
        const char* asScale;
        const char* asMapping;
    };
    const Case cases[] {
        { writeFile ("bad.scl", "Bad\n2\n100.0\n"), "announces 2 notes but lists 1", "expected the map size" },
        { writeFile ("bad.kbm", "12\n0\n127\n"), "the scale has no notes", "ends before the middle key" },
        { juce::URL ("https://example.com/tunings/remote.scl"), "is not a local file", "is not a local file" },
        { juce::URL (home.getTemporaryFolder().getChildFile ("missing.scl")), "does not exist", "does not exist" },
        { juce::URL (oversized), "is larger than", "is larger than" },
        // A device and a pipe have no size and no end (a pipe without a writer does not even open).
        { juce::URL (juce::File ("/dev/zero")), "is not a regular file", "is not a regular file" },
        { juce::URL (fifo), "is not a regular file", "is not a regular file" },
    };

    for (bool asMapping : { false, true })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.location.toString (false) + (asMapping ? " as mapping" : " as scale"));
            try
            {
                if (asMapping)
                    tuning.loadKeyboardMappingFile (c.location);
                else
                    tuning.loadScaleFile (c.location);
                // Reached when the load did not throw, which is the failure here.
                ADD_FAILURE() << "loaded";
            }
            catch (const Tunings::TuningError& e)
            {
                EXPECT_TRUE (e.getMessage().contains (asMapping ? c.asMapping : c.asScale)) << e.what();
            }

            // Both earlier files must still be in force: 297 Hz on key 62 needs the scale, and key
            // 61 sounds like key 60 because of the mapping.
            EXPECT_NEAR (tuning.getTunedNote (62), noteOf (297.0), 0.001);
            EXPECT_NEAR (tuning.getTunedNote (61), noteOf (264.0), 0.001);
            EXPECT_EQ (tuning.getScaleFile(), scl);
            EXPECT_EQ (tuning.getKeyboardMappingFile(), kbm);
            EXPECT_TRUE (tuning.isCustomTuning());
        }
    }

    try
    {
        tuning.loadScaleFile (cases[0].location);
    }
    catch (const Tunings::TuningError& e)
    {
        EXPECT_EQ (e.getMessage(), "the scale announces 2 notes but lists 1");
    }
}

TEST_F (ZTTuningStateTest, ResetsKeepCustomTuningAndA4UntilReverted)
{
    ZTTuningState tuning;
    tuning.remapA4 (432.0f);
    tuning.loadScaleFile (writeFile ("just.scl", justScale));
    // Key 60 is nine semitones below key 69 in equal temperament: 432 x 2^(-9 / 12) = 256.9 Hz.
    const double middleCAt432 = 432.0 * std::exp2 (-0.75);

    // Key 69 stays at 432 Hz.
    EXPECT_NEAR (tuning.getTunedNote (69), noteOf (432.0), 0.001);
    // With the standard keyboard, key 69 is nine keys above key 60: one period and two notes
    // of the seven-note scale, 2 x 5/4 above it.
    EXPECT_NEAR (tuning.getTunedNote (60), noteOf (432.0 / 2.5), 0.001);

    tuning.resetScale();
    // Back to equal steps but still from A4 = 432, because removing the scale does not touch the
    // reference pitch.
    EXPECT_NEAR (tuning.getTunedNote (60), noteOf (middleCAt432), 0.001);
    EXPECT_TRUE (tuning.getScaleFile().isEmpty());
    EXPECT_TRUE (tuning.isCustomTuning());

    tuning.resetKeyboardMapping();
    // Dropping the mapping also drops the 432 Hz reference from the sound, yet the A4 value
    // reported below stays 432 until the tuning is reverted.
    EXPECT_NEAR (tuning.getTunedNote (69), 69.0f, 0.001);
    EXPECT_TRUE (tuning.isCustomTuning());
    EXPECT_EQ (tuning.getA4Frequency(), 432.0f);

    // Gives the revert a loaded file to clear as well.
    tuning.loadKeyboardMappingFile (writeFile ("white.kbm", whiteKeyMapping));
    tuning.revertToDefaultTuning();
    EXPECT_FALSE (tuning.isCustomTuning());
    EXPECT_EQ (tuning.getA4Frequency(), 440.0f);
    EXPECT_TRUE (tuning.getKeyboardMappingFile().isEmpty());
    expectKeysUnchanged (tuning);
}

TEST_F (ZTTuningStateTest, ANewTuningReachesTheAudioThreadWhole)
{
    ZTTuningState tuning;
    tuning.remapA4 (432.0f);
    // The two offsets are -0.318 and +0.389 semitones. 432 is set before the thread starts, so a
    // read may find no other value than these two.
    const float at432 = tuning.getTunedNote (69), at450 = noteOf (450.0);

    std::atomic<bool> running { true };
    std::atomic<int> strayReads { 0 }, reads { 0 };
    std::thread audio ([&]
    {
        while (running)
        {
            // Within one tuning every key is the same distance from its equal-tempered self.
            const float offset = tuning.getTunedNote (69) - 69.0f;
            if (std::abs (offset - (at432 - 69.0f)) > 1e-4f && std::abs (offset - (at450 - 69.0f)) > 1e-4f)
                ++strayReads;
            for (int key = 0; key < 128; ++key)
            {
                // A key read in the middle of a change may belong to the old or the new tuning,
                // but has to match one of them.
                const float note = tuning.getTunedNote (key);
                if (std::abs (note - key - (at432 - 69.0f)) > 1e-3f && std::abs (note - key - (at450 - 69.0f)) > 1e-3f)
                    ++strayReads;
            }
            ++reads;
        }
    });

    // Continues past 300 rounds until the reader has made 200 passes, so the two threads really
    // overlap even if the reader starts late.
    for (int round = 0; round < 300 || reads < 200; ++round)
        tuning.remapA4 (round % 2 == 0 ? 450.0f : 432.0f);

    running = false;
    audio.join();
    EXPECT_EQ (strayReads.load(), 0);
    EXPECT_GT (reads.load(), 0);
}

TEST_F (ZTTuningStateTest, MTSMasterRetunesEveryKeyAndFiltersNotes)
{
    ZTMTSClientTestAccess::useLibrary (ZT_TEST_MTS_MASTER);
    // The reset in this constructor comes before the tuning state registers, so the count of one
    // client below is the state's own.
    TestMaster master;
    ZTTuningState tuning;
    tuning.loadScaleFile (writeFile ("just.scl", justScale));
    EXPECT_EQ (master.numClients(), 1);
    EXPECT_TRUE (tuning.hasMTSMaster());
    EXPECT_EQ (tuning.getMTSScaleName(), "Test master scale");

    struct Case
    {
        int key;
        double masterHz;
        float tunedNote;
    };
    // The master's frequency decides, whatever the key: key 70 at 440 Hz reads as 69, and key 60
    // tuned a quarter semitone up reads as 60.25.
    const Case cases[] {
        { 60, 440.0 * std::exp2 ((60.25 - 69.0) / 12.0), 60.25f },
        { 69, 432.0, 69.0f + 12.0f * std::log2 (432.0f / 440.0f) },
        { 70, 440.0, 69.0f },
        { 0, 440.0 * std::exp2 ((0.0 - 69.0) / 12.0), 0.0f },
        { 127, 440.0 * std::exp2 ((126.5 - 69.0) / 12.0), 126.5f },
    };
    for (const auto& c : cases)
        master.setFrequency (c.key, c.masterHz);
    for (const auto& c : cases)
        EXPECT_NEAR (tuning.getTunedNote (c.key), c.tunedNote, 1e-4) << c.key;

    // Keys the master does not cover keep the file tuning's place.
    EXPECT_EQ (tuning.getTunedNote (-3), -3.0f);

    // Filtering goes by key and channel together: key 61 is dropped on channel 0 and still plays
    // on channel 1.
    master.setFiltered (61, 0, true);
    master.setFiltered (64, 9, true);
    EXPECT_TRUE (tuning.shouldFilterNote (61, 0));
    EXPECT_FALSE (tuning.shouldFilterNote (61, 1));
    EXPECT_FALSE (tuning.shouldFilterNote (62, 0));
    EXPECT_TRUE (tuning.shouldFilterNote (64, 9));

    // With the master gone the file tuning sounds and nothing is filtered.
    master.setPresent (false);
    EXPECT_FALSE (tuning.hasMTSMaster());
    // The scale loaded at the start takes over: key 69 is 2 x 5/4 = 2.5 times key 60, so 261.6 x
    // 2.5 = 654 Hz, note 75.86.
    EXPECT_NEAR (tuning.getTunedNote (69), noteOf (440.0 * std::exp2 (-9.0 / 12.0) * 2.5), 0.001);
    EXPECT_FALSE (tuning.shouldFilterNote (61, 0));
}

TEST_F (ZTTuningStateTest, SwitchingTheClientOffReturnsToTheFileTuning)
{
    ZTMTSClientTestAccess::useLibrary (ZT_TEST_MTS_MASTER);
    TestMaster master;
    {
        ZTTuningState tuning;
        tuning.loadScaleFile (writeFile ("just.scl", justScale));
        tuning.loadKeyboardMappingFile (writeFile ("white.kbm", whiteKeyMapping));
        master.setFrequency (62, 300.0);
        master.setFiltered (62, 0, true);
        EXPECT_NEAR (tuning.getTunedNote (62), noteOf (300.0), 1e-4);

        tuning.setMTSClientEnabled (false);
        EXPECT_FALSE (tuning.isMTSClientEnabled());
        // Switching off deregisters the client at the master, and key 62 falls from the master's
        // 300 Hz to the 297 Hz of the files.
        EXPECT_EQ (master.numClients(), 0);
        EXPECT_NEAR (tuning.getTunedNote (62), noteOf (297.0), 0.001);
        EXPECT_FALSE (tuning.shouldFilterNote (62, 0));

        tuning.setMTSClientEnabled (true);
        // Enabling twice must not register a second client.
        tuning.setMTSClientEnabled (true);
        EXPECT_EQ (master.numClients(), 1);
        EXPECT_NEAR (tuning.getTunedNote (62), noteOf (300.0), 1e-4);
    }
    EXPECT_EQ (master.numClients(), 0);
}

TEST_F (ZTTuningStateTest, SwitchingTheClientWhileTheAudioThreadReads)
{
    ZTMTSClientTestAccess::useLibrary (ZT_TEST_MTS_MASTER);
    TestMaster master;
    master.setFrequency (69, 432.0);
    ZTTuningState tuning;
    const float fromMaster = noteOf (432.0);

    std::atomic<bool> running { true };
    std::atomic<int> strayReads { 0 }, reads { 0 };
    std::thread audio ([&]
    {
        while (running)
        {
            const float note = tuning.getTunedNote (69);
            // Two results are possible: exactly 69 while the client is off, or 68.68 from the
            // master. Anything else was read in the middle of a switch.
            if (note != 69.0f && std::abs (note - fromMaster) > 1e-4f)
                ++strayReads;
            // The result is not checked; the call is there to overlap with the switching as well.
            tuning.shouldFilterNote (69, 0);
            ++reads;
        }
    });

    for (int round = 0; round < 200 || reads < 2000; ++round)
        tuning.setMTSClientEnabled (round % 2 != 0);
    // The loop may end on either state, so the client is switched on explicitly before the count
    // of one is checked.
    tuning.setMTSClientEnabled (true);

    running = false;
    audio.join();
    EXPECT_EQ (strayReads.load(), 0);
    EXPECT_EQ (master.numClients(), 1);
}

TEST_F (ZTTuningStateTest, AnIncompleteLibraryIsNoMaster)
{
    ZTMTSClientTestAccess::useLibrary (ZT_TEST_MTS_MASTER_INCOMPLETE);
    TestMaster master (ZT_TEST_MTS_MASTER_INCOMPLETE);
    // Would move key 69 to 68.68 if the client used this library, so the unchanged keys below show
    // that it does not.
    master.setFrequency (69, 432.0);

    ZTTuningState tuning;
    EXPECT_FALSE (tuning.hasMTSMaster());
    EXPECT_EQ (master.numClients(), 0);
    expectKeysUnchanged (tuning);
    EXPECT_TRUE (ZTLog::getInstance()->getLines().joinIntoString ("\n").contains ("lacks MTS_GetTuningTable"));
}

TEST_F (ZTTuningStateTest, WithoutTheLibraryNothingChangesAndNothingIsLoggedAboveInformation)
{
    auto log = ZTLog::getInstance();
    // Set before the tuning state exists: information lines are dropped from here on, and anything
    // that its construction or the switching logs at warning level or above would make the lines
    // differ.
    log->setMinimumLevel (ZTLog::levelWarning);
    const auto linesBefore = log->getLines();

    ZTTuningState tuning;
    EXPECT_FALSE (tuning.hasMTSMaster());
    EXPECT_TRUE (tuning.isMTSClientEnabled());
    expectKeysUnchanged (tuning);
    EXPECT_FALSE (tuning.shouldFilterNote (60, 0));
    EXPECT_EQ (tuning.getMTSScaleName(), "");
    tuning.setMTSClientEnabled (false);
    tuning.setMTSClientEnabled (true);
    tuning.remapA4 (432.0f);
    EXPECT_NEAR (tuning.getTunedNote (69), noteOf (432.0), 1e-4);

    EXPECT_EQ (log->getLines(), linesBefore);
}
