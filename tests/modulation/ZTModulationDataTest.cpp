/*
 * Pins down the behaviour of a modulation snapshot: rows of entries with a fixed capacity per row,
 * plus a list of the distinct targets that were added. The tests follow entries from addEntry into
 * rows and targets, then through reset, clear, resize and the merge of one snapshot into another.
 * The rule by which a query matches a target is checked on entries directly, without a snapshot.
 * The last two tests cover how entries fold onto a base value and how output names become numbers.
 */
#include "modulation/ZTModulationData.h"
#include "modulation/ZTOutputTargets.h"
#include "support/ZTTestModulationEntry.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
using namespace ZTBindingCodes;

// Tags are added one by one in the order given, which matters because the same tags in another
// order make another target. With the defaults an entry names no group, no effect and no tags, and
// replaces the base value.
ZTModulationEntry makeEntry (int parameter, double value, int groupIndex = -1, int effectIndex = -1,
                             std::initializer_list<int> tags = {}, int behaviour = setBehaviour)
{
    auto e = makeModulationEntry (groupLevel, effectType, parameter, behaviour, value, groupIndex, effectIndex);
    for (auto t : tags)
        e.tags.add (t);
    return e;
}

// Type, level and parameter are fixed to those of makeEntry with FX_MIX, so a result depends on
// the group, the effect and the tags alone.
bool query (const ZTModulationTarget& key, int groupIndex, int effectIndex, std::initializer_list<int> tags)
{
    const std::vector<int> t (tags);
    return key.matches (effectType, groupLevel, Parameter::FX_MIX, groupIndex, effectIndex, t.data(), (int) t.size());
}
} // namespace

TEST (ZTModulationData, FreshSnapshotHasNoTargets)
{
    ZTModulationData data (4, 8);
    EXPECT_EQ (data.getNumRows(), 4);
    EXPECT_EQ (data.getCapacity(), 8);
    EXPECT_FALSE (data.hasEntries());
    EXPECT_FALSE (data.hasTarget (effectType, groupLevel, Parameter::FX_MIX, -1, -1, nullptr, 0));

    // A negative row count gives an empty snapshot, and the capacity of 3 is not kept either.
    ZTModulationData negative (-1, 3);
    EXPECT_EQ (negative.getNumRows(), 0);
    EXPECT_EQ (negative.getCapacity(), 0);
}

TEST (ZTModulationData, AddEntryGrowsRowsAndCountsRowsInUse)
{
    ZTModulationData data (1, 2);
    // Writing to row 2 of a one-row snapshot adds rows 1 and 2. Rows in use are counted up to the
    // highest row written, so the count is 3 although rows 0 and 1 hold nothing.
    data.addEntry (2, makeEntry (Parameter::FX_MIX, 0.5));

    EXPECT_EQ (data.getNumRows(), 3);
    EXPECT_EQ (data.getNumRowsInUse(), 3);
    EXPECT_EQ (data.getRow (0).size(), 0);
    ASSERT_EQ (data.getRow (2).size(), 1);
    EXPECT_DOUBLE_EQ (data.getRow (2)[0].value, 0.5);

    // A negative row neither grows the snapshot nor fails.
    data.addEntry (-1, makeEntry (Parameter::FX_MIX, 1.0)); // ignored
    EXPECT_EQ (data.getNumRows(), 3);
}

TEST (ZTModulationData, TargetsAreDistinctKeysInOrderOfFirstAppearance)
{
    ZTModulationData data (2, 4);
    // Four entries make three targets: the second repeats the key of the first, while { 1, 5 } and
    // { 4, 1 } each differ from { 1, 4 }. The value and the row are not part of the key.
    data.addEntry (0, makeEntry (Parameter::FX_MIX, 0.1, 0, -1, { 1, 4 }));
    data.addEntry (1, makeEntry (Parameter::FX_MIX, 0.2, 0, -1, { 1, 4 })); // same key, other row
    data.addEntry (1, makeEntry (Parameter::FX_MIX, 0.3, 0, -1, { 1, 5 })); // same length, other tags
    data.addEntry (1, makeEntry (Parameter::FX_MIX, 0.4, 0, -1, { 4, 1 })); // other order

    ASSERT_EQ (data.getTargets().size(), 3u);
    EXPECT_EQ (data.getTargets()[0].tags.indices[1], 4);
    EXPECT_EQ (data.getTargets()[1].tags.indices[1], 5);
    EXPECT_EQ (data.getTargets()[2].tags.indices[0], 4);
}

TEST (ZTModulationData, FullRowDropsTheEntryButRecordsItsTarget)
{
    ZTModulationData data (1, 1);
    data.addEntry (0, makeEntry (Parameter::FX_MIX, 0.1));
    // The row holds one entry, so the second finds no place and the first stays. Its target is
    // recorded all the same, so hasTarget can return true for a target that no row has an entry
    // for.
    data.addEntry (0, makeEntry (Parameter::FX_WET_LEVEL, 0.2));

    EXPECT_EQ (data.getRow (0).size(), 1);
    EXPECT_EQ (data.getRow (0)[0].parameter, Parameter::FX_MIX);
    EXPECT_TRUE (data.hasTarget (effectType, groupLevel, Parameter::FX_WET_LEVEL, -1, -1, nullptr, 0));
}

TEST (ZTModulationData, MatchingRule)
{
    const auto tagged = makeEntry (Parameter::FX_MIX, 0, 3, 2, { 1, 4 });
    const auto untagged = makeEntry (Parameter::FX_MIX, 0, 0, 2);

    struct Case
    {
        const char* what;
        const ZTModulationTarget& key;
        int groupIndex, effectIndex;
        std::initializer_list<int> tags;
        bool expected;
    };

    // Tags are looked at before the group. A query with tag 4 meets the key's { 1, 4 } and matches
    // although group 7 is not 3; with tag 2 nothing is shared and the groups decide, so 7 against
    // 3 fails and 0 against 0 passes. A query with neither tags nor a group passes the group side
    // even for a key that has both. The effect index must match as well, unless the query gives
    // -1.
    const Case cases[] = {
        { "a shared tag matches whatever the group", tagged, 7, -1, { 4 }, true },
        { "no shared tag and another group", tagged, 7, -1, { 2 }, false },
        { "no shared tag but the same group", untagged, 0, -1, { 2 }, true },
        { "group index alone must be equal", untagged, 1, -1, {}, false },
        { "no tags and no group skip the group side", tagged, -1, -1, {}, true },
        { "effect index -1 matches any effect", untagged, 0, -1, {}, true },
        { "effect index must be equal", untagged, 0, 2, {}, true },
        { "another effect index", untagged, 0, 1, {}, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (query (c.key, c.groupIndex, c.effectIndex, c.tags), c.expected) << c.what;

    // Group 0 and effect -1 would match this key, so each of these fails only through the one
    // field named in its message.
    EXPECT_FALSE (untagged.matches (ampType, groupLevel, Parameter::FX_MIX, 0, -1, nullptr, 0)) << "type";
    EXPECT_FALSE (untagged.matches (effectType, instrumentLevel, Parameter::FX_MIX, 0, -1, nullptr, 0)) << "level";
    EXPECT_FALSE (untagged.matches (effectType, groupLevel, Parameter::FX_WET_LEVEL, 0, -1, nullptr, 0)) << "parameter";
}

TEST (ZTModulationData, ResetKeepsStorageClearEmptiesEntries)
{
    ZTModulationData data (2, 3);
    data.addEntry (1, makeEntry (Parameter::FX_MIX, 0.7));
    // Taken before the reset, so the same address afterwards proves that the row was emptied
    // without being allocated again.
    const auto* rowStorage = data.getRow (1).begin();

    data.reset();
    EXPECT_FALSE (data.hasEntries());
    EXPECT_TRUE (data.getTargets().empty());
    EXPECT_EQ (data.getRow (1).size(), 0);
    EXPECT_EQ (data.getRow (1).begin(), rowStorage);

    data.addEntry (1, makeEntry (Parameter::FX_MIX, 0.7));
    // Unlike a check through getRow, the old pointer still reaches the slot after the row has gone
    // out of use. It shows that clear puts default values, parameter 0 and group -1, over the
    // entry that was there.
    data.clear();
    EXPECT_EQ (data.getNumRowsInUse(), 0);
    EXPECT_EQ (rowStorage[0].parameter, 0) << "the entry in use was overwritten";
    EXPECT_EQ (rowStorage[0].groupIndex, -1);
}

TEST (ZTModulationData, ResizeReplacesRowsOfAnotherCapacity)
{
    ZTModulationData data (2, 1);
    data.addEntry (0, makeEntry (Parameter::FX_MIX, 0.1));

    // Only the number of rows changes here, so row 0 keeps its entry and a third row is added.
    data.resize (3, 1);
    EXPECT_EQ (data.getNumRows(), 3);
    EXPECT_EQ (data.getRow (0).size(), 1) << "same capacity: the row stays";

    // Going from 1 to 4 entries per row replaces the rows, so the entry in row 0 is lost.
    data.resize (1, 4);
    EXPECT_EQ (data.getNumRows(), 1);
    EXPECT_EQ (data.getRow (0).getCapacity(), 4);
    EXPECT_EQ (data.getRow (0).size(), 0);

    // A negative row count leaves the snapshot as it was: the capacity stays 4 and does not become
    // 2.
    data.resize (-1, 2);
    EXPECT_EQ (data.getCapacity(), 4);
}

TEST (ZTModulationData, AddEntriesFromCopiesRowsInUseInOrder)
{
    // Row 1 is left empty on purpose, so the copy has to pass over a gap and still reach row 2.
    auto global = std::make_shared<ZTModulationData> (3, 2);
    global->addEntry (0, makeEntry (Parameter::FX_MIX, 0.1));
    global->addEntry (2, makeEntry (Parameter::FX_MIX, 0.3));
    global->addEntry (2, makeEntry (Parameter::FX_WET_LEVEL, 0.4));

    ZTModulationData voice (3, 4);
    voice.addEntry (2, makeEntry (Parameter::FX_DRIVE, 0.9));
    voice.addEntriesFrom (global);

    // Copied entries go behind those already in the same row: row 2 has one of its own and
    // receives two, which fits its capacity of 4. FX_MIX comes from rows 0 and 2 but is one
    // target, so with FX_DRIVE and FX_WET_LEVEL there are three.
    EXPECT_EQ (voice.getNumRowsInUse(), 3);
    ASSERT_EQ (voice.getRow (2).size(), 3);
    EXPECT_EQ (voice.getRow (2)[0].parameter, Parameter::FX_DRIVE);
    EXPECT_EQ (voice.getRow (2)[1].parameter, Parameter::FX_MIX);
    EXPECT_EQ (voice.getRow (2)[2].parameter, Parameter::FX_WET_LEVEL);
    EXPECT_EQ (voice.getTargets().size(), 3u);
}

TEST (ZTModulationData, EntriesFoldOntoTheBaseValue)
{
    // Each slice starts again from the parameter's own setting.
    const double base = 1.0;
    const ZTModulationEntry add = makeEntry (0, 0.5, -1, -1, {}, addBehaviour);
    const ZTModulationEntry multiply = makeEntry (0, 3.0, -1, -1, {}, multiplyBehaviour);
    const ZTModulationEntry set = makeEntry (0, 0.25, -1, -1, {}, setBehaviour);
    ZTModulationEntry unknown = set;
    // The value 7 is none of the behaviours used here, and such an entry must hand back the value
    // it was given.
    unknown.behaviour = 7;

    // Folding passes the result of one entry into the next: 1.0 + 0.5 + 0.5 gives 2.0, and 1.0 x
    // 3.0 gives 3.0. A set entry discards what came before, so 1.5 becomes 0.25 and the order of
    // entries matters.
    EXPECT_DOUBLE_EQ (add.applyTo (add.applyTo (base)), 2.0);
    EXPECT_DOUBLE_EQ (multiply.applyTo (base), 3.0);
    EXPECT_DOUBLE_EQ (set.applyTo (add.applyTo (base)), 0.25);
    EXPECT_DOUBLE_EQ (unknown.applyTo (base), 1.0);
}

TEST (ZTOutputTargets, NamesToNumbers)
{
    struct Case
    {
        const char* text;
        bool busesAllowed;
        int expected;
    };

    // The main output is 1, auxiliary outputs 1 to 16 follow as 2 to 17, and buses 1 to 16 as 18
    // to 33, so bus 2 is 17 + 2 = 19. Zero means that the name gives no output. That covers a bus
    // where buses are not allowed, a number outside 1 to 16 and a number with a leading zero.
    // Upper and lower case are read alike.
    const Case cases[] = {
        { "MAIN_OUTPUT", false, 1 },        { "main_output", false, 1 },        { "AUX_STEREO_OUTPUT_1", false, 2 },
        { "aux_stereo_output_3", false, 4 }, { "AUX_STEREO_OUTPUT_16", true, 17 }, { "AUX_STEREO_OUTPUT_17", true, 0 },
        { "AUX_STEREO_OUTPUT_03", true, 0 }, { "BUS_2", false, 0 },              { "BUS_2", true, 19 },
        { "bus_1", true, 18 },              { "BUS_16", true, 33 },             { "BUS_0", true, 0 },
        { "NO_OUTPUT", true, 0 },           { "", true, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parseOutputTarget (c.text, c.busesAllowed), c.expected) << c.text << " buses " << c.busesAllowed;
}
