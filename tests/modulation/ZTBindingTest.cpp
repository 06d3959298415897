/*
 * Checks how a binding parses the attributes of its element into codes, indices, tag lists and a
 * translation, and how that translation maps input values. Most tests build an element through the
 * fixture, parse it once with setTree and compare the public fields; the translation tests go on
 * to call the translate methods. Tag names pass through a shared name-to-index source, so lists
 * hold indices and are turned back into names for comparison. The last test edits an element after
 * parsing, to show that a listening binding parses again while its copies keep their values.
 */
#include "modulation/ZTBinding.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ids = ZTIdentifiers;
using namespace ZTBindingCodes;

namespace
{
/** Tags by name, created on first mention, as the instrument does. */
class TagNames : public ZTTagIndexSource
{
public:
    // The index is the position of the name in the array. Nothing is removed from it, so an index
    // handed out stays valid. The comparison is exact: "a" then " b" give 0 and 1, and a later "b"
    // would be a third tag.
    int getOrCreateTagIndex (const juce::String& name) override
    {
        auto index = names.indexOf (name);

        if (index < 0)
        {
            names.add (name);
            index = names.size() - 1;
        }

        return index;
    }

    // Public so that tests can turn indices back into names and see which names a parse created.
    juce::StringArray names;
};

class ZTBindingTest : public ::testing::Test
{
protected:
    // Sets the attributes before setTree, so the binding parses them all in one go. The result is
    // returned by value and a copied binding does not listen, so use it for parsed values only; a
    // test about later changes has to build its own binding, as
    // ChangesReparseTheBindingButNotItsCopies does.
    ZTBinding bindingOf (std::initializer_list<std::pair<const juce::Identifier*, juce::var>> attributes)
    {
        juce::ValueTree element (ids::binding);

        for (const auto& a : attributes)
            element.setProperty (*a.first, a.second, nullptr);

        ZTBinding b (tags);
        b.setTree (element);
        return b;
    }

    // Keeps the order of the list, so comparing with an expected vector also checks the order and
    // the number of tags.
    std::vector<juce::String> namesOf (const ZTTagIndexList& list) const
    {
        std::vector<juce::String> result;
        for (auto index : list)
            result.push_back (tags.names[index]);
        return result;
    }

    // One source serves all bindings of a test. GoogleTest makes a new fixture for each test, so
    // the indices start again at 0.
    TagNames tags;
};
} // namespace

TEST_F (ZTBindingTest, DefaultsOfABindingWithOnlyAParameter)
{
    auto b = bindingOf ({ { &ids::parameter, "AMP_VOLUME" } });

    EXPECT_EQ (b.parameter, Parameter::AMP_VOLUME);
    EXPECT_EQ (b.level, noLevel);
    EXPECT_EQ (b.type, noType);
    // An index that was not given is -1, because 0 is a usable index.
    for (auto index : { b.busIndex, b.bindingIndex, b.colorIndex, b.controlIndex, b.effectIndex, b.groupIndex,
                        b.midiElementIndex, b.stateIndex, b.modulatorIndex, b.seqIndex, b.seqTransposeWithRootNote })
        EXPECT_EQ (index, -1);
    EXPECT_TRUE (b.enabled);
    EXPECT_TRUE (b.triggerOnLoad);
    EXPECT_FLOAT_EQ (b.factor, 1.0f);
    EXPECT_EQ (b.modBehavior, setBehaviour);
    EXPECT_EQ (b.translationKind, noTranslation);
    EXPECT_EQ (b.seqTriggerBehavior, triggerMidiKey);
    EXPECT_TRUE (b.seqFollowGlobalTempo);
    // With no identifier given, the binding fills in one of 11 characters; a given one such as
    // "mine" is kept whatever its length.
    EXPECT_EQ (b.seqPlayerIdentifier.length(), 11);
    EXPECT_TRUE (b.tags.isEmpty() && b.groupTags.isEmpty() && b.controlTags.isEmpty());
}

TEST_F (ZTBindingTest, WordsAreMappedExactly)
{
    // Parameter names are case-sensitive, and an unknown name gives 0, which lies outside the
    // valid codes 1 to 141.
    EXPECT_EQ (bindingOf ({ { &ids::parameter, "amp_volume" } }).parameter, 0);
    EXPECT_EQ (bindingOf ({ { &ids::parameter, "Y_VALUE" } }).parameter, 141);
    EXPECT_EQ (bindingOf ({ { &ids::level, "Group" } }).level, noLevel);
    EXPECT_EQ (bindingOf ({ { &ids::level, "tag" } }).level, tagLevel);
    EXPECT_EQ (bindingOf ({ { &ids::type, "control" } }).type, controlType);
    EXPECT_EQ (bindingOf ({ { &ids::type, "labeled_knob" } }).type, controlType);
    EXPECT_EQ (bindingOf ({ { &ids::modBehavior, "add" } }).modBehavior, addBehaviour);
    EXPECT_EQ (bindingOf ({ { &ids::modBehavior, "multiply" } }).modBehavior, multiplyBehaviour);
    EXPECT_EQ (bindingOf ({ { &ids::modBehavior, "Add" } }).modBehavior, setBehaviour);
    EXPECT_EQ (bindingOf ({ { &ids::seqLoopMode, "random_no_repeat" } }).seqLoopMode, randomNoRepeatLoop);
    EXPECT_EQ (bindingOf ({ { &ids::seqTriggerBehavior, "off" } }).seqTriggerBehavior, triggerOff);
    EXPECT_EQ (bindingOf ({ { &ids::seqTransposeWithRootNote, "C3" } }).seqTransposeWithRootNote, 60);
    EXPECT_EQ (bindingOf ({ { &ids::noteIndex, 5 } }).midiElementIndex, 5);
    // noteIndex is a second way to fill midiElementIndex and yields when both are given: 2 is
    // kept, not 5.
    EXPECT_EQ (bindingOf ({ { &ids::noteIndex, 5 }, { &ids::midiElementIndex, 2 } }).midiElementIndex, 2);
    // Boolean text ignores case, unlike the words for level, type and behaviour.
    EXPECT_TRUE (bindingOf ({ { &ids::translationReversed, "TRUE" } }).translationReversed);
    // The playback rate is limited to 0.001 to 8096, so a rate of 0 still leaves a positive step
    // and 10000 is cut to the upper end.
    EXPECT_FLOAT_EQ (bindingOf ({ { &ids::seqPlaybackRate, 0 } }).seqPlaybackRate, 0.001f);
    EXPECT_FLOAT_EQ (bindingOf ({ { &ids::seqPlaybackRate, 10000 } }).seqPlaybackRate, 8096.0f);
    EXPECT_EQ (bindingOf ({ { &ids::seqPlayerIdentifier, "mine" } }).seqPlayerIdentifier, "mine");
}

TEST_F (ZTBindingTest, VocabularyHas139NamesFrom1To141)
{
    const auto& names = getAllParameterNames();
    ASSERT_EQ (names.size(), 139);
    EXPECT_EQ (parameterFromName (names[0]), 1);
    EXPECT_EQ (parameterFromName (names[names.size() - 1]), 141);
    // Codes 36 and 129 have no name and give an empty string. These two gaps are why codes up to
    // 141 belong to only 139 names.
    EXPECT_EQ (parameterName (36), juce::String());
    EXPECT_EQ (parameterName (129), juce::String());

    // The round trip also proves that no two different names share a code.
    for (const auto& name : names)
        EXPECT_EQ (parameterName (parameterFromName (name)), name);
}

TEST_F (ZTBindingTest, PositionFillsTheAddressedIndex)
{
    // A null givenIndex means the element carries position alone. The member pointer lets each row
    // name the field it checks, so one loop covers different fields.
    struct Case
    {
        const char* level;
        const char* type;
        const juce::Identifier* givenIndex;
        int given;
        int ZTBinding::*expectedField;
        int expected;
    };

    const Case cases[] = {
        { "bus", "", nullptr, 0, &ZTBinding::busIndex, 3 },
        { "bus", "", &ids::busIndex, 1, &ZTBinding::busIndex, 1 }, // an index given wins
        { "group", "effect", nullptr, 0, &ZTBinding::effectIndex, 3 },
        { "instrument", "amp", nullptr, 0, &ZTBinding::groupIndex, 3 },
        { "group", "general", nullptr, 0, &ZTBinding::groupIndex, 3 },
        { "instrument", "modulator", nullptr, 0, &ZTBinding::modulatorIndex, 3 },
        { "ui", "control", nullptr, 0, &ZTBinding::controlIndex, 3 },
        { "ui", "effect", nullptr, 0, &ZTBinding::effectIndex, -1 }, // effect only at group or instrument level
        { "tag", "amp", nullptr, 0, &ZTBinding::groupIndex, -1 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree element (ids::binding);
        // position is a generic index whose meaning depends on level and type together: 3 becomes
        // a bus index at bus level, but an effect index for an effect at group level. Pairs that
        // address nothing leave the field at -1.
        element.setProperty (ids::level, c.level, nullptr).setProperty (ids::type, c.type, nullptr)
               .setProperty (ids::position, "3", nullptr);
        if (c.givenIndex != nullptr)
            element.setProperty (*c.givenIndex, c.given, nullptr);

        ZTBinding b (tags);
        b.setTree (element);
        EXPECT_EQ (b.*c.expectedField, c.expected) << c.level << " " << c.type;
    }

    // The text has no leading digits, so it reads as 0. A position that is present but unreadable
    // therefore selects the first bus instead of leaving the index at -1.
    EXPECT_EQ (bindingOf ({ { &ids::level, "bus" }, { &ids::position, "x7" } }).busIndex, 0) << "read as atol reads";
}

TEST_F (ZTBindingTest, TagListsSplitAtCommasOutsideQuotes)
{
    // The two attributes are split by different rules, which matters because tag names are matched
    // exactly: " b" from tags and "b" from groupTags become two separate tags.
    auto b = bindingOf ({ { &ids::tags, "a, b" }, { &ids::groupTags, "a, b,, \"c,d\"" } });

    EXPECT_EQ (namesOf (b.tags), (std::vector<juce::String> { "a", " b" })) << "tags pieces are not trimmed";
    EXPECT_EQ (namesOf (b.groupTags), (std::vector<juce::String> { "a", "b", "\"c,d\"" }))
        << "trimmed, empty pieces skipped, quoted commas kept";
}

// The general tags attribute is also copied into the list that level and type select, much as
// position fills an index.
TEST_F (ZTBindingTest, TagsFillTheListOfTheAddressedThing)
{
    struct Case
    {
        const char* level;
        const char* type;
        ZTTagIndexList ZTBinding::*filled;
    };

    const Case cases[] = {
        { "group", "amp", &ZTBinding::groupTags },
        { "instrument", "effect", &ZTBinding::effectTags },
        { "instrument", "modulator", &ZTBinding::modulatorTags },
        { "tag", "amp", &ZTBinding::controlTags },
        { "ui", "control", &ZTBinding::controlTags },
    };

    for (const auto& c : cases)
    {
        auto b = bindingOf ({ { &ids::level, c.level }, { &ids::type, c.type }, { &ids::tags, "x" } });
        EXPECT_EQ (namesOf (b.*c.filled), (std::vector<juce::String> { "x" })) << c.level << " " << c.type;
    }

    auto kept = bindingOf ({ { &ids::level, "group" }, { &ids::tags, "x" }, { &ids::groupTags, "y" } });
    EXPECT_EQ (namesOf (kept.groupTags), (std::vector<juce::String> { "y" })) << "a given list stays";

    // The mapping differs from that of position: instrument with amp fills groupIndex from a
    // position, but fills none of these lists from tags.
    auto nowhere = bindingOf ({ { &ids::level, "instrument" }, { &ids::type, "amp" }, { &ids::tags, "x" } });
    EXPECT_TRUE (nowhere.groupTags.isEmpty() && nowhere.effectTags.isEmpty() && nowhere.controlTags.isEmpty());
}

TEST_F (ZTBindingTest, ATagListHoldsAtMost128)
{
    // One name more than the list can hold: t0 to t127 take positions 0 to 127, and t128 finds no
    // room.
    juce::StringArray names;
    for (int i = 0; i < 129; ++i)
        names.add ("t" + juce::String (i));

    auto b = bindingOf ({ { &ids::groupTags, names.joinIntoString (",") } });
    EXPECT_EQ (b.groupTags.size(), 128);
    EXPECT_EQ (tags.names[b.groupTags.indices[127]], "t127");
    EXPECT_TRUE (tags.names.contains ("t128")) << "the dropped name still becomes a tag";
}

TEST_F (ZTBindingTest, TranslationTablesAreCompleted)
{
    ZTScopedTemporaryHome home;
    auto log = ZTLog::getInstance();
    // Lowered so that the message about the table start is recorded. The log is a shared instance,
    // so the level is put back at the end of the test for those that follow.
    log->setMinimumLevel (ZTLog::levelInfo);

    using Points = std::vector<ZTBinding::TablePoint>;
    struct Case
    {
        const char* table; // nullptr: no translationTable attribute
        Points expected;
        bool logsMessage;
    };

    // A table has to cover 0 to 1, so missing ends are added. "0.5,1" gets (0, 0) in front, with a
    // message, and (1, 1) behind. In the last row the piece with three numbers is dropped, and (1,
    // 1) is added because the table stops at 0.8. A table that starts at 0 logs nothing.
    const Case cases[] = {
        { nullptr, { { 0, 0 }, { 1, 1 } }, false },
        { "0.5,1", { { 0, 0 }, { 0.5f, 1 }, { 1, 1 } }, true },
        { "0,0;0.5", { { 0, 0 } }, false },                       // a malformed last piece closes nothing
        { "0,0;0.5,1;1,0", { { 0, 0 }, { 0.5f, 1 }, { 1, 0 } }, false },
        { "0,0;0.5,1,2;0.8,1", { { 0, 0 }, { 0.8f, 1 }, { 1, 1 } }, false },
    };

    for (const auto& c : cases)
    {
        // The log keeps the lines of earlier rows, so a row counts as logging only if the number
        // of lines grew. The newest line is expected at index 0.
        const auto linesBefore = log->getLines().size();
        // Leaving the attribute out is a case of its own: it gives the identity table.
        auto b = c.table == nullptr ? bindingOf ({ { &ids::translation, "table" } })
                                    : bindingOf ({ { &ids::translation, "table" }, { &ids::translationTable, c.table } });

        EXPECT_EQ (b.translationKind, tableTranslation);
        EXPECT_EQ (b.translationTable, c.expected) << (c.table ? c.table : "(none)");

        const auto lines = log->getLines();
        const bool logged = lines.size() > linesBefore && lines[0].endsWith (ZTBinding::tableMustStartAtZeroMessage);
        EXPECT_EQ (logged, c.logsMessage) << (c.table ? c.table : "(none)");
    }

    log->setMinimumLevel (ZTLog::defaultMinimumLevel);
}

TEST_F (ZTBindingTest, TranslationKindsNeedTheirAttributes)
{
    // A translation is accepted only with all it needs: linear requires both output ends and
    // fixed_value requires a value. Otherwise the binding falls back to no translation instead of
    // assuming the missing number. translationType works as another name for the attribute, and
    // the word itself is case-sensitive.
    EXPECT_EQ (bindingOf ({ { &ids::translation, "linear" }, { &ids::translationOutputMin, 0 } }).translationKind,
               noTranslation);
    EXPECT_EQ (bindingOf ({ { &ids::translation, "fixed_value" } }).translationKind, noTranslation);
    EXPECT_EQ (bindingOf ({ { &ids::translationType, "linear" }, { &ids::translationOutputMin, 0 },
                            { &ids::translationOutputMax, 2 } }).translationKind,
               linearTranslation);
    EXPECT_EQ (bindingOf ({ { &ids::translation, "Linear" }, { &ids::translationOutputMin, 0 },
                            { &ids::translationOutputMax, 2 } }).translationKind,
               noTranslation);
}

TEST_F (ZTBindingTest, Translate)
{
    using Attributes = std::initializer_list<std::pair<const juce::Identifier*, juce::var>>;
    // Each list is a named local because the cases below refer to it, and an initializer_list does
    // not own its elements: they live only as long as the list object they were created with.
    const Attributes none {};
    const Attributes reversed { { &ids::translationReversed, "true" } };
    // Chosen to tell the order apart: 0.25 * 2 = 0.5, reversed to 0.5, whereas reversing first
    // would give 0.75 * 2 = 1.5.
    const Attributes doubledReversed { { &ids::factor, 2 }, { &ids::translationReversed, "true" } };
    const Attributes linear100 { { &ids::translation, "linear" }, { &ids::translationOutputMin, 0 }, { &ids::translationOutputMax, 100 } };
    const Attributes linear01 { { &ids::translation, "linear" }, { &ids::translationOutputMin, 0 }, { &ids::translationOutputMax, 1 } };
    const Attributes linear5to9 { { &ids::translation, "linear" }, { &ids::translationOutputMin, 5 }, { &ids::translationOutputMax, 9 } };
    const Attributes triangle { { &ids::translation, "table" }, { &ids::translationTable, "0,0;0.5,1;1,0" } };
    const Attributes identityTable { { &ids::translation, "table" } };
    // Two points share x = 0.5, which makes a vertical step from 0 to 1.
    const Attributes step { { &ids::translation, "table" }, { &ids::translationTable, "0,0;0.5,0;0.5,1;1,1" } };
    const Attributes fixedNumber { { &ids::translation, "fixed_value" }, { &ids::translationValue, 7 }, { &ids::factor, 3 } };

    struct Case
    {
        const char* what;
        const Attributes& attributes;
        double value, inputMin, inputMax, expected;
    };

    // Linear first scales the input to its range: 0 in -1..1 is (0 + 1) / 2 = 0.5. A range of zero
    // width cannot be divided by, so it gives the low output end, 5. Table segments include their
    // start but not their end, except the last, which includes both. The triangle at 0.25 is
    // halfway through 0..0.5 and gives 0.5, while 0.5 belongs to the second segment and gives 1.
    const Case cases[] = {
        { "none passes the value", none, 0.3, 0, 1, 0.3 },
        { "reversed in 0..1", reversed, 0.25, 0, 1, 0.75 },
        { "factor, then reversal", doubledReversed, 0.25, 0, 1, 0.5 },
        { "linear", linear100, 0.5, 0, 1, 50 },
        { "linear is not clamped", linear100, 1.5, 0, 1, 150 },
        { "linear from -1..1 at -1", linear01, -1, -1, 1, 0 },
        { "linear from -1..1 at 0", linear01, 0, -1, 1, 0.5 },
        { "linear from -1..1 at 1", linear01, 1, -1, 1, 1 },
        { "empty input range gives the low end", linear5to9, 0, 0, 0, 5 },
        { "empty input range of a one-state button", linear5to9, 2, 2, 2, 5 },
        { "table inside the first segment", triangle, 0.25, 0, 1, 0.5 },
        { "table at the start of the second segment", triangle, 0.5, 0, 1, 1 },
        { "table: the last segment is closed", triangle, 1, 0, 1, 0 },
        { "table: above the last point unchanged", triangle, 1.2, 0, 1, 1.2 },
        { "table: below the first point unchanged", identityTable, -0.5, 0, 1, -0.5 },
        { "table: a vertical step takes the later segment", step, 0.5, 0, 1, 1 },
        { "fixed value ignores value and factor", fixedNumber, 0.9, 0, 1, 7 },
    };

    for (const auto& c : cases)
    {
        auto b = bindingOf (c.attributes);
        const auto result = b.translate (c.value, c.inputMin, c.inputMax);
        // The type is checked before the cast, since a var holding text would also convert to a
        // number and hide a wrong result.
        ASSERT_TRUE (result.isDouble() || result.isInt()) << c.what;
        EXPECT_NEAR ((double) result, c.expected, 1e-6) << c.what;
        // Both entry points have to agree; this one returns a plain number instead of a var.
        EXPECT_NEAR (b.translateNumber (c.value, c.inputMin, c.inputMax), c.expected, 1e-6) << c.what;
        EXPECT_TRUE (std::isfinite (b.translateNumber (c.value, c.inputMin, c.inputMax))) << c.what;
    }
}

TEST_F (ZTBindingTest, FixedTextValueComesBackUnchanged)
{
    auto b = bindingOf ({ { &ids::translation, "fixed_value" }, { &ids::translationValue, "red" } });
    // translate returns a var so that a fixed value can be text, such as a colour name.
    EXPECT_EQ (b.translate (0.5, 0, 1).toString(), "red");

    b.inputMin = 10;
    b.inputMax = 20;
    // translateValue takes its range from the binding's inputMin and inputMax, where translate is
    // given one by the caller. Reversal mirrors within that range: 10 + 20 - 12 = 18.
    auto reversed = bindingOf ({ { &ids::translationReversed, "true" } });
    reversed.inputMin = 10;
    reversed.inputMax = 20;
    EXPECT_DOUBLE_EQ ((double) reversed.translateValue (12), 18.0) << "the binding's own range";
}

TEST_F (ZTBindingTest, ZeroWidthTableSegmentStaysFinite)
{
    // At 1.0 the first segment, 0 to 1, is already over, and the last one runs from 1 to 1.
    // Interpolating there would divide zero by zero, so the start of the segment, 0.5, is
    // returned. This differs from a step inside the table, where the later segment wins.
    auto b = bindingOf ({ { &ids::translation, "table" }, { &ids::translationTable, "0,0;1,0.5;1,1" } });
    EXPECT_DOUBLE_EQ (b.translateNumber (1.0, 0, 1), 0.5);
}

TEST_F (ZTBindingTest, SetTranslationTableKeepsTheKind)
{
    auto b = bindingOf ({});
    // Only the points are replaced; the kind decides whether they are used. With no translation
    // 0.25 passes unchanged, while this table would turn it into 0.75.
    b.setTranslationTable ({ { 0, 1 }, { 1, 0 } });
    EXPECT_EQ (b.translationKind, noTranslation);
    EXPECT_DOUBLE_EQ (b.translateNumber (0.25, 0, 1), 0.25);
}

TEST_F (ZTBindingTest, ChangesReparseTheBindingButNotItsCopies)
{
    juce::ValueTree element (ids::binding);
    element.setProperty (ids::parameter, "FX_MIX", nullptr).setProperty (ids::groupTags, "a,b", nullptr);

    ZTBinding original (tags);
    original.setTree (element);
    // Copy construction and assignment are tested separately, since each has to leave the new
    // binding without a listener on the shared element.
    ZTBinding copy (original);
    ZTBinding assigned (tags);
    assigned = original;

    EXPECT_TRUE (original.isListening());
    EXPECT_FALSE (copy.isListening());
    EXPECT_EQ (copy.tree, element) << "the copy shares the element";
    EXPECT_EQ (copy.groupTags, original.groupTags);

    element.setProperty (ids::parameter, "FX_WET_LEVEL", nullptr);
    // Parsing again has to start from an empty list; appending would leave a, b and c.
    element.setProperty (ids::groupTags, "c", nullptr);

    EXPECT_EQ (original.parameter, Parameter::FX_WET_LEVEL);
    EXPECT_EQ (namesOf (original.groupTags), (std::vector<juce::String> { "c" })) << "the lists are replaced";
    EXPECT_EQ (copy.parameter, Parameter::FX_MIX);
    EXPECT_EQ (assigned.parameter, Parameter::FX_MIX);
    EXPECT_EQ (copy.groupTags.size(), 2);

    juce::ValueTree child (ids::binding);
    element.appendChild (child, nullptr);
    // No identifier was given, so this is the one the binding filled in itself. It must survive a
    // change in a child, which the binding also hears about because JUCE reports descendants to
    // listeners of the parent.
    const auto identifierBefore = original.seqPlayerIdentifier;
    child.setProperty (ids::parameter, "PAN", nullptr);
    EXPECT_EQ (original.parameter, Parameter::FX_WET_LEVEL) << "a child's change is not the binding's";
    EXPECT_EQ (original.seqPlayerIdentifier, identifierBefore);
}
