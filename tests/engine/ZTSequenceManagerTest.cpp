/*
 * Drives a sequence manager block by block and checks the MIDI events it writes and the states of
 * its players. A test fills the shared sequences tree, starts a sequence under a name, renders
 * some samples and compares note positions counted from the fixture's first block. Direct start
 * and stop requests are made inside a render epoch block, while posted commands come from outside
 * one and take effect in a later block. The last test needs no manager: it checks the snapshot
 * taken from a sequence tree.
 */
#include "engine/ZTSequenceManager.h"
#include "foundation/ZTIdentifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace
{
namespace id = ZTIdentifiers;

struct Event
{
    long long sample; // counted from the first rendered block
    bool on;
    int key;
    int velocity;
};

/** A `sequence` element with one note per step of `length` steps, key 60 + step, unless notes
    are given. */
juce::ValueTree makeSequence (int length, double rate = 1.0)
{
    juce::ValueTree sequence (id::sequence);
    sequence.setProperty (id::length, length, nullptr);
    sequence.setProperty (id::rate, rate, nullptr);
    return sequence;
}

// The note is a var because a test gives either a key number or a name such as C3. Copies of a
// ValueTree refer to the same node, so the child lands in the caller's sequence although that is
// passed by value.
juce::ValueTree addNote (juce::ValueTree sequence, int position, const juce::var& note, double velocity = 1.0,
                         int length = 1)
{
    juce::ValueTree child (id::note);
    child.setProperty (id::position, position, nullptr);
    child.setProperty (id::note, note, nullptr);
    child.setProperty (id::velocity, velocity, nullptr);
    child.setProperty (id::length, length, nullptr);
    sequence.appendChild (child, nullptr);
    return sequence;
}

// Each step gets its own key, so a test can read the step back from a note-on as key - 60.
juce::ValueTree makeStepSequence (int length, double rate = 1.0)
{
    auto sequence = makeSequence (length, rate);
    for (int step = 0; step < length; ++step)
        addNote (sequence, step, 60 + step);
    return sequence;
}

// Loop mode 1 is forward. Fields not set here, such as the playback rate and the transposition,
// keep the request's own defaults; tests change them afterwards, or clear play to turn the request
// into a stop.
ZTSequenceControl::Request startRequest (int sequenceIndex, const char* name, int loopMode = 1, int startOffset = 0)
{
    ZTSequenceControl::Request request;
    request.sequenceIndex = sequenceIndex;
    request.play = true;
    request.name = ZTSequenceName::fromText (name);
    request.loopMode = loopMode;
    request.startOffset = startOffset;
    return request;
}

// Tempo and epoch are declared before the manager built from them, so they are constructed first
// and destroyed last.
class SequenceFixture : public ::testing::Test
{
protected:
    ZTTempoManager tempo;
    ZTRenderEpoch epoch;
    ZTSequenceManager manager { tempo, epoch };
    juce::ValueTree sequences { id::noteSequences };
    long long samplesRendered = 0;

    // The manager gets the tree while it is empty; tests edit the same node later and expect the
    // manager to notice. Tests that never set a tempo count on an initial 120 BPM: 48000 x 60 /
    // 120 = 24000 samples per step.
    void SetUp() override
    {
        tempo.setSampleRate (48000.0);
        manager.setSequencesTree (sequences);
    }

    void addSequence (const juce::ValueTree& sequence) { sequences.appendChild (sequence, nullptr); }

    /** Renders `numSamples` in blocks of `blockSize` and returns the events written. */
    std::vector<Event> render (long long numSamples, int blockSize = 512)
    {
        std::vector<Event> events;
        juce::MidiBuffer midi;

        for (long long done = 0; done < numSamples; done += blockSize)
        {
            // The last block is cut short to render exactly the number asked for: 24512 samples in
            // blocks of 512 are 47 full blocks and one of 448.
            const int n = (int) std::min<long long> (blockSize, numSamples - done);
            midi.clear();
            {
                ZTRenderEpoch::ScopedBlock block (epoch);
                manager.renderNextBlock (midi, n);
            }
            for (const auto metadata : midi)
            {
                const auto message = metadata.getMessage();
                // Buffer positions count from the block start, so the clock is added before it
                // moves on: position 0 in a block that follows 100 rendered samples is sample 100.
                events.push_back ({ samplesRendered + metadata.samplePosition, message.isNoteOn(),
                                    message.getNoteNumber(), message.getVelocity() });
            }
            samplesRendered += n;
        }

        return events;
    }

    static std::vector<Event> noteOns (const std::vector<Event>& events)
    {
        std::vector<Event> ons;
        for (const auto& e : events)
            if (e.on)
                ons.push_back (e);
        return ons;
    }

    // Hands over the request in an epoch block that renders nothing, so the clock stands still and
    // a start without offset sounds on the first sample of the next render.
    void startNow (const ZTSequenceControl::Request& request)
    {
        ZTRenderEpoch::ScopedBlock block (epoch);
        manager.setSequencePlaying (request);
    }
};
} // namespace

// A step lasts sampleRate x 60 / (BPM x playback rate x sequence rate) samples, with 120 in place
// of the host's BPM when the tempo is not followed. Playback rate 4 at 120 BPM gives 48000 x 60 /
// 480 = 6000; the last case ignores 240 BPM and gives 48000 x 60 / (120 x 2) = 12000.
TEST_F (SequenceFixture, StepsFollowTempoRatesAndFixedTempo)
{
    struct Case
    {
        const char* name;
        float bpm;
        float playbackRate;
        double sequenceRate;
        bool followTempo;
        long long expectedSpacing;
    };
    const Case cases[] {
        { "a beat per step at 120 BPM", 120.0f, 1.0f, 1.0, true, 24000 },
        { "playback rate 4", 120.0f, 4.0f, 1.0, true, 6000 },
        { "sequence rate 2", 120.0f, 1.0f, 2.0, true, 12000 },
        { "slower host tempo", 60.0f, 1.0f, 1.0, true, 48000 },
        { "fixed tempo ignores the host", 60.0f, 1.0f, 1.0, false, 24000 },
        { "fixed tempo ignores a fast host", 240.0f, 2.0f, 1.0, false, 12000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequences.removeAllChildren (nullptr);
        addSequence (makeStepSequence (4, c.sequenceRate));
        tempo.setBpm (c.bpm);

        auto request = startRequest (0, "timing");
        request.playbackRate = c.playbackRate;
        request.followTempo = c.followTempo;
        startNow (request);

        const auto start = samplesRendered;
        const auto ons = noteOns (render (c.expectedSpacing * 3 + 10));
        ASSERT_GE (ons.size(), 3u);
        EXPECT_EQ (ons[0].sample - start, 0);
        EXPECT_EQ (ons[1].sample - ons[0].sample, c.expectedSpacing);
        EXPECT_EQ (ons[2].sample - ons[1].sample, c.expectedSpacing);

        // The extra block lets the stopped player send its note-off before the next case starts
        // counting.
        manager.stopAllSequences();
        render (512);
    }
}

TEST_F (SequenceFixture, FractionalStepsCarryOverSoStepsKeepTheirAverageSpacing)
{
    addSequence (makeStepSequence (8));
    tempo.setBpm (97.0f); // 48000 * 60 / 97 = 29690.72 samples per step
    startNow (startRequest (0, "fraction"));

    // Seven steps take 7 x 29690.72 = 207835 samples and 207847 are rendered, so the eighth onset
    // is included and the ninth is not.
    const auto ons = noteOns (render (29691LL * 7 + 10, 1000));
    ASSERT_EQ (ons.size(), 8u);
    EXPECT_NEAR ((double) (ons[7].sample - ons[0].sample) / 7.0, 48000.0 * 60.0 / 97.0, 1.0);
}

TEST_F (SequenceFixture, StartOffsetPlacesTheFirstStepInTheBlock)
{
    addSequence (makeStepSequence (4));

    for (int offset : { 0, 100, 511 })
    {
        SCOPED_TRACE (offset);
        const auto start = samplesRendered;
        startNow (startRequest (0, "offset", 1, offset));
        // Offset 511 is the last place in a 512-sample block; its second onset comes at 511 +
        // 24000 = 24511, the last of the 24512 samples rendered.
        const auto ons = noteOns (render (24000 + 512));
        ASSERT_GE (ons.size(), 2u);
        EXPECT_EQ (ons[0].sample - start, offset);
        EXPECT_EQ (ons[0].key, 60);
        EXPECT_EQ (ons[1].sample - ons[0].sample, 24000);
        manager.stopAllSequences();
        render (512);
    }
}

// A case is watched for numSteps step times, whether or not notes sound: the single pass of four
// steps gets seven, so three silent ones follow it. Reverse still begins with step 0.
TEST_F (SequenceFixture, LoopModesPlayTheirStepOrders)
{
    struct Case
    {
        const char* name;
        int loopMode;
        int length;
        int numSteps;
        std::vector<int> expectedSteps;
    };
    const Case cases[] {
        { "forward", 1, 4, 6, { 0, 1, 2, 3, 0, 1 } },
        { "reverse", 2, 4, 6, { 0, 3, 2, 1, 0, 3 } },
        { "single pass stays silent after the last step", 0, 4, 7, { 0, 1, 2, 3 } },
        { "two steps alternate even in a single pass", 0, 2, 5, { 0, 1, 0, 1, 0 } },
        { "an unknown mode loops forward", 9, 3, 5, { 0, 1, 2, 0, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        sequences.removeAllChildren (nullptr);
        addSequence (makeStepSequence (c.length));
        tempo.setBpm (120.0f);
        tempo.setSampleRate (4800.0); // 2400 samples per step keeps the test short

        startNow (startRequest (0, "modes", c.loopMode));
        // One sample less than whole steps keeps the next onset out: for 6 steps, 14399 samples
        // hold the onsets from 0 to 12000 but not the one at 14400.
        const auto ons = noteOns (render (2400LL * c.numSteps - 1, 256));

        std::vector<int> steps;
        for (const auto& e : ons)
            steps.push_back (e.key - 60);
        EXPECT_EQ (steps, c.expectedSteps);

        manager.stopAllSequences();
        render (256);
    }
}

// Mode 3 may play a step twice in a row, mode 4 must not. No seed is set here, so the checks rest
// on numbers: with 300 steps over three keys, mode 3 is practically certain to play all of them
// and to repeat some.
TEST_F (SequenceFixture, RandomModesCoverEveryStepAndNoRepeatNeverRepeats)
{
    tempo.setSampleRate (480.0); // 240 samples per step
    addSequence (makeStepSequence (3));

    for (int mode : { 3, 4 })
    {
        SCOPED_TRACE (mode);
        startNow (startRequest (0, "random", mode));
        const auto ons = noteOns (render (240LL * 300, 480));
        ASSERT_GE (ons.size(), 299u);

        std::set<int> seen;
        int repeats = 0;
        for (size_t i = 0; i < ons.size(); ++i)
        {
            seen.insert (ons[i].key);
            if (i > 0 && ons[i].key == ons[i - 1].key)
                ++repeats;
        }

        EXPECT_EQ (seen, (std::set<int> { 60, 61, 62 }));
        if (mode == 4)
        {
            EXPECT_EQ (repeats, 0);
        }
        else
        {
            EXPECT_GT (repeats, 0); // a third of the steps repeat their predecessor
        }

        manager.stopAllSequences();
        render (480);
    }
}

// Key 72 starts at 0 for two steps, then is ended and struck again at 2400 for one step. Both
// lengths run out at 4800, yet only one note-off of that key is expected there, since the first
// note has already had its own.
TEST_F (SequenceFixture, NoteLengthsTransposeAndVelocity)
{
    tempo.setSampleRate (4800.0); // 2400 samples per step
    auto sequence = makeSequence (8);
    addNote (sequence, 0, 60, 1.0, 2);  // sounds two steps
    addNote (sequence, 1, 62, 0.5, 1);
    addNote (sequence, 1, 60, 1.0, 1);  // again while still sounding: note-off first
    addNote (sequence, 2, 120, 1.0, 1); // 132 after transposition: skipped
    addNote (sequence, 3, "C3", 0.25, 1);
    addSequence (sequence);

    auto request = startRequest (0, "notes");
    // The key range applies after transposition: 120 is a valid key, but 120 + 12 = 132 exceeds
    // 127, so that note yields neither a note-on nor a note-off.
    request.transpose = 12;
    request.velocityFactor = 0.5f;
    startNow (request);

    const auto events = render (2400 * 5, 600);
    std::vector<Event> expected {
        { 0, true, 72, 64 },      // round (1 x 0.5 x 127)
        { 2400, true, 74, 32 },   // round (0.5 x 0.5 x 127)
        { 2400, false, 72, 0 },   // the same key again ends the sounding one first
        { 2400, true, 72, 64 },
        { 4800, false, 72, 0 }, // note-offs of one step go out in key order
        { 4800, false, 74, 0 },
        { 7200, true, 72, 16 },   // C3 = 60, plus 12; round (0.25 x 0.5 x 127)
        { 9600, false, 72, 0 },
    };

    ASSERT_EQ (events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (events[i].sample, expected[i].sample);
        EXPECT_EQ (events[i].on, expected[i].on);
        EXPECT_EQ (events[i].key, expected[i].key);
        if (expected[i].on)
        {
            EXPECT_EQ (events[i].velocity, expected[i].velocity);
        }
    }
}

// A player's index is its own, not the sequence's: sequence 1 plays on player 0 here. A player
// told to stop gives up the name at once but turns idle only after a render has sent its note-off,
// so the restart lands on player 1.
TEST_F (SequenceFixture, NamesStopAndRestartWhatTheyStarted)
{
    addSequence (makeStepSequence (4));
    addSequence (makeStepSequence (4));
    const auto name = ZTSequenceName::forNote (60, 1);
    EXPECT_STREQ (name.c_str(), "MIDI_NOTE_60_SEQUENCE_1");

    auto request = startRequest (1, "");
    request.name = name;
    startNow (request);
    render (100);
    const int first = manager.findPlayerIndex (name);
    ASSERT_EQ (first, 0);

    // Starting the same name again stops the old player and plays afresh on another one.
    startNow (request);
    const int second = manager.findPlayerIndex (name);
    EXPECT_EQ (second, 1);
    EXPECT_EQ (manager.getPlayer (first).getState(), ZTSequencePlayer::stopping);
    const auto restart = render (512);
    ASSERT_GE (restart.size(), 2u);
    EXPECT_EQ (restart[0].sample, 100); // the old player's note-off at the block start
    EXPECT_FALSE (restart[0].on);
    EXPECT_TRUE (restart[1].on);
    EXPECT_EQ (manager.getPlayer (first).getState(), ZTSequencePlayer::idle);

    // A stop under the name ends it; a stop under an unknown name changes nothing.
    request.play = false;
    request.name = ZTSequenceName::fromText ("unknown");
    startNow (request);
    EXPECT_EQ (manager.getPlayer (second).getState(), ZTSequencePlayer::playing);
    request.name = name;
    startNow (request);
    EXPECT_EQ (manager.findPlayerIndex (name), -1);
    const auto stopped = render (512);
    // One note is sounding and the block ends long before the next step, so its note-off is the
    // only event.
    ASSERT_EQ (stopped.size(), 1u);
    EXPECT_FALSE (stopped[0].on);
    EXPECT_EQ (manager.getPlayer (second).getState(), ZTSequencePlayer::idle);
}

TEST_F (SequenceFixture, StartsThatCannotPlayDoNothing)
{
    addSequence (makeStepSequence (4));

    // An index with no sequence does not even stop what plays under the name.
    startNow (startRequest (0, "kept"));
    // With one sequence in the tree, index 1 is just past the end and -1 before the start; both
    // must leave player 0 running and take no other player.
    startNow (startRequest (1, "kept"));
    startNow (startRequest (-1, "kept"));
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("kept")), 0);
    EXPECT_EQ (manager.getPlayer (1).getState(), ZTSequencePlayer::idle);

    // With every player busy a further start is dropped.
    for (int i = 1; i < ZTSequenceManager::numPlayers; ++i)
        startNow (startRequest (0, juce::String ("p" + juce::String (i)).toRawUTF8()));
    startNow (startRequest (0, "one too many"));
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("one too many")), -1);
    // Player 0 holds "kept" and the starts take free players in ascending order, so the number in
    // the name is the player's index.
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("p127")), 127);
}

TEST_F (SequenceFixture, TransportStopEndsEverySoundingNoteAtTheBlockStart)
{
    auto sequence = makeSequence (4);
    addNote (sequence, 0, 60, 1.0, 4);
    addSequence (sequence);
    tempo.setPlaying (true);
    startNow (startRequest (0, "a"));
    // A second player holds the same key, begun ten samples later. Each player ends its own note,
    // hence two note-offs for one key.
    startNow (startRequest (0, "b", 1, 10));
    render (1000);

    tempo.setPlaying (false);
    const auto events = render (512);
    ASSERT_EQ (events.size(), 2u);
    for (const auto& e : events)
    {
        EXPECT_FALSE (e.on);
        EXPECT_EQ (e.sample, 1000);
    }
    EXPECT_EQ (manager.getPlayer (0).getState(), ZTSequencePlayer::idle);
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("a")), -1);

    tempo.setPlaying (true); // starting the transport starts nothing
    EXPECT_TRUE (render (24000).empty());
}

TEST_F (SequenceFixture, PostedRequestsWaitForTheNextBlock)
{
    addSequence (makeStepSequence (4));

    // Joining the thread ensures that the request is queued when the state is read, so an idle
    // player shows that posting alone starts nothing. The offset counts from the start of the
    // block that takes the request up, hence sample 5.
    std::thread poster ([this] { manager.postSequencePlaying (startRequest (0, "posted", 1, 5)); });
    poster.join();
    EXPECT_EQ (manager.getPlayer (0).getState(), ZTSequencePlayer::idle);

    const auto ons = noteOns (render (512));
    ASSERT_EQ (ons.size(), 1u);
    EXPECT_EQ (ons[0].sample, 5);

    manager.postStopAllSequences();
    EXPECT_EQ (manager.getPlayer (0).getState(), ZTSequencePlayer::playing);
    const auto stop = render (512);
    ASSERT_EQ (stop.size(), 1u);
    EXPECT_FALSE (stop[0].on);

    // A reset drops everything: the sounding note ends at the next block's start, then silence.
    manager.postSequencePlaying (startRequest (0, "again"));
    render (512);
    manager.resetAll();
    // The note began at 1024 and the next step would sound at 25024. Rendering 24000 samples from
    // 1536 on passes that point, so a single event also proves the silence.
    const auto reset = render (24000);
    ASSERT_EQ (reset.size(), 1u);
    EXPECT_FALSE (reset[0].on);
    EXPECT_EQ (reset[0].sample, 1536);
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("again")), -1);
}

TEST_F (SequenceFixture, AResetEndsEverySoundingNoteAtTheStartOfTheBlockThatCarriesItOut)
{
    // Carried out before the block's note bindings, as after a load: a sequence those start at
    // once comes after the note-offs of what the reset cut.
    auto sequence = makeSequence (4);
    addNote (sequence, 0, 60, 1.0, 4);
    addNote (sequence, 0, 64, 1.0, 4);
    addSequence (sequence);
    startNow (startRequest (0, "a"));
    startNow (startRequest (0, "b", 1, 10));
    render (1000);

    std::thread loader ([this] { manager.resetAll(); });
    loader.join();

    // Rendered by hand because a start has to fall between the reset and the rendering; the
    // fixture's clock does not count these 512 samples.
    juce::MidiBuffer midi;
    {
        ZTRenderEpoch::ScopedBlock block (epoch);
        // The reset has to be carried out before the start below; if it were still pending, it
        // could cut the new sequence as well.
        manager.carryOutPostedCommands();
        manager.setSequencePlaying (startRequest (0, "a"));
        manager.renderNextBlock (midi, 512);
    }

    std::multiset<int> offs;
    std::vector<int> order; // +key for a note-on, -key for a note-off, in buffer order
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        EXPECT_EQ (metadata.samplePosition, 0);
        order.push_back (message.isNoteOn() ? message.getNoteNumber() : -message.getNoteNumber());
        if (message.isNoteOff())
            offs.insert (message.getNoteNumber());
    }

    // Two players held keys 60 and 64, so each key must end twice; a multiset keeps the duplicates
    // that a set would hide.
    EXPECT_EQ (offs, (std::multiset<int> { 60, 60, 64, 64 }));
    ASSERT_EQ (order.size(), 6u);
    EXPECT_EQ (std::vector<int> (order.begin() + 4, order.end()), (std::vector<int> { 60, 64 }));
    EXPECT_EQ (manager.findPlayerIndex (ZTSequenceName::fromText ("b")), -1);

    // The cut notes end once: the restarted notes last four steps, so nothing ends soon after.
    for (const auto& e : render (24000))
        EXPECT_TRUE (e.on) << "a note-off of key " << e.key << " at " << e.sample;
}

TEST_F (SequenceFixture, PlayersFollowEditsOfTheSequences)
{
    tempo.setSampleRate (4800.0); // 2400 samples per step
    auto sequence = makeSequence (2);
    addNote (sequence, 0, 60);
    addSequence (sequence);
    startNow (startRequest (0, "edited"));

    // Two steps of 2400 samples are one pass; the onset at 4800 belongs to the next pass and falls
    // in the next render.
    auto ons = noteOns (render (2400 * 2));
    ASSERT_EQ (ons.size(), 1u);

    // A note added to the playing sequence sounds at its step; a new rate changes the spacing.
    addNote (sequence, 1, 64);
    ons = noteOns (render (2400 * 2));
    ASSERT_EQ (ons.size(), 2u);
    EXPECT_EQ (ons[1].key, 64);

    sequence.setProperty (id::rate, 2.0, nullptr);
    ons = noteOns (render (2400 * 2));
    ASSERT_GE (ons.size(), 4u);
    // Measured between later onsets, so a step begun at the old rate would not upset it: 2400 / 2
    // = 1200.
    EXPECT_EQ (ons[3].sample - ons[2].sample, 1200);

    // A removed sequence stops its player.
    sequences.removeChild (sequence, nullptr);
    render (512);
    EXPECT_EQ (manager.getPlayer (0).getState(), ZTSequencePlayer::idle);
    EXPECT_EQ (manager.getNumSequences(), 0);
}

// A rate, velocity or length out of range is pulled to its limit: rate 50000 becomes 10000,
// velocity 2 becomes 1, length 0 becomes 1. A note without a usable position or key is dropped,
// and a child that is no note is passed over. The rest are sorted by position, which puts the note
// at step 3, added first, last.
TEST (ZTSequenceSnapshot, KeepsOnlyNotesThatCanSound)
{
    auto sequence = makeSequence (16, 50000.0);
    addNote (sequence, 3, "E3");
    addNote (sequence, 1, 61, 2.0, 9000);
    addNote (sequence, -1, 62); // no step
    addNote (sequence, 2, 128); // no key
    addNote (sequence, 2, "E#3"); // no note name
    addNote (sequence, 1, 60, -1.0, 0);
    sequence.appendChild (juce::ValueTree (id::label), nullptr);

    const auto snapshot = ZTSequenceSnapshot::fromTree (sequence);
    EXPECT_EQ (snapshot.rate, 10000.0f);
    EXPECT_EQ (snapshot.length, 16);
    ASSERT_EQ (snapshot.notes.size(), 3u);
    EXPECT_EQ (snapshot.notes[0].key, 61); // position 1, child order kept
    EXPECT_EQ (snapshot.notes[0].velocity, 1.0f);
    EXPECT_EQ (snapshot.notes[0].length, 8096);
    EXPECT_EQ (snapshot.notes[1].key, 60);
    EXPECT_EQ (snapshot.notes[1].velocity, 0.0f);
    EXPECT_EQ (snapshot.notes[1].length, 1);
    EXPECT_EQ (snapshot.notes[2].key, 64);

    // The pair is a half-open range. Step 1 has two notes; at step 2, where both notes were
    // dropped, the two ends coincide.
    const auto [first, last] = snapshot.notesAt (1);
    EXPECT_EQ (last - first, 2);
    const auto none = snapshot.notesAt (2);
    EXPECT_EQ (none.first, none.second);

    const auto defaults = ZTSequenceSnapshot::fromTree (juce::ValueTree (id::sequence));
    EXPECT_EQ (defaults.rate, 1.0f);
    EXPECT_EQ (defaults.length, 16);
}
