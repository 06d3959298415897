/*
 * Checks how a zone turns the attributes of its sample, its group and the groups tree into the
 * values it reports, and how it stays bound to its wave file. The tests build a preset tree and
 * read the zone back; several then edit the tree, since a property change makes the zone read that
 * attribute again. Lengths, loop points and rewritten paths are known only after loadSamples has
 * opened the file. Two tests run a second thread against one zone to check that its memory copy
 * and its file registration are held once.
 */
#include "ZTZoneTestFixture.h"
#include "support/ZTTestModulationEntry.h"

#include <thread>

namespace ids = ZTIdentifiers;

namespace
{
using Attributes = std::initializer_list<std::pair<juce::Identifier, juce::var>>;
using SoundFixture = ZTZoneTestFixture;

// Counts the calls, so that a test can tell one notification from none or several.
struct CountingSoundListener : ZTSamplerSound::Listener
{
    void soundNeedsPreparing (ZTSamplerSound*) override { ++calls; }
    int calls = 0;
};
} // namespace

TEST_F (SoundFixture, ZoneWithoutAttributesTakesTheDefaults)
{
    auto& z = zone (addGroup ({}, { sample() }));

    for (int key = 0; key < 128; ++key)
        EXPECT_TRUE (z.appliesToNote (key)) << key;
    EXPECT_FALSE (z.appliesToNote (-1));
    EXPECT_FALSE (z.appliesToNote (128));
    EXPECT_TRUE (z.velocityMatches (0.0f));
    EXPECT_TRUE (z.velocityMatches (1.0f));

    // At full range the windows have to pass both ends and the middle, while triggering needs a
    // window of its own and so stays off.
    int controllers[128];
    for (int value : { 0, 64, 127 })
    {
        std::fill (std::begin (controllers), std::end (controllers), value);
        EXPECT_TRUE (z.ccWindowsMatch (controllers));
        EXPECT_FALSE (z.triggerControllerMatches (64, value));
    }

    EXPECT_TRUE (z.isEnabled());
    EXPECT_EQ (z.getTrigger(), ZTSamplerSound::attackTrigger);
    EXPECT_EQ (z.getSequenceMode(), ZTSamplerSound::always);
    EXPECT_EQ (z.getSequenceLength(), 0);
    EXPECT_EQ (z.getSequencePosition(), 1);
    EXPECT_FLOAT_EQ (z.getVolume(), 1.0f);
    EXPECT_EQ (z.getRootNote(), 48);

    auto env = z.getEnvelopeParameters();
    EXPECT_FLOAT_EQ (env.attack, 0.0f);
    EXPECT_FLOAT_EQ (env.decay, 0.0f);
    EXPECT_FLOAT_EQ (env.sustain, 1.0f);
    EXPECT_FLOAT_EQ (env.release, 0.5f);
    EXPECT_FLOAT_EQ (env.attackCurve, -100.0f);
    EXPECT_FLOAT_EQ (env.decayCurve, 100.0f);
    EXPECT_FLOAT_EQ (env.releaseCurve, 100.0f);

    // Target 1 is the main output, which is also what the text main_output parses to; 0 marks an
    // output without a target.
    EXPECT_EQ (z.getOutputTarget (1), 1);
    EXPECT_FLOAT_EQ (z.getOutputVolume (1), 1.0f);
    for (int output = 2; output <= 8; ++output)
        EXPECT_EQ (z.getOutputTarget (output), 0) << output;

    EXPECT_EQ (z.getEnd(), -1);
    EXPECT_FALSE (z.isLoopEnabled());
    EXPECT_EQ (z.getWaveCacheFile(), nullptr);
    EXPECT_FALSE (z.isFileInfoReady());
}

//==============================================================================
// Where an attribute is set decides what the zone reads: the sample, else its group, else
// `groups`; presence counts, not the value, and `volume` never falls back.
struct FallbackCase
{
    const char* label;
    // An initializer_list only points at its elements, which live as long as the brace-initialised
    // table they were written in. A case copied into something that outlives the table would refer
    // to destroyed elements.
    Attributes onGroups, onGroup, onSample;
    std::function<float (ZTSamplerSound&)> read;
    float expected;
};

TEST_F (SoundFixture, AttributesFallBackFromSampleToGroupToGroups)
{
    // Pan is given in hundredths, so 50 reads as 0.5 and -20 as -0.2. C3 is note 60, and -6dB is
    // 10^(-6/20) = 0.501187. In the zero attack row, a test for a nonzero value instead of
    // presence would wrongly give the group's 2.
    const FallbackCase cases[] = {
        { "pan on groups", { { ids::pan, 50 } }, {}, {}, [] (auto& z) { return z.getPan(); }, 0.5f },
        { "group pan over groups", { { ids::pan, 50 } }, { { ids::pan, -20 } }, {}, [] (auto& z) { return z.getPan(); }, -0.2f },
        { "a zero on the sample still counts", {}, { { ids::attack, 2 } }, { { ids::attack, 0 } },
          [] (auto& z) { return z.getEnvelopeParameters().attack; }, 0.0f },
        { "root note by name on the group", {}, { { ids::rootNote, "C3" } }, {}, [] (auto& z) { return (float) z.getRootNote(); }, 60.0f },
        { "group volume is not the zone's", { { ids::volume, 0.25 } }, { { ids::volume, 0.5 } }, {},
          [] (auto& z) { return z.getVolume(); }, 1.0f },
        { "zone volume in decibels", {}, {}, { { ids::volume, "-6dB" } }, [] (auto& z) { return z.getVolume(); }, 0.501187f },
        { "release on groups", { { ids::release, 2 } }, {}, {}, [] (auto& z) { return z.getEnvelopeParameters().release; }, 2.0f },
        { "output target on the group", {}, { { ids::output1Target, "AUX_STEREO_OUTPUT_3" } }, {},
          [] (auto& z) { return (float) z.getOutputTarget (1); }, 4.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        for (auto& [name, value] : c.onGroups)
            groups.setProperty (name, value, nullptr);

        juce::ValueTree s = sample (c.onSample);
        auto& z = zone (addGroup (c.onGroup, { s }));
        EXPECT_NEAR (c.read (z), c.expected, 1.0e-5f);

        // The groups tree is shared by the cases; a pan left there would reach the zones of later
        // ones.
        for (auto& [name, value] : c.onGroups)
            groups.removeProperty (name, nullptr);
    }
}

TEST_F (SoundFixture, ListAttributesAreTheUnionOfAllLevels)
{
    groups.setProperty (ids::tags, "all", nullptr);
    auto& g = addGroup ({ { ids::tags, "a,b" } }, { sample ({ { ids::tags, "c" }, { ids::silencedByTags, "hat" } }) });
    auto& z = zone (g);

    // Turns the stored tag indexes back into names. Comparing string arrays checks the order too:
    // groups first, then the group, then the sample.
    auto tagsOf = [this] (const ZTSamplerSound::TagList& list) { return instrument.namesOf (list.data(), list.size()); };
    EXPECT_EQ (tagsOf (z.getTags()), juce::StringArray ({ "all", "a", "b", "c" }));
    EXPECT_EQ (tagsOf (z.getSilencedByTags()), juce::StringArray ({ "hat" }));

    // A re-read replaces the list, at whichever level the change happens.
    juce::ValueTree (z.getSampleTree()).setProperty (ids::tags, "d", nullptr);
    EXPECT_EQ (tagsOf (z.getTags()), juce::StringArray ({ "all", "a", "b", "d" }));
    // A copied juce::ValueTree is a handle to the same node, so setting a property on this
    // temporary edits the group's own tree and its listeners hear of it. Both a and b go, while
    // the other levels stay.
    juce::ValueTree (g.getGroupTree()).setProperty (ids::tags, "e", nullptr);
    EXPECT_EQ (tagsOf (z.getTags()), juce::StringArray ({ "all", "e", "d" }));
    juce::ValueTree (z.getSampleTree()).setProperty (ids::silencedByTags, "kick", nullptr);
    EXPECT_EQ (tagsOf (z.getSilencedByTags()), juce::StringArray ({ "kick" }));

    // previousNote and previousNotes fill one set, which a re-read replaces.
    juce::ValueTree s = z.getSampleTree();
    s.setProperty (ids::previousNote, "C3", nullptr);
    // Numbers and note names may be mixed in one list; with C3 at 60, D#3 is 63.
    s.setProperty (ids::previousNotes, "62,D#3", nullptr);
    for (int note : { 60, 62, 63 })
        EXPECT_TRUE (z.hasPreviousNote (note)) << note;
    // The set is rebuilt from both attributes: 62 and 63 go with the old list, 60 stays because
    // previousNote still names it.
    s.setProperty (ids::previousNotes, "64", nullptr);
    EXPECT_FALSE (z.hasPreviousNote (62));
    EXPECT_FALSE (z.hasPreviousNote (63));
    EXPECT_TRUE (z.hasPreviousNote (60));
    EXPECT_TRUE (z.hasPreviousNote (64));
}

//==============================================================================
struct ParseCase
{
    // The first attribute names the case in the trace, so this list must not be empty.
    Attributes attributes;
    std::function<float (ZTSamplerSound&)> read;
    float expected;
};

TEST_F (SoundFixture, AttributeTextsParseAndClamp)
{
    // A decay in decibels becomes the share lost: -6dB leaves 0.501187, so the result is 1 -
    // 0.501187 = 0.49881. The sign is ignored for decibels and fractions alike, which is why 6dB
    // gives the same and -0.5 gives 0.5.
    auto decay = [] (ZTSamplerSound& z) { return z.getReleaseTriggerDecay(); };
    // Out-of-range numbers move to the nearest limit: sequence length to 0 to 99, glide time to at
    // most 10, volume to at most 16. Case is ignored for trigger, playback, silencing and glide
    // modes, the delay unit and output targets, but not for the sequence mode, where Round_robin
    // is not recognised and reads as 0. Spaces around Yes do no harm.
    const ParseCase cases[] = {
        { { { ids::releaseTriggerDecay, "-6dB" } }, decay, 0.49881f },
        { { { ids::releaseTriggerDecay, "6dB" } }, decay, 0.49881f },
        { { { ids::releaseTriggerDecay, "-100dB" } }, decay, 1.0f },
        { { { ids::releaseTriggerDecay, "-0.5" } }, decay, 0.5f },
        { { { ids::releaseTriggerDecay, "3" } }, decay, 1.0f }, // a fraction above 1 is clamped
        { { { ids::seqLength, 150 } }, [] (auto& z) { return (float) z.getSequenceLength(); }, 99.0f },
        { { { ids::seqLength, -3 } }, [] (auto& z) { return (float) z.getSequenceLength(); }, 0.0f },
        { { { ids::seqMode, "round_robin" } }, [] (auto& z) { return (float) z.getSequenceMode(); }, 1.0f },
        { { { ids::seqMode, "Round_robin" } }, [] (auto& z) { return (float) z.getSequenceMode(); }, 0.0f },
        { { { ids::trigger, "Release" } }, [] (auto& z) { return (float) z.getTrigger(); }, 2.0f },
        { { { ids::trigger, "cc" } }, [] (auto& z) { return (float) z.getTrigger(); }, 3.0f },
        { { { ids::pan, 150 } }, [] (auto& z) { return z.getPan(); }, 1.0f },
        { { { ids::glideTime, 20 } }, [] (auto& z) { return z.getGlideTime(); }, 10.0f },
        { { { ids::sustain, 1.5 } }, [] (auto& z) { return z.getEnvelopeParameters().sustain; }, 1.0f },
        { { { ids::volume, 20 } }, [] (auto& z) { return z.getVolume(); }, 16.0f },
        { { { ids::playbackMode, "MEMORY" } }, [] (auto& z) { return (float) z.getPlaybackMode(); }, 1.0f },
        { { { ids::silencingMode, "Normal" } }, [] (auto& z) { return (float) z.getSilencingMode(); }, 1.0f },
        { { { ids::glideMode, "Off" } }, [] (auto& z) { return (float) z.getGlideMode(); }, 1.0f },
        { { { ids::delayUnit, "BEATS" } }, [] (auto& z) { return (float) z.getDelayUnit(); }, 1.0f },
        { { { ids::retriggerEnabled, " Yes " } }, [] (auto& z) { return (float) z.isRetriggerEnabled(); }, 1.0f },
        { { { ids::enabled, "0" } }, [] (auto& z) { return (float) z.isEnabled(); }, 0.0f },
        { { { ids::output2Target, "BUS_2" } }, [] (auto& z) { return (float) z.getOutputTarget (2); }, 19.0f },
        { { { ids::output3Target, "main_output" } }, [] (auto& z) { return (float) z.getOutputTarget (3); }, 1.0f },
        { { { ids::silencingDecay, -2 } }, [] (auto& z) { return z.getSilencingDecay(); }, 0.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.attributes.begin()->first.toString() + " = " + c.attributes.begin()->second.toString());
        auto& z = zone (addGroup ({}, { sample (c.attributes) }));
        EXPECT_NEAR (c.read (z), c.expected, 1.0e-5f);
    }
}

TEST_F (SoundFixture, KeyVelocityAndControllerWindows)
{
    struct Case
    {
        Attributes attributes;
        int controller;
        // Windows are half open: low belongs to the window, high does not, so an attribute value
        // of 127 gives a high of 128. A trigger window of -1, -1 means the controller triggers
        // nothing.
        ZTSamplerSound::Window window, trigger;
    };
    // A missing bound opens its side, so hiCC 10 alone gives 0 to 11. A lone onLoCC of 0 makes no
    // trigger window. In the last row the upper bound lies below the lower one, and the window
    // becomes 100 to 100, which holds no value.
    const Case cases[] = {
        { { { ids::loCC[7], 64 } }, 7, { 64, 128 }, { -1, -1 } },
        { { { ids::hiCC[7], 10 } }, 7, { 0, 11 }, { -1, -1 } },
        { { { ids::onLoCC[64], 0 } }, 64, { 0, 128 }, { -1, -1 } },
        { { { ids::onLoCC[64], 64 }, { ids::onHiCC[64], 127 } }, 64, { 0, 128 }, { 64, 128 } },
        { { { ids::onLoCC[1], 100 }, { ids::onHiCC[1], 20 } }, 1, { 0, 128 }, { 100, 100 } },
    };

    for (auto& c : cases)
    {
        auto& z = zone (addGroup ({}, { sample (c.attributes) }));
        auto window = z.getControllerWindow (c.controller);
        auto trigger = z.getTriggerWindow (c.controller);
        EXPECT_EQ (window.low, c.window.low);
        EXPECT_EQ (window.high, c.window.high);
        EXPECT_EQ (trigger.low, c.trigger.low);
        EXPECT_EQ (trigger.high, c.trigger.high);
    }

    // A window given on the group applies to its zones; a later change re-reads only its pair.
    auto& g = addGroup ({ { ids::loCC[1], 20 } }, { sample ({ { ids::hiCC[1], 30 } }) });
    auto& z = zone (g);
    // The two bounds may come from different levels: low 20 from the group, high 30 + 1 from the
    // sample.
    EXPECT_EQ (z.getControllerWindow (1).low, 20);
    EXPECT_EQ (z.getControllerWindow (1).high, 31);
    juce::ValueTree (z.getSampleTree()).setProperty (ids::loCC[2], 5, nullptr);
    EXPECT_EQ (z.getControllerWindow (2).low, 5);
    EXPECT_EQ (z.getControllerWindow (1).low, 20);

    // Inverted ranges differ by kind. Notes 60 to 50 match no key at all, whereas velocities 100
    // to 20 still match the lower bound itself, so exactly 100 passes while 99 and 101 fail.
    // Velocities are passed as fractions of 127.
    auto& inverted = zone (addGroup ({}, { sample ({ { ids::loNote, 60 }, { ids::hiNote, 50 },
                                                     { ids::loVel, 100 }, { ids::hiVel, 20 } }) }));
    for (int key = 0; key < 128; ++key)
        EXPECT_FALSE (inverted.appliesToNote (key));
    EXPECT_TRUE (inverted.velocityMatches (100.0f / 127.0f));
    EXPECT_FALSE (inverted.velocityMatches (101.0f / 127.0f));
    EXPECT_FALSE (inverted.velocityMatches (99.0f / 127.0f));

    auto& ranged = zone (addGroup ({}, { sample ({ { ids::loNote, "C3" }, { ids::hiNote, 64 } }) }));
    EXPECT_FALSE (ranged.appliesToNote (59));
    EXPECT_TRUE (ranged.appliesToNote (60));
    EXPECT_TRUE (ranged.appliesToNote (64));
    EXPECT_FALSE (ranged.appliesToNote (65));
    EXPECT_TRUE (instrument.mappedNotes[62]);
}

// A note-on tests only the windows a zone narrows, so every narrowed one must count: on the
// zone, on its group, added by a later edit, and each of several; a window widened again takes
// every value once more.
TEST_F (SoundFixture, EveryNarrowedControllerWindowDecidesWhetherANoteMatches)
{
    struct Case
    {
        const char* what;
        // A controller of -1 leaves the baseline values as they are.
        int controller, value;
        bool matches;
    };

    auto& g = addGroup ({ { ids::loCC[3], 10 }, { ids::hiCC[3], 20 } },
                        { sample ({ { ids::loCC[120], 64 } }) });
    auto& z = zone (g);
    juce::ValueTree (z.getSampleTree()).setProperty (ids::hiCC[0], 5, nullptr); // an edit while loaded

    const Case cases[] = {
        { "every window met", -1, 0, true },
        { "the group's window, below", 3, 9, false },
        { "the group's window, above", 3, 21, false },
        { "the zone's window", 120, 63, false },
        { "the edited window", 0, 6, false },
        { "a window nobody narrowed", 77, 127, true },
    };

    for (auto& c : cases)
    {
        // The baseline meets all windows: controller 0 is zero and within 0 to 5, controller 3 is
        // 15 within 10 to 20, and 120 is 100, above 64. Each row then changes one value, so a
        // mismatch can come only from that controller's window.
        int controllers[128] {};
        controllers[3] = 15;
        controllers[120] = 100;
        if (c.controller >= 0)
            controllers[c.controller] = c.value;
        EXPECT_EQ (z.ccWindowsMatch (controllers), c.matches) << c.what;
    }

    int controllers[128] {};
    controllers[3] = 15;
    // Controller 3 stays at 15 to keep the group's window met. The zero fails only against the
    // lower bound of 64, and passes once that bound is 0.
    controllers[120] = 0;
    EXPECT_FALSE (z.ccWindowsMatch (controllers));
    juce::ValueTree (z.getSampleTree()).setProperty (ids::loCC[120], 0, nullptr);
    EXPECT_TRUE (z.ccWindowsMatch (controllers)) << "widened again";
}

//==============================================================================
TEST_F (SoundFixture, ZonesOfOnePathShareOneFileAndTakeItsLoopPoints)
{
    ZTTestSine sine;
    sine.lengthInSamples = 10000;
    sine.loopStart = 2000;
    sine.loopEnd = 7999;
    writeSineFile (temp / "Looped.wav", sine);

    auto& g = addGroup ({}, { sample ({ { ids::path, "Looped.wav" } }) });
    loadSamples();
    auto& first = zone (g);
    ASSERT_TRUE (first.isFileInfoReady());

    // The sample sets no loop attributes, so these points come from the file's metadata, and their
    // presence is what turns the loop on.
    EXPECT_EQ (first.getLoopStart(), 2000);
    EXPECT_EQ (first.getLoopEnd(), 7999);
    EXPECT_TRUE (first.isLoopEnabled());
    EXPECT_EQ (first.getEffectiveEnd(), 9999);
    EXPECT_EQ (first.getFileName(), "Looped.wav");

    juce::ValueTree s = first.getSampleTree();
    EXPECT_EQ ((int) s[ids::_fileLength], 10000);
    EXPECT_EQ ((double) s[ids::_fileSampleRate], 44100.0);
    EXPECT_EQ ((int) s[ids::_fileLoopStart], 2000);
    EXPECT_EQ ((int) s[ids::_fileLoopEnd], 7999);

    // The second zone is told at once: the file is not opened again (it is gone from disk now).
    (temp / "Looped.wav").deleteFile();
    CountingSoundListener told;
    // The loop start is given here and the end is not, which shows that each point falls back to
    // the file by itself: 100 from the attribute, 7999 from the file.
    juce::ValueTree second = sample ({ { ids::path, "Looped.wav" }, { ids::loopStart, 100 } });
    juce::ValueTree (g.getGroupTree()).appendChild (second, nullptr);
    auto& other = zone (g, 1);
    // Added before loadSamples, or the notification for the file that is already open would be
    // missed.
    other.addListener (&told);
    loadSamples();

    EXPECT_EQ (other.getWaveCacheFile(), first.getWaveCacheFile());
    EXPECT_EQ (registry.size(), 1);
    EXPECT_EQ (told.calls, 1);
    EXPECT_EQ (other.getLoopStart(), 100);
    EXPECT_EQ (other.getLoopEnd(), 7999);
    // The listener is a local that is destroyed before the fixture's zones, so it must not stay
    // registered.
    other.removeListener (&told);

    // Writing the path it already has re-registers nothing.
    auto* file = other.getWaveCacheFile();
    second.setProperty (ids::path, "Looped.wav", nullptr);
    // juce::ValueTree sends no change message when a property receives the value it already has,
    // so the re-read is also called directly to reach the zone's own check.
    other.readAttribute (ids::path, true);
    EXPECT_EQ (other.getWaveCacheFile(), file);
    EXPECT_EQ (registry.size(), 1);
}

TEST_F (SoundFixture, SampleWindowFollowsTheFile)
{
    ZTTestSine sine;
    sine.lengthInSamples = 5000;
    writeSineFile (temp / "Plain.wav", sine);

    auto& g = addGroup ({}, { sample ({ { ids::path, "Plain.wav" }, { ids::end, 9000 } }),
                              sample ({ { ids::path, "Plain.wav" }, { ids::loopEnabled, true } }),
                              sample ({ { ids::path, "Plain.wav" }, { ids::loopStart, 300 }, { ids::loopEnd, 1000 },
                                        { ids::loopCrossfade, 500 } }),
                              sample ({ { ids::path, "Plain.wav" }, { ids::start, 8000 } }) });
    loadSamples();

    EXPECT_EQ (zone (g, 0).getEnd(), 4999); // beyond the file: its last frame
    EXPECT_FALSE (zone (g, 0).isLoopEnabled()); // no loop metadata, no loop attributes

    EXPECT_TRUE (zone (g, 1).isLoopEnabled());
    EXPECT_EQ (zone (g, 1).getLoopEnd(), 4999); // a loop without an end runs to the end

    // The crossfade mixes in frames from before the loop start, and only 300 exist there. The loop
    // itself, 701 frames long, would have had room for 500.
    EXPECT_EQ (zone (g, 2).getLoopCrossfade(), 300); // cut to the loop start
    EXPECT_EQ (zone (g, 2).getEffectiveLoopCrossfade(), 300);

    EXPECT_EQ (zone (g, 3).getEffectiveStart(), 4999);
}

TEST_F (SoundFixture, FoundPathIsWrittenRelativeToThePresetFolder)
{
    // Both folders are set before loading, because the search uses them. The file lies only in the
    // sample folder, so the bare name cannot be found beside the preset.
    folders.presetFolder = temp / "Presets";
    folders.presetFolder.createDirectory();
    folders.sampleFolder = temp / "Samples";
    writeSineFile ((temp / "Samples").getChildFile ("Found.wav"), {});

    auto& g = addGroup ({}, { sample ({ { ids::path, "Found.wav" } }) });
    loadSamples();

    EXPECT_TRUE (zone (g).isFileInfoReady());
    // The rewritten path leads from the preset folder to the file, and the folder where it was
    // found is recorded on the root.
    EXPECT_EQ (zone (g).getSampleTree()[ids::path].toString(), "../Samples/Found.wav");
    EXPECT_EQ (root[ids::_samplePath].toString(), (temp / "Samples").getFullPathName());
}

TEST_F (SoundFixture, AZoneOutlivingItsFileForgetsIt)
{
    writeSineFile (temp / "Gone.wav", {});
    auto& g = addGroup ({}, { sample ({ { ids::path, "Gone.wav" }, { ids::playbackMode, "memory" } }) });
    loadSamples();
    zone (g).setHoldsMemoryCopy (true);
    // Makes sure a copy was really held; otherwise the checks after the clear would prove nothing.
    EXPECT_GT (registry.getMemoryUsage(), 0);

    registry.clear(); // the preset is unloaded before its zones go
    EXPECT_EQ (zone (g).getWaveCacheFile(), nullptr);
    EXPECT_FALSE (zone (g).holdsMemoryCopy());
}

TEST_F (SoundFixture, TwoThreadsPreparingAZoneAtOnceHoldItsMemoryCopyOnce)
{
    // The loading thread's buffer rebuild and the message thread's preparation may meet on one
    // zone; letting go once must still free the copy.
    writeSineFile (temp / "Shared.wav", {});
    auto& g = addGroup ({}, { sample ({ { ids::path, "Shared.wav" }, { ids::playbackMode, "memory" } }) });
    loadSamples();
    auto& z = zone (g);
    auto* file = z.getWaveCacheFile();
    ASSERT_NE (file, nullptr);

    int copiesKept = 0;
    for (int round = 0; round < 300; ++round)
    {
        // A new thread takes time to start, so it waits at this flag and both calls begin close
        // together. The flag is captured by reference, and the join below keeps it alive for as
        // long as the thread uses it.
        std::atomic<bool> go { false };
        std::thread other ([&] {
            while (! go)
                std::this_thread::yield();
            z.setHoldsMemoryCopy (true);
        });
        go = true;
        z.setHoldsMemoryCopy (true);
        other.join();

        EXPECT_TRUE (z.holdsMemoryCopy());
        // One release answers two requests. Had both threads been counted as holders, the file
        // would still be in memory after it, and copiesKept would grow.
        z.setHoldsMemoryCopy (false);
        copiesKept += file->isInMemory() ? 1 : 0;
    }

    EXPECT_EQ (copiesKept, 0);
}

TEST_F (SoundFixture, TuningAddsGroupInstrumentAndZoneWithTheirModulation)
{
    using namespace ZTBindingCodes;
    instrument.globalTuning = 1.0f;
    auto& g = addGroup ({ { ids::groupTuning, 2 }, { ids::tags, "pads" } }, { sample ({ { ids::tuning, 0.5 } }) });
    auto& z = zone (g);
    // Without a modulation row the three levels simply add up: 2 + 1 + 0.5.
    EXPECT_FLOAT_EQ (z.getTuningSemitones (nullptr), 3.5f);

    auto entry = [] (int level, int parameter, int behaviour, double value, int groupIndex) {
        return makeModulationEntry (level, ampType, parameter, behaviour, value, groupIndex);
    };

    ZTModulationData snapshot (1, 8);
    // This is the fixture's first group, index 0, so the entry for group 7 must not count. The set
    // entry replaces the global tuning of 1 by -4, and the total is 3 - 4 + 0.5 = -0.5.
    snapshot.addEntry (0, entry (groupLevel, Parameter::GROUP_TUNING, addBehaviour, 1.0, 0));
    snapshot.addEntry (0, entry (groupLevel, Parameter::GROUP_TUNING, multiplyBehaviour, 2.0, 7)); // another group
    snapshot.addEntry (0, entry (instrumentLevel, Parameter::GLOBAL_TUNING, setBehaviour, -4.0, -1));
    EXPECT_FLOAT_EQ (z.getTuningSemitones (&snapshot.getRow (0)), (2.0f + 1.0f) - 4.0f + 0.5f);

    // A group entry addressed by one of the group's tags applies as well.
    ZTModulationData byTag (1, 4);
    // Index 5 is not this group, so the entry can apply only through the tag added next. It gives
    // 2 * 3 = 6, and the global tuning keeps its 1.
    auto tagged = entry (groupLevel, Parameter::GROUP_TUNING, multiplyBehaviour, 3.0, 5);
    tagged.tags.add (instrument.getOrCreateTagIndex ("pads"));
    byTag.addEntry (0, tagged);
    EXPECT_FLOAT_EQ (z.getTuningSemitones (&byTag.getRow (0)), 6.0f + 1.0f + 0.5f);
}

TEST_F (SoundFixture, TwoBindsOfAZoneAtOnceLeaveItListedByTheFileItNamesOnly)
{
    // A load's helper thread may open a zone while the message thread re-reads its path: the
    // later bind wins, and no file keeps counting the zone as one of its users.
    const juce::StringArray paths { "First.wav", "Second.wav", "Third.wav" };
    for (auto& name : paths)
        writeSineFile (temp / name, {});

    auto& g = addGroup ({}, { sample ({ { ids::path, paths[0] } }) });
    loadSamples();
    auto& z = zone (g);
    ASSERT_NE (z.getWaveCacheFile(), nullptr);

    // Both threads meet at every step, so that their binds overlap as closely as they can.
    constexpr int rounds = 20000;
    std::atomic<int> arrived { 0 };
    // A barrier for two threads: each adds one arrival and waits until there are two for every
    // step so far. Both must therefore call it once for each step, counting up from 1 without
    // gaps; a skipped step would leave the other thread waiting forever.
    auto meet = [&arrived] (int step) {
        arrived.fetch_add (1);
        for (int spins = 0; arrived.load() < 2 * step; ++spins)
            if (spins > 1000)
                std::this_thread::yield(); // a busy machine: let the other thread arrive
    };

    // Between the first and second meeting of a round both threads bind. Between the second and
    // third the helper stands still, so the main thread can inspect the outcome and rebind
    // undisturbed.
    std::thread helper ([&] {
        for (int round = 0; round < rounds; ++round)
        {
            meet (3 * round + 1);
            z.openPath (paths[1]);
            meet (3 * round + 2);
            meet (3 * round + 3);
        }
    });

    int wrongRounds = 0;
    for (int round = 0; round < rounds; ++round)
    {
        meet (3 * round + 1);
        z.openPath (paths[2]);
        meet (3 * round + 2);

        auto* bound = z.getWaveCacheFile();
        // Summed over the three files, the zone must be listed once in all, and not by a file
        // other than the one it is bound to.
        int users = 0, usersOfOthers = 0;
        for (auto& path : paths)
        {
            auto* file = registry.getOrCreate (path);
            users += file->getNumListeners();
            usersOfOthers += file != bound ? file->getNumListeners() : 0;
        }

        // Either thread may win, so the check accepts the second or the third path, but the zone's
        // file name and its bound file must come from the same call.
        const bool consistent = bound != nullptr && users == 1 && usersOfOthers == 0
                                && z.getFileName() == bound->getPath();
        // Counted instead of checked in place, so that a failure gives one number and not
        // thousands of messages.
        wrongRounds += consistent ? 0 : 1;

        // Back to the first path, so that both threads have a real change to make in the next
        // round; opening the path already bound would do nothing.
        z.openPath (paths[0]);
        meet (3 * round + 3);
    }
    // A std::thread destroyed before it is joined ends the program, so the loop above must not
    // return early, as a failing ASSERT would.
    helper.join();

    EXPECT_EQ (wrongRounds, 0);
}
