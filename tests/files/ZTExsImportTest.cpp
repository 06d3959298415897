// EXS instruments built in the test chunk by chunk, read in both byte orders, converted into
// presets, their samples found on disk and opened through the file manager.
#include "ZTFileManagerTestSupport.h"
#include "ZTImportTestSupport.h"

#include "files/ZTExsData.h"
#include "files/ZTImportConverter.h"
#include "support/ZTTestExsFiles.h"

#include <sstream>

namespace
{
using Instrument = ZTTestExsInstrument;

// Flattens the data into one line per record, in the order zones, groups, samples, chains, so that
// a single string comparison covers fields, counts and order. The notes are not printed, so a test
// that cares about them must compare them itself. Data without records gives an empty string.
juce::String describe (const ZTExsData& data)
{
    juce::String text;
    // The loop flags are printed as two digits side by side: 10 is a loop with a linear crossfade,
    // 11 one with equal power.
    for (const auto& z : data.zones)
        text << "zone " << z.name << " pitch=" << (int) z.pitchTracking << " vel=" << (int) z.velocityRangeOn << " root="
             << z.rootKey << " fine=" << z.fineTune << " coarse=" << z.coarseTune << " pan=" << z.pan
             << " volume=" << z.volume << " keys=" << z.keyLow << "-" << z.keyHigh << " vels=" << z.velocityLow << "-"
             << z.velocityHigh << " range=" << z.sampleStart << "-" << z.sampleEnd << " loop=" << (int) z.loopOn
             << (int) z.loopEqualPower << " " << z.loopStart << "-" << z.loopEnd << " xfade=" << z.loopCrossfade
             << " group=" << z.groupIndex << " sample=" << z.sampleIndex << "\n";
    for (const auto& g : data.groups)
        text << "group " << g.name << " volume=" << g.volume << " pan=" << g.pan << " after=" << g.predecessor
             << " position=" << g.sequencePosition << "\n";
    for (const auto& s : data.samples)
        text << "sample " << s.fileName << "\n";
    for (const auto& chain : data.sequenceChains)
    {
        text << "chain";
        for (auto g : chain)
            text << " " << g;
        text << "\n";
    }
    return text;
}

struct Read
{
    bool ok;
    ZTExsData data;
    juce::String error;
};

Read read (const juce::MemoryBlock& bytes)
{
    Read result;
    result.ok = readExsData (result.data, bytes.getData(), bytes.getSize(), &result.error);
    return result;
}

// The instrument most tests here start from. Its chunks are numbered in build order: 0 the header,
// 1 and 2 the zones, 3 to 5 the groups, 6 and 7 the samples. The tests of damaged files rely on
// that numbering and on the resulting byte offsets, so a change to the contents here moves the
// offsets they expect.
Instrument aSmallInstrument (bool bigEndian)
{
    Instrument exs;
    exs.bigEndian = bigEndian;
    Instrument::Zone soft;
    soft.name = "Piano C3 soft";
    soft.rootKey = 48, soft.keyLow = 40, soft.keyHigh = 52;
    soft.velocityRangeOn = true, soft.velocityLow = 1, soft.velocityHigh = 64;
    // Fine tuning is in hundredths of a semitone and coarse tuning in semitones, so the converter
    // is expected to give -12 + 50 / 100 = -11.5.
    soft.fineTune = 50, soft.coarseTune = -12, soft.pan = -10, soft.volumeByte = -6;
    soft.sampleStart = 10, soft.sampleEnd = 1000;
    soft.loopOn = true, soft.loopStart = 100, soft.loopEnd = 900, soft.loopCrossfade = 10;
    soft.groupIndex = 0, soft.sampleIndex = 0;
    Instrument::Zone hard = soft;
    hard.name = "Piano C3 hard";
    hard.pitchTracking = false, hard.velocityLow = 65, hard.velocityHigh = 127;
    // The copied volume byte still says -6, so a result of -2.5 shows that the float takes
    // precedence where it is written.
    hard.writeVolumeFloat = true, hard.volumeFloat = -2.5f;
    hard.loopEqualPower = true, hard.groupIndex = 1, hard.sampleIndex = 1;
    exs.zones = { soft, hard };
    // The last number of each group is the index of the one it follows, -1 for none, which makes
    // the chain 0, 1, 2. No zone uses the third group, yet it counts towards the length of the
    // chain.
    exs.groups = { { "Soft", -6, 5, -1 }, { "Hard", 0, 0, 0 }, { "Hard 2", 0, 0, 1 } };
    exs.samples = { { "Piano C3 soft.wav", 336 }, { "Piano C3 hard.wav", 592 } };
    return exs;
}
} // namespace

//==============================================================================
TEST (ZTExsReader, ReadsZonesGroupsSamplesAndChainsInEitherByteOrder)
{
    const juce::String expected =
        "zone Piano C3 soft pitch=1 vel=1 root=48 fine=50 coarse=-12 pan=-10 volume=-6 keys=40-52 vels=1-64 "
        "range=10-1000 loop=10 100-900 xfade=10 group=0 sample=0\n"
        "zone Piano C3 hard pitch=0 vel=1 root=48 fine=50 coarse=-12 pan=-10 volume=-2.5 keys=40-52 vels=65-127 "
        "range=10-1000 loop=11 100-900 xfade=10 group=1 sample=1\n"
        "group Soft volume=-6 pan=5 after=-1 position=1\n"
        "group Hard volume=0 pan=0 after=0 position=2\n"
        "group Hard 2 volume=0 pan=0 after=1 position=3\n"
        "sample Piano C3 soft.wav\n"
        "sample Piano C3 hard.wav\n"
        "chain 0 1 2\n";

    // All four combinations must give the same text: byte order and flagged sizes may change how
    // the bytes are read, but not the data that comes out.
    for (const bool bigEndian : { false, true })
        for (const bool flagged : { false, true })
        {
            auto exs = aSmallInstrument (bigEndian);
            exs.flaggedSizes = flagged;
            const auto result = read (exs.build());
            EXPECT_TRUE (result.ok) << result.error;
            EXPECT_EQ (describe (result.data), expected) << "big endian " << bigEndian << ", flagged sizes " << flagged;
        }
}

TEST (ZTExsReader, FieldEdgesFromTheLayout)
{
    struct Case
    {
        const char* what;
        std::function<void (Instrument&)> change;
        juce::String expected;
    };
    // A position of 0 means that the group is in no chain, which also holds for a lone group that
    // nothing follows. In the closed pair a follows b and b follows a, so there is no natural
    // first group; the expected chain starts at index 1, giving b position 1 and a position 2. The
    // name of 70 letters comes back as the 64 that fit its field, with no terminator to end it.
    const Case cases[] = {
        { "a 64-byte name without a zero byte",
          [] (Instrument& e) { e.groups = { { juce::String::repeatedString ("n", 70), 0, 0, -1 } }; },
          "group " + juce::String::repeatedString ("n", 64) + " volume=0 pan=0 after=-1 position=0\n" },
        { "a group that follows itself is in no chain",
          [] (Instrument& e) { e.groups = { { "a", 0, 0, 0 }, { "b", 0, 0, -1 } }; },
          "group a volume=0 pan=0 after=0 position=0\ngroup b volume=0 pan=0 after=-1 position=0\n" },
        { "two groups that follow each other form one chain",
          [] (Instrument& e) { e.groups = { { "a", 0, 0, 1 }, { "b", 0, 0, 0 } }; },
          "group a volume=0 pan=0 after=1 position=2\ngroup b volume=0 pan=0 after=0 position=1\nchain 1 0\n" },
        { "a sample of 336 bytes is named by its chunk name",
          [] (Instrument& e) { e.samples = { { "Short.wav", 336 } }; }, "sample Short.wav\n" },
        { "a sample of 1624 bytes takes the long text", [] (Instrument& e) { e.samples = { { "Long name.aif", 1624 } }; },
          "sample Long name.aif\n" },
        { "Latin-1 names", [] (Instrument& e) { e.samples = { { juce::CharPointer_UTF8 ("Fl\xc3\xbbte.wav"), 592 } }; },
          juce::CharPointer_UTF8 ("sample Fl\xc3\xbbte.wav\n") },
    };

    for (const auto& c : cases)
    {
        Instrument exs;
        c.change (exs);
        auto bytes = exs.build();
        // The case is picked by the text of its label, so rewording the label would silently skip
        // this patch.
        if (juce::String (c.what).contains ("Latin-1"))
        {
            // The builder writes UTF-8; the file holds one byte per character.
            const auto at = ZTTestExsBytes::chunkOffset (bytes, 1, false) + 420;
            const char latin1[] = "Fl\xfbte.wav";
            // The copy includes the terminating zero, 10 bytes in all. The UTF-8 name was one byte
            // longer, so without that zero its last letter would remain and the name would end in
            // "wavv". The name starts at 420, which is the 84-byte chunk header plus the 336 bytes
            // that a short sample chunk holds.
            bytes.copyFrom (latin1, (int) at, sizeof (latin1));
        }
        const auto result = read (bytes);
        EXPECT_TRUE (result.ok) << c.what;
        EXPECT_EQ (describe (result.data), c.expected) << c.what;
    }

    Instrument onlyHeader;
    auto bytes = onlyHeader.build();
    // 84 bytes leave just the header of the first chunk, without its data. That still reads
    // successfully, as an instrument with no records.
    bytes.setSize (84);
    const auto tiny = read (bytes);
    EXPECT_TRUE (tiny.ok);
    EXPECT_EQ (describe (tiny.data), "");
}

TEST (ZTExsReader, MalformedFilesFailWithAReasonAndKeepWhatCameBefore)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::String error;
        size_t zonesKept;
    };
    // Returns a damage function that overwrites the size field, 4 bytes into the chunk, and leaves
    // the data alone. Chunk and size are captured by value because the function runs later, from
    // the table. The last argument selects little-endian, matching the instrument built in the
    // loop below.
    auto sizeOfChunk = [] (int chunk, juce::uint32 size) {
        return [chunk, size] (juce::MemoryBlock& b) {
            ZTTestExsBytes::writeInt32 (b, ZTTestExsBytes::chunkOffset (b, chunk, false) + 4, size, false);
        };
    };
    // The zones kept show how far the walk came. Damage to chunk 2, the second zone, leaves one;
    // damage to chunk 6, the first sample, leaves both; chunk 1 leaves none. 0xfffffff0 reads as
    // -16 when taken as signed. The signature sits at byte 16, so a file of 12 bytes ends before
    // it.
    const Case cases[] = {
        { "an unknown signature", [] (juce::MemoryBlock& b) { b.copyFrom ("ABCD", 16, 4); },
          "The file is not an EXS instrument: its signature is not recognised.", 0 },
        { "a file too short for its signature", [] (juce::MemoryBlock& b) { b.setSize (12); },
          "The file is not an EXS instrument: its signature is not recognised.", 0 },
        { "a zone chunk too small", sizeOfChunk (2, 50), "The zone chunk at offset 312 holds 50 bytes, fewer than a zone needs (104).", 1 },
        { "a sample chunk of an odd size", sizeOfChunk (6, 400),
          "The sample chunk at offset 1300 holds 400 bytes, not one of the sizes of a sample (336, 592, 600, 1624).", 2 },
        { "a chunk declaring a negative size", sizeOfChunk (1, 0xfffffff0u), "The chunk at offset 124 declares a negative size.", 0 },
    };

    for (const auto& c : cases)
    {
        auto bytes = aSmallInstrument (false).build();
        c.damage (bytes);
        const auto result = read (bytes);
        EXPECT_FALSE (result.ok) << c.what;
        EXPECT_EQ (result.error, c.error) << c.what;
        EXPECT_EQ (result.data.zones.size(), c.zonesKept) << c.what;
        // In the sample chunk case the three groups come before the damage, and still no chain is
        // expected: a failed read does not get as far as working out the chains.
        EXPECT_TRUE (result.data.sequenceChains.empty()) << c.what;
    }

    Instrument crowded;
    // One more than the limit of 10000.
    crowded.groups.resize (10001);
    const auto result = read (crowded.build());
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, "The file holds more than 10000 groups.");

    ZTExsData data;
    EXPECT_FALSE (readExsFile (data, juce::File ("/nonexistent/Piano.exs")));
}

// Unlike a malformed chunk, a truncated one is no failure: the read succeeds, keeps what is there
// and adds one note.
TEST (ZTExsReader, AChunkCutShortByTheEndOfTheFileIsReadAsFarAsItGoes)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::String note;
        size_t zones, samples;
        juce::String lastSample;
        size_t chains;
    };
    const auto cutShortNote = [] (int offset, int declared, int fileLength) {
        return "The chunk at offset " + juce::String (offset) + " declares " + juce::String (declared)
               + " bytes, beyond the end of the file (" + juce::String (fileLength)
               + " bytes): the file is truncated or damaged, and the fields it lacks read as empty.";
    };
    // The whole file has 2396 bytes: the last sample chunk starts at 1720 and takes 84 + 592. Its
    // file name starts at 1720 + 420 = 2140, so a cut at 2296 spares it, a cut at 2145 leaves the
    // five letters "Piano", and a cut at 1820 leaves nothing, though the sample is still counted.
    // The oversized zone is itself read, which gives two zones, but no later chunk can be found,
    // hence no samples and no chains.
    const Case cases[] = {
        { "the last sample chunk without its tail", [] (juce::MemoryBlock& b) { b.setSize (b.getSize() - 100); },
          cutShortNote (1720, 592, 2296), 2, 2, "Piano C3 hard.wav", 1 },
        { "the last sample chunk cut inside its file name", [] (juce::MemoryBlock& b) { b.setSize (1720 + 420 + 5); },
          cutShortNote (1720, 592, 2145), 2, 2, "Piano", 1 },
        { "the last sample chunk cut before its file name", [] (juce::MemoryBlock& b) { b.setSize (1720 + 100); },
          cutShortNote (1720, 592, 1820), 2, 2, "", 1 },
        { "a zone chunk declaring a gigabyte ends the walk there",
          [] (juce::MemoryBlock& b) {
              ZTTestExsBytes::writeInt32 (b, ZTTestExsBytes::chunkOffset (b, 2, false) + 4, 1u << 30, false);
          },
          cutShortNote (312, 1 << 30, 2396), 2, 0, "", 0 },
    };

    for (const auto& c : cases)
    {
        auto bytes = aSmallInstrument (false).build();
        c.damage (bytes);
        const auto result = read (bytes);
        EXPECT_TRUE (result.ok) << c.what << ": " << result.error;
        EXPECT_EQ (result.data.notes.joinIntoString ("|"), c.note) << c.what;
        EXPECT_EQ (result.data.zones.size(), c.zones) << c.what;
        // This has to be an ASSERT, because back() on an empty vector is undefined.
        ASSERT_EQ (result.data.samples.size(), c.samples) << c.what;
        if (c.samples > 0)
            EXPECT_EQ (result.data.samples.back().fileName, c.lastSample) << c.what;
        EXPECT_EQ (result.data.sequenceChains.size(), c.chains) << c.what;
    }

    // The round robin of the instrument is worked out all the same.
    auto bytes = aSmallInstrument (false).build();
    bytes.setSize (bytes.getSize() - 100);
    const auto cut = read (bytes);
    // Stops the test before the third group is indexed if fewer were read.
    ASSERT_EQ (cut.data.groups.size(), 3u);
    EXPECT_EQ (cut.data.groups[2].sequencePosition, 3);
}

//==============================================================================
TEST (ZTExsConversion, GroupsAndZonesBecomeGroupAndSampleElements)
{
    struct Case
    {
        const char* what;
        std::function<void (Instrument&)> change;
        // The expected tree text and the expected converter output. An empty tree text selects the
        // comparison of sequence positions instead.
        juce::String groups, output;
    };
    // A zone with nothing but its group and sample set; the defaults show up in the expected text
    // as root 60, keys 0 to 127 and velocities 0 to 127.
    auto zone = [] (juce::int32 group, juce::int32 sample) {
        Instrument::Zone z;
        z.name = "z", z.groupIndex = group, z.sampleIndex = sample;
        return z;
    };
    // The instrument's ends are exclusive and the preset's inclusive, so 1000 becomes 999 and a
    // loop end of 900 becomes 899. The crossfade of 10 ms is first put down as 480 frames, counted
    // at 48 kHz, with the milliseconds kept beside it for a later correction. The third group has
    // no zone and gives no element, but the sequence length remains 3.
    const Case cases[] = {
        { "the small instrument", [] (Instrument& e) { e = aSmallInstrument (false); },
          "groups{}[group{name=Soft,pan=5,volume=-6dB,seqPosition=1,seqLength=3,seqMode=round_robin}[sample{path=Piano C3 "
          "soft.wav,name=Piano C3 soft,rootNote=48,loNote=40,hiNote=52,loVel=1,hiVel=64,tuning=-11.5,pan=-10,volume=-6dB,"
          "start=10,end=999,loopEnabled=1,loopStart=100,loopEnd=899,loopCrossfadeMilliseconds=10,loopCrossfade=480,"
          "loopCrossfadeMode=linear}],group{name=Hard,seqPosition=2,seqLength=3,seqMode=round_robin}[sample{path=Piano C3 "
          "hard.wav,name=Piano C3 hard,pitchKeyTrack=0,rootNote=48,loNote=40,hiNote=52,loVel=65,hiVel=127,tuning=-11.5,"
          "pan=-10,volume=-2.5dB,start=10,end=999,loopEnabled=1,loopStart=100,loopEnd=899,loopCrossfadeMilliseconds=10,"
          "loopCrossfade=480,loopCrossfadeMode=equal_power}]]",
          "" },
        { "the velocity range off and no tuning",
          [&] (Instrument& e) {
              // With the velocity range off, 30 to 40 must be ignored in favour of 0 to 127. The
              // loop end is 0 here and has to stay 0, not become -1.
              auto z = zone (-1, 0);
              z.velocityLow = 30, z.velocityHigh = 40, z.loopOn = true;
              e.zones = { z };
              e.samples = { { "a.wav" } };
          },
          "groups{}[group{}[sample{path=a.wav,name=z,rootNote=60,loNote=0,hiNote=127,loVel=0,hiVel=127,loopEnabled=1,"
          "loopStart=0,loopEnd=0,loopCrossfadeMode=linear}]]",
          "" },
        { "zones outside any group come first",
          [&] (Instrument& e) {
              // Both -1 and -2 count as no group. Their zones share one unnamed group that comes
              // first, even though the grouped zone is listed before them.
              e.zones = { zone (0, 0), zone (-1, 0), zone (-2, 0) };
              e.groups = { { "g", 0, 0, -1 } };
              e.samples = { { "a.wav" } };
          },
          "groups{}[group{}[sample{path=a.wav,name=z,rootNote=60,loNote=0,hiNote=127,loVel=0,hiVel=127}],group{name=g}"
          "[sample{path=a.wav,name=z,rootNote=60,loNote=0,hiNote=127,loVel=0,hiVel=127}]]",
          "" },
        { "a missing group gets a placeholder, an unused group and a missing sample give nothing",
          [&] (Instrument& e) {
              // The first zone names group 2, which does not exist, and gets a placeholder. The
              // second names a sample that does not exist, so it is dropped and no placeholder
              // appears for its group 1.
              e.zones = { zone (2, 0), zone (1, 5) };
              e.samples = { { "a.wav" } };
          },
          "groups{}[group{name=Couldn't find group index 2}[sample{path=a.wav,name=z,rootNote=60,loNote=0,hiNote=127,"
          "loVel=0,hiVel=127}]]",
          "" },
        { "group indexes above 100",
          [&] (Instrument& e) {
              e.zones = { zone (101, 0) };
              e.samples = { { "a.wav" } };
          },
          "groups{}", "This zone's group index is greater than 100. This converter may not support this file." },
        { "two chains share the instrument's longest length",
          [&] (Instrument& e) {
              // The chains are a, b, c and d, e. The longest has 3 groups, so d and e are numbered
              // 1/3 and 2/3 rather than out of 2.
              e.groups = { { "a", 0, 0, -1 }, { "b", 0, 0, 0 }, { "c", 0, 0, 1 }, { "d", 0, 0, -1 }, { "e", 0, 0, 3 } };
              for (int g = 0; g < 5; ++g)
                  e.zones.push_back (zone (g, 0));
              e.samples = { { "a.wav" } };
          },
          "", "" },
    };

    for (const auto& c : cases)
    {
        Instrument exs;
        c.change (exs);
        ZTExsData data;
        // Both temporary blocks live until the end of the statement, so the pointer stays valid
        // during the read.
        readExsData (data, exs.build().getData(), exs.build().getSize());
        std::ostringstream output, errors;
        ZTImportConverter converter (output, errors);
        converter.convertExs (data);
        const auto groups = converter.getRoot().getChildWithName ("groups");
        if (c.groups.isEmpty())
        {
            juce::StringArray positions;
            for (const auto& g : groups)
                positions.add (g["name"].toString() + g["seqPosition"].toString() + "/" + g["seqLength"].toString());
            // The expected positions are written here and not in the table, so a second case with
            // an empty tree text would be compared with them too.
            EXPECT_EQ (positions.joinIntoString (" "), "a1/3 b2/3 c3/3 d1/3 e2/3") << c.what;
        }
        else
        {
            EXPECT_EQ (describeTree (groups), c.groups) << c.what;
        }
        EXPECT_EQ (juce::String (output.str()), c.output) << c.what;
    }
}

//==============================================================================
namespace
{
struct ZTExsSamplesTest : ::testing::Test
{
    juce::File sampleFile (const juce::String& relative, double rate = 44100.0)
    {
        ZTTestSine sine;
        sine.sampleRate = rate;
        // The length is 4410 frames whatever the rate, so only the rate in the file tells the
        // samples apart.
        sine.lengthInSamples = 4410;
        return writeSineFile (folder.getChildFile (relative), sine);
    }

    /** Converts an instrument whose zones name the files, one zone each, looping with a 10 ms crossfade. */
    void convert (const juce::StringArray& names)
    {
        Instrument exs;
        for (int i = 0; i < names.size(); ++i)
        {
            Instrument::Zone z;
            z.name = names[i], z.sampleIndex = i, z.loopOn = true, z.loopCrossfade = 10;
            exs.zones.push_back (z);
            exs.samples.push_back ({ names[i] });
        }
        ZTExsData data;
        readExsData (data, exs.build().getData(), exs.build().getSize());
        converter.convertExs (data);
    }

    // Looks only at the first group, which is enough because the zones made by convert all land
    // there. A sample without the attribute adds an empty entry: three of them give "||".
    juce::String attributeOfSamples (const juce::Identifier& name) const
    {
        juce::StringArray values;
        for (const auto& sample : converter.getRoot().getChildWithName ("groups").getChild (0))
            values.add (sample[name].toString());
        return values.joinIntoString ("|");
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    juce::File folder = temp / "Library";
    // Members are initialised in the order they are declared, so the streams must stay above the
    // converter that is built on them, as temp must stay above folder.
    std::ostringstream output, errors;
    ZTImportConverter converter { output, errors };
};
} // namespace

TEST_F (ZTExsSamplesTest, FindsSamplesBesideTheInstrumentBelowItAndAnywhereByFullPath)
{
    sampleFile ("Samples/In Samples.wav");
    sampleFile ("Grand/In Named Folder.wav");
    sampleFile ("Disk 2/Deeper/Still/Found By Search.wav");
    // This file lies outside the library folder, so no search below that folder can reach it; it
    // is found by the full path its sample carries.
    const auto outside = temp.get().getChildFile ("Elsewhere/Outside.wav");
    {
        ZTTestSine sine;
        writeSineFile (outside, sine);
    }

    convert ({ "In Samples.wav", "In Named Folder.wav", "Found By Search.wav", outside.getFullPathName() });
    // Each name needs a different way of searching: the Samples folder, the folder with the name
    // passed in, a search through deeper folders, and the path itself. Locating writes full paths,
    // which the next step makes relative to the library folder, with "../" for the file outside
    // it.
    EXPECT_TRUE (converter.locateSamples (folder, "Grand"));
    EXPECT_EQ (attributeOfSamples ("path"), folder.getChildFile ("Samples/In Samples.wav").getFullPathName() + "|"
                                                + folder.getChildFile ("Grand/In Named Folder.wav").getFullPathName() + "|"
                                                + folder.getChildFile ("Disk 2/Deeper/Still/Found By Search.wav").getFullPathName()
                                                + "|" + outside.getFullPathName());
    EXPECT_TRUE (converter.makeSamplePathsRelative (folder));
    EXPECT_EQ (attributeOfSamples ("path"),
               "Samples/In Samples.wav|Grand/In Named Folder.wav|Disk 2/Deeper/Still/Found By Search.wav|../Elsewhere/Outside.wav");
    EXPECT_EQ (juce::String (errors.str()), "");
    EXPECT_TRUE (juce::String (output.str()).contains ("Sample file path changed to \"Samples/In Samples.wav\".\n"));
    EXPECT_TRUE (juce::String (output.str()).contains ("Sample file \"" + outside.getFullPathName() + "\" found.\n"));
}

TEST_F (ZTExsSamplesTest, LoopCrossfadesFollowEachSampleFilesOwnRate)
{
    sampleFile ("Samples/44.wav", 44100.0);
    sampleFile ("Samples/48.wav", 48000.0);
    sampleFile ("Samples/22.wav", 22050.0);
    convert ({ "44.wav", "48.wav", "22.wav" });
    ASSERT_TRUE (converter.locateSamples (folder, "Piano"));
    // Needs the samples located first, as the rate comes from each file. 10 ms gives 441 frames at
    // 44100, 480 at 48000, and 220 at 22050, where the exact value is 220.5. The milliseconds
    // attribute is then removed.
    EXPECT_TRUE (converter.finishLoopCrossfades());
    EXPECT_EQ (attributeOfSamples ("loopCrossfade"), "441|480|220");
    EXPECT_EQ (attributeOfSamples ("loopCrossfadeMilliseconds"), "||");
}

TEST_F (ZTExsSamplesTest, AMissingSampleStopsThePassesThereAndIsReported)
{
    sampleFile ("Samples/first.wav");
    sampleFile ("Samples/third.wav");
    convert ({ "first.wav", "second.wav", "third.wav" });

    EXPECT_FALSE (converter.locateSamples (folder, "Piano"));
    EXPECT_FALSE (converter.makeSamplePathsRelative (folder));
    // Locating handles the first sample and stops at the second, so the third keeps its bare name
    // although its file exists. The relative pass stops at the same place, having shortened only
    // the first path.
    EXPECT_EQ (attributeOfSamples ("path"), "Samples/first.wav|second.wav|third.wav");
    // The lengths are still the provisional ones at 48 kHz; at the files' own rate of 44100 they
    // would be 441.
    EXPECT_EQ (attributeOfSamples ("loopCrossfade"), "480|480|480");
    const juce::String missing = "Sample file \"second.wav\" not found.\n";
    // The two calls together leave the same message four times, and a change to how often a pass
    // checks a file would alter that count.
    EXPECT_EQ (juce::String (errors.str()), missing + missing + missing + missing);
}

TEST_F (ZTExsSamplesTest, AnInstrumentOpensWithItsSamplesFoundInEitherByteOrder)
{
    sampleFile ("Samples/Piano C3 soft.wav");
    sampleFile ("Samples/Piano C3 hard.wav");
    ZTTestFileManagerHost host;

    for (const bool bigEndian : { false, true })
    {
        const auto file = aSmallInstrument (bigEndian).write (folder.getChildFile ("Grand Piano.exs"));
        const auto result = host.fileManager.openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextUserAction);
        ASSERT_TRUE (result.success);
        // Success from openFile only means that the load has begun, so the sounds and the tree are
        // checked once it is no longer in progress. The host serves both rounds, so the second
        // open replaces the instrument of the first.
        ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! host.fileManager.isLoadInProgress(); }));
        EXPECT_EQ (host.fileManager.getPresetName(), "Grand Piano");
        EXPECT_EQ (host.getEngineSoundNames().joinIntoString ("|"), "Piano C3 soft.wav|Piano C3 hard.wav");
        const auto groups = host.presetTree.getChildWithName ("groups");
        EXPECT_EQ (groups.getChild (0).getChild (0)["loopCrossfade"].toString(), "441");
        EXPECT_FALSE (groups.getChild (0).getChild (0).hasProperty ("loopCrossfadeMilliseconds"));
    }

    // A file damaged before its first zone has nothing to import: the loaded instrument stays.
    const auto tree = host.presetTree.toXmlString();
    auto damaged = aSmallInstrument (false).build();
    // The first zone chunk starts at 124, so 100 bytes end inside the first chunk and leave no
    // zone at all.
    damaged.setSize (100);
    const auto file = folder.getChildFile ("Damaged.exs");
    file.replaceWithData (damaged.getData(), damaged.getSize());
    EXPECT_FALSE (host.fileManager.openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextUserAction).success);
    EXPECT_FALSE (host.fileManager.isLoadInProgress());
    EXPECT_EQ (host.getNumEngineSounds(), 2);
    // The tree is compared with its text from before the failed open, which would reveal a partial
    // replacement that the sound count misses.
    EXPECT_EQ (host.presetTree.toXmlString(), tree);
    EXPECT_EQ (host.fileManager.getPresetName(), "Grand Piano");
    EXPECT_TRUE (host.fileManager.getLoadingStatus().getMessages().back().text.startsWith (
        "The EXS file \"" + file.getFullPathName() + "\" holds no zone"));
}

TEST_F (ZTExsSamplesTest, WhatTheImportLeavesOutIsCountedForTheNoteAndTheLog)
{
    sampleFile ("Samples/Piano C3 soft.wav");
    Instrument exs;
    Instrument::Zone played, farGroup, noSample;
    played.sampleIndex = 0;
    // Each dropped zone has a single fault: this one has a valid sample but a group index above
    // 100, the next has no group but asks for sample 7 of one. Each reason is therefore counted
    // exactly once.
    farGroup.sampleIndex = 0, farGroup.groupIndex = 200;
    noSample.sampleIndex = 7;
    exs.zones = { played, farGroup, noSample };
    exs.samples = { { "Piano C3 soft.wav" } };
    auto bytes = exs.build();

    // A chunk of a kind the import does not read (type 4), with a little data of its own.
    juce::MemoryBlock unknown (84 + 16, true);
    // The block starts as zeros, so these two bytes are enough: the type at byte 3, and the low
    // byte of the little-endian size at byte 4. The size of 16 must match the data after the
    // 84-byte header.
    static_cast<juce::uint8*> (unknown.getData())[3] = 0x04;
    static_cast<juce::uint8*> (unknown.getData())[4] = 16;
    bytes.append (unknown.getData(), unknown.getSize());
    const auto file = folder.getChildFile ("Keys.exs");
    file.replaceWithData (bytes.getData(), bytes.getSize());

    ZTTestFileManagerHost host;
    // The capture has to exist before the file is opened, or the warning written during the import
    // would be missed.
    ZTLogCapture log (ZTLog::levelWarning);
    ASSERT_TRUE (host.fileManager.openFile (juce::URL (file), false, false, ZTSampleLoadingStatus::contextUserAction).success);
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! host.fileManager.isLoadInProgress(); }));
    EXPECT_EQ (host.getNumEngineSounds(), 1);
    const juce::String expected = "Left out of the import (not mapped to Zentaro): chunks of type 4 x1; "
                                  "zones with a group index above 100 x1, without a sample x1.";
    EXPECT_EQ (host.fileManager.getImportLeftOut(), expected);
    // The summary must be logged once per import, with the file's name in front, not once per
    // dropped item.
    EXPECT_EQ (log.linesContaining ("Keys.exs: " + expected).size(), 1);
}
