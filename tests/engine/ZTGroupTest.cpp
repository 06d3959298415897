/*
 * Builds groups from in-memory elements and checks that values, tags, zones and effect settings
 * follow those elements. A test makes a group with addGroup, edits the tree behind it, then reads
 * the group again. Copies of a juce::ValueTree share one node, so an edit through a test's own
 * handle reaches the group too. The counters, the registry and the lists kept by the fixture add
 * up within a test, so expectations depend on the order of the steps before them.
 */
#include "ZTZoneTestFixture.h"

#include "foundation/ZTLog.h"

namespace ids = ZTIdentifiers;

namespace
{
using GroupFixture = ZTZoneTestFixture;

/** Lines the log wrote while the action ran, with the minimum level set as given. */
juce::StringArray linesLoggedAtMinimumLevel (int minimumLevel, const std::function<void()>& action)
{
    auto log = ZTLog::getInstance();
    auto previousLevel = log->getMinimumLevel();
    // Counted before the action, so the lines already in the log can be told from the new ones.
    auto before = log->getLines().size();
    log->setMinimumLevel (minimumLevel);
    action();
    log->setMinimumLevel (previousLevel);

    auto lines = log->getLines(); // newest first
    // The older lines sit at the tail. With 5 lines before and 2 written by the action, 7 remain
    // and the 5 from index 2 on are cut. This relies on the log keeping its old lines while the
    // action runs.
    lines.removeRange (lines.size() - before, before);
    return lines;
}

bool containsLineEndingWith (const juce::StringArray& lines, const juce::String& text)
{
    // Only the end is compared, so whatever the log puts in front of a message doesn't matter.
    for (auto& line : lines)
        if (line.endsWith (text))
            return true;
    return false;
}
} // namespace

TEST_F (GroupFixture, GroupWideValuesParseAndClamp)
{
    struct Case
    {
        juce::Identifier name;
        juce::var value;
        // Each row brings its own getter, so one loop can check different values of a group.
        std::function<float (ZTGroup&)> read;
        float expected;
    };
    auto volume = [] (ZTGroup& g) { return g.getVolume(); };
    // A "dB" string goes through 10^(x/20), so 6 gives 1.99526, while a plain number is taken as
    // linear gain and 20 stops at 16. Pan is divided by 100 and held at 1, so 150 gives 1 and -50
    // gives -0.5. Tuning stops at -36.
    const Case cases[] = {
        { ids::volume, "6dB", volume, 1.99526f },
        { ids::volume, 20, volume, 16.0f },
        { ids::volume, "-6db", volume, 0.0f }, // not decibels: the linear number -6, clamped
        { ids::modVolume, 0.5, [] (ZTGroup& g) { return g.getGain(); }, 0.5f },
        { ids::groupPan, 150, [] (ZTGroup& g) { return g.getPan(); }, 1.0f },
        { ids::groupPan, -50, [] (ZTGroup& g) { return g.getPan(); }, -0.5f },
        { ids::groupTuning, -40, [] (ZTGroup& g) { return g.getTuning(); }, -36.0f },
        { ids::groupTuning, 7, [] (ZTGroup& g) { return g.getTuning(); }, 7.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name.toString() + " = " + c.value.toString());
        auto& g = addGroup ({ { c.name, c.value } });
        // The expected 1.99526 is itself rounded, hence a tolerance instead of an exact float
        // comparison.
        EXPECT_NEAR (c.read (g), c.expected, 1.0e-5f);
    }

    // Absent values take their defaults, and an edit of the element is read at once.
    auto& plain = addGroup();
    EXPECT_FLOAT_EQ (plain.getGain(), 1.0f);
    EXPECT_FLOAT_EQ (plain.getPan(), 0.0f);
    // The temporary is a second handle to the group's own node, so the property changes there and
    // not on a copy.
    juce::ValueTree (plain.getGroupTree()).setProperty (ids::groupTuning, 3, nullptr);
    EXPECT_FLOAT_EQ (plain.getTuning(), 3.0f);
}

TEST_F (GroupFixture, GroupWithoutEffectsGainsAnEmptyOne)
{
    auto& g = addGroup ({}, { sample() });
    ASSERT_TRUE (g.getEffectsTree().isValid());
    EXPECT_EQ (g.getEffectsTree().getParent(), g.getGroupTree());
    // The sample passed in plus the effects element the group added itself.
    EXPECT_EQ (g.getGroupTree().getNumChildren(), 2);

    auto effects = element (ids::effects);
    auto& withEffects = addGroup ({}, { effects });
    // ValueTree equality compares the node, not its contents, so this proves the given element is
    // used and not an equal copy.
    EXPECT_EQ (withEffects.getEffectsTree(), effects);
    EXPECT_EQ (withEffects.getGroupTree().getNumChildren(), 1);
}

TEST_F (GroupFixture, TagEditsReplaceTheList)
{
    // Tags are held as indices, and the instrument turns them back into names.
    auto names = [this] (ZTGroup& g) { return instrument.namesOf (g.getTagIndices(), g.getTagCount()); };

    auto& g = addGroup ({ { ids::tags, "a,b" } });
    EXPECT_EQ (names (g), juce::StringArray ({ "a", "b" }));
    juce::ValueTree (g.getGroupTree()).setProperty (ids::tags, "c", nullptr);
    EXPECT_EQ (names (g), juce::StringArray ({ "c" }));

    auto& quoted = addGroup ({ { ids::tags, "\"x,y\", z," } }); // quotes kept, parts untrimmed, empty parts count
    EXPECT_EQ (names (quoted), juce::StringArray ({ "\"x,y\"", " z", "" }));

    // 130 names, t0 to t129, exceed the limit of 128. The first 128 are kept in order, so index
    // 127 holds t127, and t128 and t129 are dropped.
    juce::StringArray many;
    for (int i = 0; i < 130; ++i)
        many.add ("t" + juce::String (i));
    auto& crowded = addGroup ({ { ids::tags, many.joinIntoString (",") } });
    EXPECT_EQ (crowded.getTagCount(), 128);
    EXPECT_EQ (names (crowded)[127], "t127");
}

TEST_F (GroupFixture, SampleEditsKeepZonesInElementOrder)
{
    // The root notes serve as labels that tell the zones apart below.
    auto first = sample ({ { ids::rootNote, 1 } });
    auto second = sample ({ { ids::rootNote, 2 } });
    auto& g = addGroup ({}, { element (ids::effects), first, second });
    ASSERT_EQ (g.getSampleSounds().size(), 2);
    EXPECT_EQ (instrument.samplesToLoad.size(), 2);

    // A sample inserted between the two lands between their zones and starts a sample load.
    auto between = sample ({ { ids::rootNote, 3 } });
    // The index counts all children: effects is 0 and first is 1, so 2 puts the new element before
    // second. Its zone still lands at index 1, because effects has no zone.
    juce::ValueTree (g.getGroupTree()).addChild (between, 2, nullptr);
    ASSERT_EQ (g.getSampleSounds().size(), 3);
    EXPECT_EQ (zone (g, 0).getRootNote(), 1);
    EXPECT_EQ (zone (g, 1).getRootNote(), 3);
    EXPECT_EQ (zone (g, 2).getRootNote(), 2);
    EXPECT_EQ (services.sampleLoads, 1);
    EXPECT_EQ (g.getSoundForTree (between).get(), &zone (g, 1));

    // Removing the last sample element removes exactly its zone, from the group and the engine.
    auto* removed = &zone (g, 2);
    juce::ValueTree (g.getGroupTree()).removeChild (second, nullptr);
    ASSERT_EQ (g.getSampleSounds().size(), 2);
    EXPECT_EQ (zone (g, 0).getRootNote(), 1);
    EXPECT_EQ (zone (g, 1).getRootNote(), 3);
    EXPECT_EQ (services.removedFromEngine, juce::Array<ZTSampleZone*> ({ removed }));
    EXPECT_EQ (g.getSoundForTree (second), nullptr);
}

TEST_F (GroupFixture, RemovalsBelowTheGroupAreLoggedAndChangeNothing)
{
    auto effects = element (ids::effects);
    effects.appendChild (element (ids::effect, { { ids::type, "gain" } }), nullptr);
    effects.appendChild (element (ids::effect, { { ids::type, "reverb" } }), nullptr);
    auto oscillator = element (ids::oscillator);
    auto& g = addGroup ({}, { effects, sample(), oscillator });
    const juce::String belowTheGroup = "valueTreeChildRemoved(): Being notified about someone else's child being removed!";

    // The line is an error: level 400 passes a minimum of 400 and not one of 401.
    ASSERT_EQ (g.getEffectSettings().size(), 2u);
    // The first removal takes the gain effect out from under a minimum level that hides the
    // message.
    auto quiet = linesLoggedAtMinimumLevel (401, [&] { effects.removeChild (0, nullptr); });
    EXPECT_FALSE (containsLineEndingWith (quiet, belowTheGroup));
    // Index 0 again, but the reverb effect has moved up to it, so this is a second real removal.
    auto logged = linesLoggedAtMinimumLevel (400, [&] { effects.removeChild (0, nullptr); });
    EXPECT_TRUE (containsLineEndingWith (logged, belowTheGroup));
    EXPECT_EQ (g.getEffectSettings().size(), 2u); // the settings stay until the next load

    // Removing the oscillator or the effects element removes no zone and logs nothing.
    auto silent = linesLoggedAtMinimumLevel (100, [&] {
        // These are direct children of the group, unlike the effects removed above, so the message
        // about someone else's child must not appear.
        juce::ValueTree (g.getGroupTree()).removeChild (oscillator, nullptr);
        juce::ValueTree (g.getGroupTree()).removeChild (effects, nullptr);
    });
    EXPECT_TRUE (silent.isEmpty()) << silent.joinIntoString ("\n");
    EXPECT_EQ (g.getSampleSounds().size(), 1);

    // A fresh sample element was never part of this group, so the search for its zone fails and
    // the call logs an error.
    auto unknown = linesLoggedAtMinimumLevel (400, [&] { g.removeSampleForTree (sample()); });
    EXPECT_TRUE (containsLineEndingWith (
        unknown, "valueTreeChildRemoved(): We were just asked to remove a sample that seemingly wasn't in the preset!"));
}

TEST_F (GroupFixture, ASampleFileCloseWithTheLastZoneThatNamesIt)
{
    writeSineFile (temp / "Shared.wav", {});
    auto a = sample ({ { ids::path, "Shared.wav" } });
    auto b = sample ({ { ids::path, "Shared.wav" } });
    auto c = sample ({ { ids::path, "Shared.wav" } });
    auto& first = addGroup ({}, { a, b });
    auto& second = addGroup ({}, { c });
    // The zones have their file only after this load, so it must come before getWaveCacheFile.
    // Three elements naming one path share a single registry entry.
    loadSamples();
    ASSERT_EQ (registry.size(), 1);
    auto* file = zone (first).getWaveCacheFile();
    ASSERT_NE (file, nullptr);
    EXPECT_TRUE (second.usesWaveCacheFile (file));

    juce::ValueTree (first.getGroupTree()).removeChild (a, nullptr);
    EXPECT_EQ (registry.size(), 1); // b still plays it
    juce::ValueTree (first.getGroupTree()).removeChild (b, nullptr);
    EXPECT_EQ (registry.size(), 1); // and so does the other group's c
    // The file is still registered for c here, so the answer depends on the group's own zones and
    // not on the registry.
    EXPECT_FALSE (first.usesWaveCacheFile (file));
    juce::ValueTree (second.getGroupTree()).removeChild (c, nullptr);
    // With c gone no zone names the file, and its entry leaves the registry.
    EXPECT_EQ (registry.size(), 0);
}

TEST_F (GroupFixture, EffectSettingsFollowTheEffectsElements)
{
    auto effects = element (ids::effects);
    effects.appendChild (element (ids::effect, { { ids::type, "lowpass" } }), nullptr);
    // Placed between the two effects, so the reverb has to come out at index 1 and not 2.
    effects.appendChild (element (ids::sample), nullptr); // not an effect: skipped
    effects.appendChild (element (ids::effect, { { ids::type, "reverb" } }), nullptr);
    auto& g = addGroup ({}, { effects });

    ASSERT_EQ (g.getEffectSettings().size(), 2u);
    EXPECT_EQ (g.getEffectSettings()[0]->type, ZTEffectSetting::lowpassType);
    EXPECT_EQ (g.getEffectSettings()[1]->type, ZTEffectSetting::reverbType);

    // An effect added to the existing element is not picked up; a whole added effects element is.
    effects.appendChild (element (ids::effect, { { ids::type, "gain" } }), nullptr);
    EXPECT_EQ (g.getEffectSettings().size(), 2u);
    auto more = element (ids::effects);
    more.appendChild (element (ids::effect, { { ids::type, "gain" } }), nullptr);
    juce::ValueTree (g.getGroupTree()).appendChild (more, nullptr);
    // Three and not four: adding the second element doesn't read the first one again, so the gain
    // effect appended there still has no settings.
    ASSERT_EQ (g.getEffectSettings().size(), 3u);
    EXPECT_EQ (g.getEffectSettings()[2]->type, ZTEffectSetting::gainType);
}
