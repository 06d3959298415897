// Standard MIDI files made byte by byte, turned into note sequences: which track is taken, where
// its notes land on the grid, and what every broken file says instead.
#include "dialogs/ZTMidiFileImport.h"

#include "dialogs/ZTBrokenMidiFiles.h"
#include "foundation/ZTIdentifiers.h"
#include "support/ZTMutationFuzzer.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
namespace ids = ZTIdentifiers;
using ZTTestMidi::Track;

// The stream reads the caller's bytes in place, since false means no copy. That holds because it
// is gone before this function returns.
ZTMidiFileImport::Result importBytes (const ZTTestMidi::Bytes& bytes, int quantize)
{
    juce::MemoryInputStream in (bytes.data(), bytes.size(), false);
    return ZTMidiFileImport::importStream (in, "Take", quantize);
}

/** "length|rate|position:key:length ..." with the notes in child order. */
std::string describe (const juce::ValueTree& sequence)
{
    // The length is stored as a double and cut to an int here. "4|4|2:60:2" reads as length 4,
    // rate 4, and key 60 at step 2 for 2 steps.
    juce::String text;
    text << (int) sequence[ids::length] << "|" << (int) sequence[ids::rate] << "|";
    juce::StringArray notes;
    for (const auto& note : sequence)
        notes.add (note[ids::position].toString() + ":" + note[ids::note].toString() + ":" + note[ids::length].toString());
    return (text + notes.joinIntoString (" ")).toStdString();
}
} // namespace

// Expected strings follow describe(), so one comparison covers the length, the rate and each
// note's position, key, length and order.
TEST (MidiFileImport, NotesLandOnTheGridOfTheFirstNoteTrack)
{
    struct Case
    {
        const char* name;
        ZTTestMidi::Bytes file;
        int quantize;
        const char* expected;
    };

    // Times are deltas in ticks, and quantize is the number of steps in a quarter note: 480 ticks
    // with 4 steps make 120 ticks a step. Position and length are rounded separately. A note from
    // tick 60 to 480 starts at 0.5, rounded to 1, and lasts 420 / 120 = 3.5, rounded to 4, not the
    // 3 that rounding its end would give. On the 96-tick file with 32 steps, a step is 3 ticks, so
    // 48 becomes 16.
    const Case cases[] = {
        { "format 0, a note on the quarter grid of 1/16",
          ZTTestMidi::file (0, 480, { Track().on (240, 60).off (240, 60).end() }), 4, "4|4|2:60:2" },
        { "half a step rounds away from zero",
          ZTTestMidi::file (0, 480, { Track().on (60, 62).off (420, 62).end() }), 4, "4|4|1:62:4" },
        { "format 1: the tempo track is passed over and later note tracks ignored",
          ZTTestMidi::file (1, 480, { Track().tempo (0, 500000).end(), Track().on (0, 60).off (480, 60).end(),
                                      Track().on (0, 72).off (960, 72).end() }),
          4, "4|4|0:60:4" },
        { "a first track of controllers and silent note-ons is passed over",
          ZTTestMidi::file (1, 480, { Track().event (0, { 0xb0, 7, 100 }).on (10, 50, 0).end(),
                                      Track().on (120, 67).off (120, 67).end() }),
          4, "2|4|1:67:1" },
        { "running status, with velocity-0 note-ons as note-offs",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).event (240, { 60, 0 }).event (0, { 64, 100 })
                                          .event (240, { 64, 0 }).end() }),
          4, "4|4|0:60:2 2:64:2" },
        { "any channel counts",
          ZTTestMidi::file (0, 480, { Track().on (0, 60, 90, 9).on (480, 60, 0, 9).end() }), 4, "4|4|0:60:4" },
        { "overlapping keys are written in the order they end",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).on (120, 64).off (120, 64).off (240, 60).end() }), 4,
          "4|4|1:64:1 0:60:4" },
        { "a second note-on of a sounding key ends the first",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).on (240, 60).off (240, 60).end() }), 4, "4|4|0:60:2 2:60:2" },
        { "tempo changes leave the grid in quarter notes",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).tempo (0, 1000000).off (480, 60).tempo (0, 300000)
                                          .on (0, 62).off (480, 62).end() }),
          4, "8|4|0:60:4 4:62:4" },
        { "a note left sounding ends at the last note event, not the track's end",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).on (240, 64).off (240, 64).end (960) }), 4,
          "4|4|2:64:2 0:60:4" },
        { "a note-off without its note-on is ignored",
          ZTTestMidi::file (0, 480, { Track().off (0, 70).on (0, 60).off (480, 60).end() }), 4, "4|4|0:60:4" },
        { "1/4 rounds short notes to nothing",
          ZTTestMidi::file (0, 480, { Track().on (0, 60).off (960, 60).on (0, 62).off (200, 62).end() }), 1,
          "2|1|0:60:2 2:62:0" },
        { "1/128 on a coarse file",
          ZTTestMidi::file (0, 96, { Track().on (48, 60).off (24, 60).end() }), 32, "24|32|16:60:8" },
        { "no quantize keeps the file's ticks",
          ZTTestMidi::file (0, 96, { Track().on (10, 60).off (50, 60).end() }), ZTMidiFileImport::noQuantize,
          "60|96|10:60:50" },
    };

    for (const auto& c : cases)
    {
        const auto result = importBytes (c.file, c.quantize);
        ASSERT_TRUE (result.wasOk()) << c.name << ": " << result.errorMessage;
        EXPECT_EQ (describe (result.sequence), c.expected) << c.name;
        EXPECT_EQ (result.sequence[ids::name].toString(), "Take") << c.name;
    }
}

// Pins down property types and order as well as values, because both show in the XML that is
// written.
TEST (MidiFileImport, TheElementIsWrittenInItsStoredForm)
{
    const auto result = importBytes (
        ZTTestMidi::file (0, 480, { Track().on (0, 60, 127).off (480, 60).on (0, 62, 64).off (480, 62).end() }), 4);
    ASSERT_TRUE (result.wasOk());

    const auto& sequence = result.sequence;
    // The type decides the text: a double is written as "8.0", an int as "4".
    EXPECT_TRUE (sequence[ids::length].isDouble());
    EXPECT_TRUE (sequence[ids::rate].isInt());
    EXPECT_EQ (sequence.getPropertyName (0), ids::name);
    EXPECT_EQ (sequence.getPropertyName (1), ids::length);
    EXPECT_EQ (sequence.getPropertyName (2), ids::rate);

    const auto loud = sequence.getChild (0), middle = sequence.getChild (1);
    const juce::Identifier order[] = { ids::position, ids::velocity, ids::note, ids::length };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (loud.getPropertyName (i), order[i]);

    EXPECT_EQ ((double) loud[ids::velocity], 1.0);
    // The product is formed in float and then widened, which gives 0.5039370059967041. Dividing in
    // double gives about 0.5039370079, and this exact comparison would fail.
    EXPECT_EQ ((double) middle[ids::velocity], (double) (64.0f * (1.0f / 127.0f)));
    EXPECT_TRUE (middle[ids::velocity].isDouble());
    EXPECT_EQ (sequence.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<sequence name=\"Take\" length=\"8.0\" rate=\"4\"><note position=\"0\" velocity=\"1.0\" note=\"60\" "
               "length=\"4\"/><note position=\"4\" velocity=\"0.5039370059967041\" note=\"62\" length=\"4\"/>"
               "</sequence>");
}

TEST (MidiFileImport, TheSequenceIsNamedAfterTheFile)
{
    struct Case
    {
        const char* fileName;
        const char* expected;
    };
    // Only the part after the last dot is dropped, in either case of letters. ".mid" has nothing
    // before its dot and keeps its whole name instead of becoming empty.
    const Case cases[] = { { "Groove.mid", "Groove" }, { "Take 2.final.mid", "Take 2.final" },
                           { ".mid", ".mid" }, { "no extension", "no extension" }, { "LOUD.MID", "LOUD" } };

    // createTempFile only picks an unused path, so the folder has to be made before files can be
    // written into it.
    const auto folder = juce::File::createTempFile ("names");
    folder.createDirectory();
    for (const auto& c : cases)
    {
        const auto file = ZTTestMidi::write (folder.getChildFile (c.fileName),
                                             ZTTestMidi::file (0, 480, { Track().on (0, 60).off (480, 60).end() }));
        EXPECT_EQ (ZTMidiFileImport::sequenceNameFor (file), c.expected) << c.fileName;
        // The name is checked on the helper and again on the imported sequence, so the import
        // cannot take it from elsewhere.
        const auto result = ZTMidiFileImport::importFile (file, 4);
        ASSERT_TRUE (result.wasOk()) << c.fileName;
        EXPECT_EQ (result.sequence[ids::name].toString(), c.expected) << c.fileName;
    }
    folder.deleteRecursively();
}

// Each broken file brings its own grid and the exact message it must give, so one kind of error
// cannot pass for another.
TEST (MidiFileImport, BrokenFilesSayWhyAndGiveNoSequence)
{
    for (const auto& c : ZTTestMidi::brokenFiles())
    {
        const auto result = importBytes (c.file, c.quantize);
        EXPECT_FALSE (result.wasOk()) << c.name;
        EXPECT_EQ (result.errorMessage, juce::String (c.message)) << c.name;
    }

    // The name is chosen but no file is created, so opening it fails.
    const auto missing = ZTMidiFileImport::importFile (juce::File::createTempFile ("missing.mid"), 4);
    EXPECT_EQ (missing.errorMessage, juce::String (ZTMidiFileImport::unreadableMessage)) << "a file that is not there";
}

// Feeds altered copies of good files to the import. An input may be refused with a known message
// or imported with values in range, and nothing else passes.
TEST (MidiFileImport, MutatedFilesNeverBreakTheImport)
{
    using namespace zentaro::test;
    // The seeds differ so that mutations start from different places: running status in a single
    // track, several tracks with overlapping notes, and a file with one tick to the quarter whose
    // delta is the largest a four-byte variable-length number can hold.
    std::vector<FuzzBytes> corpus {
        ZTTestMidi::file (0, 480, { Track().on (0, 60).event (240, { 62, 90 }).off (240, 60).end() }),
        ZTTestMidi::file (1, 96, { Track().tempo (0, 500000).event (0, { 0xff, 0x58, 4, 4, 2, 24, 8 }).end(),
                                   Track().on (0, 60).on (10, 64).off (20, 60).on (5, 67, 0).end(),
                                   Track().event (0, { 0xf0, 3, 1, 2, 0xf7 }).on (0, 40).end() }),
        ZTTestMidi::file (2, 1, { Track().on (0x0fffffff, 1).end() }),
    };

    // The complete set of accepted refusals; an error with some other text, or with none, fails
    // the test.
    const juce::StringArray messages { ZTMidiFileImport::unreadableMessage, ZTMidiFileImport::timeFormatMessage,
                                       ZTMidiFileImport::noTracksMessage, ZTMidiFileImport::noNotesMessage,
                                       ZTMidiFileImport::tooLongMessage };
    FuzzRunOptions options;
    options.maxInputSize = 64 * 1024;
    options.defaultRuns = 3000;
    // Taken in turn by the running index, so all three grids, including the one that keeps raw
    // ticks, get about a third of the inputs.
    const int quantizes[] = { 4, ZTMidiFileImport::noQuantize, 32 };
    int index = 0, imports = 0;

    const auto result = ZTMutationFuzzer (corpus, options).run (
        [&] (const FuzzBytes& bytes)
        {
            const auto imported = importBytes (bytes, quantizes[index++ % 3]);
            if (! imported.wasOk())
            {
                // ASSERT leaves only this callback, so the fuzzer itself decides whether to go on
                // to the next input.
                ASSERT_TRUE (messages.contains (imported.errorMessage)) << imported.errorMessage;
                return;
            }
            ++imports;
            for (const auto& note : imported.sequence)
            {
                // Rounding may give a length of 0, so that is allowed. A velocity of 0 is not,
                // because such a note-on counts as a note-off and must not become a note.
                ASSERT_GE ((int) note[ids::position], 0);
                ASSERT_GE ((int) note[ids::length], 0);
                ASSERT_TRUE ((int) note[ids::note] >= 0 && (int) note[ids::note] <= 127);
                ASSERT_TRUE ((double) note[ids::velocity] > 0.0 && (double) note[ids::velocity] <= 1.0);
            }
        });
    EXPECT_EQ (result.inputsTried, fuzzRunCount (options.defaultRuns));
    // Mutations that keep the file readable reach the conversion itself, and many do not.
    EXPECT_GT (imports, result.inputsTried / 20);
    // With 3000 inputs, more than 150 must import and at least one must be refused. Otherwise the
    // checks on notes, or those on messages, would hardly have been exercised.
    EXPECT_LT (imports, result.inputsTried);
}
