// SFZ and EXS instruments made in the test, opened through the file manager and played through
// the processor's block processing: their keys, velocity layers, loops and envelopes are heard.
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestExsFiles.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 441; // 10 ms

struct Note
{
    int number;
    int velocity;
};

struct ZTImportedInstrumentTest : ::testing::Test
{
    ZTImportedInstrumentTest()
    {
        folder.createDirectory();
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void writeSine (const juce::String& relative, double frequency, int length, int loopStart = -1, int loopEnd = -1)
    {
        ZTTestSine sine;
        sine.frequency = frequency;
        sine.lengthInSamples = length;
        sine.loopStart = loopStart;
        sine.loopEnd = loopEnd;
        writeSineFile (folder.getChildFile (relative), sine);
    }

    bool open (const juce::File& file)
    {
        auto& files = processor.getFileManager();
        if (! files.openFile (juce::URL (file), false, false, 3).success)
            return false;
        // The load, and the files of any zone added after it, are waited for by their own ends.
        if (! ZTRunMessageLoopUntil ([&] { return ! files.isLoadInProgress() && ! files.areSamplesOfEditsLoading(); }))
            return false;

        // The template's reverb and chorus would blur what the instrument itself plays.
        for (auto effect : processor.getPresetTree().getChildWithName ("effects"))
            effect.setProperty ("enabled", false, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return true;
    }

    bool openSfz (const juce::String& text)
    {
        const auto file = folder.getChildFile ("Programs/Instrument.sfz");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return open (file);
    }

    /** Renders the blocks and keeps channel 0; the note starts at block 0 and ends at `releaseBlock`. */
    juce::Array<float> play (Note note, int numBlocks, int releaseBlock = -1)
    {
        juce::Array<float> left;
        juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note.number, (juce::uint8) note.velocity), 0);
            if (b == releaseBlock)
                midi.addEvent (juce::MidiMessage::noteOff (1, note.number), 0);
            processor.processBlock (buffer, midi);
            left.addArray (buffer.getReadPointer (0), blockSize);
        }
        // Let every voice die away so the next note starts from silence.
        juce::MidiBuffer allOff;
        allOff.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        for (int b = 0; b < 300; ++b)
        {
            processor.processBlock (buffer, allOff);
            allOff.clear();
        }
        return left;
    }

    static float rms (const juce::Array<float>& samples, double fromSeconds, double toSeconds)
    {
        const auto from = (int) (fromSeconds * sampleRate), to = std::min (samples.size(), (int) (toSeconds * sampleRate));
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) samples[i] * samples[i];
        return to > from ? (float) std::sqrt (sum / (to - from)) : 0.0f;
    }

    static double frequency (const juce::Array<float>& samples, double fromSeconds, double toSeconds)
    {
        const auto from = (int) (fromSeconds * sampleRate), to = std::min (samples.size(), (int) (toSeconds * sampleRate));
        int crossings = 0;
        for (int i = from + 1; i < to; ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
                ++crossings;
        return crossings * sampleRate / (to - from);
    }

    const ZTScopedTemporaryHome home;
    juce::File folder = home.getTemporaryFolder().getChildFile ("Instrument");
    ZTAudioProcessor processor;
};
} // namespace

TEST_F (ZTImportedInstrumentTest, AnSfzInstrumentPlaysEachKeyAtItsPitchAndEachVelocityLayer)
{
    writeSine ("Samples/Soft A4.wav", 440.0, 88200);
    writeSine ("Samples/Hard A4.wav", 880.0, 88200);
    ASSERT_TRUE (openSfz ("<group> lovel=1 hivel=64 ampeg_release=0.01\r\n"
                          "<region> sample=..\\Samples\\Soft A4.wav lokey=c4 hikey=c6 pitch_keycenter=a4\r\n"
                          "<group> lovel=65 hivel=127 ampeg_release=0.01\r\n"
                          "<region> sample=../Samples/Hard A4.wav lokey=c4 hikey=c6 pitch_keycenter=a4\r\n"));
    ASSERT_EQ (processor.getSampler().getNumSounds(), 2);

    struct Case
    {
        Note note;
        double hertz;
    };
    const Case cases[] = {
        { { 69, 40 }, 440.0 },            // the soft layer at its own key
        { { 81, 40 }, 880.0 },            // an octave up
        { { 64, 40 }, 440.0 * std::pow (2.0, -5.0 / 12.0) },
        { { 69, 100 }, 880.0 },           // the hard layer
        { { 74, 127 }, 880.0 * std::pow (2.0, 5.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        const auto played = play (c.note, 60);
        EXPECT_GT (rms (played, 0.1, 0.5), 0.01f) << "note " << c.note.number << " velocity " << c.note.velocity;
        EXPECT_NEAR (frequency (played, 0.1, 0.5), c.hertz, c.hertz * 0.02)
            << "note " << c.note.number << " velocity " << c.note.velocity;
    }

    const auto outside = play ({ 50, 100 }, 40);
    EXPECT_LT (rms (outside, 0.0, 0.4), 1.0e-4f) << "a key below every region";
}

TEST_F (ZTImportedInstrumentTest, AnSfzLoopKeepsAShortSampleSoundingAndAOneShotEnds)
{
    // 0.1 s of a 441 Hz sine: the loop spans whole periods, so it continues without a click.
    writeSine ("Samples/Short.wav", 441.0, 4410);
    ASSERT_TRUE (openSfz ("<region> sample=../Samples/Short.wav key=60 loop_mode=loop_continuous loop_start=1000 loop_end=3999\n"
                          "<region> sample=../Samples/Short.wav key=62 loop_mode=one_shot\n"));

    const auto looped = play ({ 60, 100 }, 100);
    EXPECT_GT (rms (looped, 0.6, 1.0), 0.05f);
    EXPECT_NEAR (frequency (looped, 0.6, 1.0), 441.0, 5.0);

    const auto oneShot = play ({ 62, 100 }, 100);
    EXPECT_GT (rms (oneShot, 0.02, 0.08), 0.05f);
    EXPECT_LT (rms (oneShot, 0.6, 1.0), 0.01f * rms (looped, 0.6, 1.0));
}

TEST_F (ZTImportedInstrumentTest, AnSfzLoopModeDecidesWhetherAFileWithLoopPointsLoopsAndWhenItStops)
{
    // Both files carry loop points of their own, as many recorded samples do: 0.1 s and 0.5 s.
    writeSine ("Samples/Short.wav", 441.0, 4410, 1000, 3999);
    writeSine ("Samples/Half.wav", 441.0, 22050, 1000, 3999);

    struct Case
    {
        const char* loopMode;
        const char* sample;
        int releaseBlock; // -1 holds the key to the end
        double lateFrom, lateTo;
        bool soundsLate; // still sounding between those seconds
    };
    const Case cases[] = {
        { "", "Short.wav", -1, 0.6, 0.9, true }, // the file's own loop
        { "loop_mode=loop_continuous", "Short.wav", -1, 0.6, 0.9, true },
        { "loop_mode=no_loop", "Short.wav", -1, 0.6, 0.9, false },
        { "loop_mode=one_shot", "Short.wav", -1, 0.6, 0.9, false },
        // A key let go after 50 ms: a one-shot plays on to its end, a zone without a loop stops.
        { "loop_mode=one_shot", "Half.wav", 5, 0.2, 0.45, true },
        { "loop_mode=no_loop", "Half.wav", 5, 0.2, 0.45, false },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (openSfz (juce::String ("<region> sample=../Samples/") + c.sample + " key=60 ampeg_release=0.01 "
                              + c.loopMode + "\n"));
        const auto played = play ({ 60, 100 }, 100, c.releaseBlock);
        const auto what = juce::String (c.sample) + " " + c.loopMode + " released at block " + juce::String (c.releaseBlock);
        EXPECT_GT (rms (played, 0.01, 0.04), 0.05f) << what;
        const auto late = rms (played, c.lateFrom, c.lateTo);
        if (c.soundsLate)
            EXPECT_GT (late, 0.05f) << what;
        else
            EXPECT_LT (late, 1.0e-3f) << what;
    }
}

// A key's note and the noise of its release, as sampled instruments carry them; and keys that
// carry nothing but release noises (key-off clicks mapped on keys of their own, as sampled pianos
// and guitars map them), which sound when they are let go, and only then.
TEST_F (ZTImportedInstrumentTest, AnSfzReleaseRegionSoundsWhenTheKeyIsLetGo)
{
    writeSine ("Samples/Note.wav", 441.0, 44100);
    writeSine ("Samples/Release.wav", 882.0, 44100);
    for (const auto* trigger : { "trigger=release", "trigger=release_key" })
    {
        ASSERT_TRUE (openSfz (juce::String ("<region> sample=../Samples/Note.wav key=60 ampeg_release=0.01\n")
                              + "<region> sample=../Samples/Release.wav key=60 ampeg_release=0.01 " + trigger + "\n"
                              + "<region> sample=../Samples/Release.wav lokey=61 hikey=62 pitch_keycenter=61 ampeg_release=0.01 "
                              + trigger + "\n"));
        // Held for 0.3 s, then let go.
        const auto played = play ({ 60, 100 }, 60, 30);
        EXPECT_NEAR (frequency (played, 0.05, 0.29), 441.0, 10.0) << trigger << ": the note alone while the key is held";
        EXPECT_GT (rms (played, 0.32, 0.5), 0.05f) << trigger << ": the release region after the key is let go";
        EXPECT_NEAR (frequency (played, 0.32, 0.5), 882.0, 15.0) << trigger;

        struct Case
        {
            int key;
            int heldBlocks;
        };
        for (const auto c : { Case { 61, 30 }, Case { 62, 10 }, Case { 62, 60 } })
        {
            const auto what = juce::String (trigger) + ", key " + juce::String (c.key) + " alone, held for "
                              + juce::String (c.heldBlocks * 10) + " ms";
            const auto held = c.heldBlocks / 100.0;
            const auto releaseOnly = play ({ c.key, 100 }, c.heldBlocks + 30, c.heldBlocks);
            EXPECT_LT (rms (releaseOnly, 0.0, held), 1.0e-4f) << what << ": nothing while the key is down";
            EXPECT_GT (rms (releaseOnly, held + 0.02, held + 0.2), 0.05f) << what << ": the release region once it is up";
            const auto hertz = 882.0 * std::pow (2.0, (c.key - 61) / 12.0);
            EXPECT_NEAR (frequency (releaseOnly, held + 0.02, held + 0.2), hertz, hertz * 0.02) << what;
        }
    }
}

TEST_F (ZTImportedInstrumentTest, AnSfzEnvelopeShapesTheAttackSustainAndRelease)
{
    writeSine ("Samples/Tone.wav", 441.0, 176400);
    ASSERT_TRUE (openSfz ("<region> sample=../Samples/Tone.wav key=60 ampeg_attack=0.3 ampeg_release=0.02\n"
                          "<region> sample=../Samples/Tone.wav key=62 ampeg_attack=0 ampeg_sustain=25 ampeg_decay=0.05 ampeg_release=1.5\n"));

    const auto slow = play ({ 60, 127 }, 150, 100);
    const auto fast = play ({ 62, 127 }, 150, 100);

    const auto fullSustain = rms (slow, 0.5, 0.9);
    ASSERT_GT (fullSustain, 0.05f);
    // A slow attack starts quietly; the other starts at full level and decays to its sustain.
    EXPECT_LT (rms (slow, 0.0, 0.01), 0.25f * fullSustain);
    EXPECT_GT (rms (fast, 0.0, 0.01), 2.5f * rms (fast, 0.5, 0.9));
    // A sustain of 25 % holds a quarter of the level of a full sustain.
    EXPECT_NEAR (rms (fast, 0.5, 0.9) / fullSustain, 0.25f, 0.03f);
    // After the note ends at 1 s, a short release is gone while the long one still sounds.
    EXPECT_LT (rms (slow, 1.2, 1.4), 0.01f * fullSustain);
    EXPECT_GT (rms (fast, 1.2, 1.4), 0.3f * rms (fast, 0.5, 0.9));
}

TEST_F (ZTImportedInstrumentTest, AnExsInstrumentPlaysItsZonesAtTheirPitchesAndLoops)
{
    writeSine ("Samples/Low.wav", 441.0, 4410);
    writeSine ("Samples/High.wav", 882.0, 88200);

    ZTTestExsInstrument exs;
    exs.bigEndian = true;
    ZTTestExsInstrument::Zone low;
    low.rootKey = 60, low.keyLow = 48, low.keyHigh = 64, low.sampleIndex = 0, low.groupIndex = 0;
    low.loopOn = true, low.loopStart = 1000, low.loopEnd = 4000;
    ZTTestExsInstrument::Zone high;
    high.rootKey = 72, high.keyLow = 65, high.keyHigh = 84, high.sampleIndex = 1, high.groupIndex = 0;
    high.velocityRangeOn = true, high.velocityLow = 1, high.velocityHigh = 127;
    exs.zones = { low, high };
    exs.groups = { { "Keys", 0, 0, -1 } };
    exs.samples = { { "Low.wav" }, { "High.wav" } };
    ASSERT_TRUE (open (exs.write (folder.getChildFile ("Keys.exs"))));
    ASSERT_EQ (processor.getSampler().getNumSounds(), 2);

    struct Case
    {
        Note note;
        double hertz;
    };
    const Case cases[] = {
        { { 60, 100 }, 441.0 },
        { { 55, 100 }, 441.0 * std::pow (2.0, -5.0 / 12.0) },
        { { 72, 100 }, 882.0 },
        { { 67, 100 }, 882.0 * std::pow (2.0, -5.0 / 12.0) },
    };
    for (const auto& c : cases)
    {
        const auto played = play (c.note, 80);
        // The low zone's 0.1 s sample only sounds this late through its loop.
        EXPECT_GT (rms (played, 0.4, 0.8), 0.01f) << "note " << c.note.number;
        EXPECT_NEAR (frequency (played, 0.4, 0.8), c.hertz, c.hertz * 0.02) << "note " << c.note.number;
    }
}

// Files dropped or opened by mistake, or broken on disk, import nothing: the instrument that
// was playing stays as it was, in its tree, its sound and the file it came from, and the
// loading status carries the reason as an error line.
TEST_F (ZTImportedInstrumentTest, AFileThatCannotBeImportedKeepsTheLoadedInstrumentAndSaysWhy)
{
    writeSine ("Samples/Tone.wav", 441.0, 88200);
    ASSERT_TRUE (openSfz ("<region> sample=../Samples/Tone.wav key=60 ampeg_release=0.01\n"));
    auto& files = processor.getFileManager();
    const auto loadedUrl = files.getCurrentUrl();
    const auto loadedTree = processor.getPresetTree().toXmlString();
    const auto heard = play ({ 60, 100 }, 40);
    ASSERT_GT (rms (heard, 0.1, 0.35), 0.05f);

    const auto wave = folder.getChildFile ("Samples/Tone.wav");
    auto write = [this] (const juce::String& name, const juce::String& text) {
        const auto file = folder.getChildFile (name);
        file.replaceWithText (text);
        return file;
    };
    auto copyOfWave = [&] (const juce::String& name) {
        const auto file = folder.getChildFile (name);
        wave.copyFileTo (file);
        return file;
    };
    const auto pipe = folder.getChildFile ("Pipe.sfz");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    juce::MemoryBlock headerOnly (84, true); // a valid signature and no chunk after the header
    std::memcpy (static_cast<char*> (headerOnly.getData()) + 16, "TBOS", 4);
    const auto emptyExs = folder.getChildFile ("Header.exs");
    emptyExs.replaceWithData (headerOnly.getData(), headerOnly.getSize());
    ZTTestExsInstrument withoutSamples;
    withoutSamples.zones.resize (2);
    withoutSamples.zones[1].sampleIndex = 4;
    const auto noSampleExs = withoutSamples.write (folder.getChildFile ("No Samples.exs"));

    struct Case
    {
        juce::File file;
        juce::String reason;
    };
    auto quoted = [] (const juce::String& format, const juce::File& file) {
        return "The " + format + " file \"" + file.getFullPathName() + "\" ";
    };
    const auto missingSfz = folder.getChildFile ("Gone.sfz"), missingExs = folder.getChildFile ("Gone.exs");
    const auto emptySfz = write ("Empty.sfz", {}), blankSfz = write ("Blank.sfz", " \r\n\t\n");
    const auto textSfz = write ("Readme.sfz", "This instrument needs the full version.\n");
    const auto binarySfz = copyOfWave ("Sound.sfz"), binaryExs = copyOfWave ("Sound.exs");
    const auto emptyExsFile = write ("Empty.exs", {});
    const Case cases[] = {
        { missingSfz, quoted ("SFZ", missingSfz) + "does not exist." },
        { emptySfz, quoted ("SFZ", emptySfz) + "is empty." },
        { blankSfz, quoted ("SFZ", blankSfz) + "is empty." },
        { pipe, quoted ("SFZ", pipe) + "is not a file that can be read." },
        { binarySfz, quoted ("SFZ", binarySfz) + "is not a text file." },
        { textSfz, quoted ("SFZ", textSfz) + "holds no <region>, so there is no sound to import." },
        { missingExs, quoted ("EXS", missingExs) + "does not exist." },
        { emptyExsFile, quoted ("EXS", emptyExsFile) + "is empty." },
        { binaryExs, quoted ("EXS", binaryExs) + "could not be imported: The file is not an EXS instrument: its signature is not recognised." },
        { emptyExs, quoted ("EXS", emptyExs) + "holds no zone with a sample, so there is no sound to import." },
        { noSampleExs, quoted ("EXS", noSampleExs) + "holds no zone with a sample, so there is no sound to import." },
    };
    for (const auto& c : cases)
    {
        const auto what = c.file.getFileName();
        EXPECT_FALSE (files.openFile (juce::URL (c.file), false, false, 3).success) << what;
        const auto& status = files.getLoadingStatus();
        ASSERT_FALSE (status.getMessages().empty()) << what;
        EXPECT_EQ (status.getMessages().back().text, c.reason + " Nothing was imported; the loaded preset is kept.");
        EXPECT_TRUE (status.getMessages().back().isError) << what;
        EXPECT_FALSE (files.isLoadInProgress()) << what;

        EXPECT_EQ (processor.getPresetTree().toXmlString(), loadedTree) << what;
        EXPECT_EQ (files.getCurrentUrl(), loadedUrl) << what;
        const auto after = play ({ 60, 100 }, 40);
        EXPECT_NEAR (rms (after, 0.1, 0.35), rms (heard, 0.1, 0.35), 0.01f) << what;
        EXPECT_NEAR (frequency (after, 0.1, 0.35), 441.0, 10.0) << what;
    }
}
