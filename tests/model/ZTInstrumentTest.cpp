/*
 * Exercises the instrument model through the ValueTree it is bound to. A preset comes in as XML or
 * is built with the model's own setters, and the checks then read clamped values, tag, bus and
 * effect lists, the render lists and the text written back to the tree. The UI tests set a
 * control's value and watch which bindings run by reading the "Translation:" lines these leave in
 * the log. Since the log is cumulative, such a test first calls takeTranslations once to drop what
 * loading produced, and each later call returns only what was logged since.
 */
#include "model/ZTInstrument.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTLog.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ids = ZTIdentifiers;

namespace juce
{
// GoogleTest finds this printer by argument-dependent lookup, so it has to live in namespace juce
// beside StringArray; elsewhere a failed comparison would not use it. An empty array prints like
// an array holding one empty string.
void PrintTo (const StringArray& lines, std::ostream* os)
{
    *os << "{ \"" << lines.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace
{
// The fixture's tree needs this type from the start, because copyPropertiesAndChildrenFrom
// replaces properties and children but leaves the type of the receiving tree as it is.
const juce::Identifier rootType ("Zentaro");

/** Counts the property changes that reach one element. */
struct PropertyCounter : juce::ValueTree::Listener
{
    // Registers on the member, not on the parameter: JUCE keeps listeners with the ValueTree
    // object they were added to, so a listener added to the temporary handle would be gone when
    // the constructor returns.
    explicit PropertyCounter (juce::ValueTree t) : tree (t) { tree.addListener (this); }
    ~PropertyCounter() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&) override
    {
        // A ValueTree listener also hears about changes in descendants. Comparing handles tests
        // for the same underlying node, so a change in a child is not counted.
        if (changed == tree)
            ++changes;
    }

    // Must stay alive and unassigned for as long as counting goes on, as the registration hangs on
    // this very handle.
    juce::ValueTree tree;
    int changes = 0;
};

// Gives each test a fresh instrument with an undo manager and an empty root. Members are built in
// the order declared and destroyed in reverse, so the temporary home comes before and outlasts the
// log, the folders and the instrument.
class ZTInstrumentTest : public ::testing::Test
{
protected:
    ZTInstrumentTest()
    {
        // The translations are read back from the log, so detail lines have to be let through
        // while a test runs. The destructor puts the default back because the log comes from
        // getInstance and can be shared with other tests.
        log->setMinimumLevel (ZTLog::levelDetail);
    }

    ~ZTInstrumentTest() override { log->setMinimumLevel (ZTLog::defaultMinimumLevel); }

    /** Loads a preset from XML text into the processor's tree and the instrument. */
    void load (const juce::String& xml)
    {
        // Text that does not parse gives an invalid tree. The ASSERT then leaves only this helper,
        // not the calling test, which goes on with whatever was loaded before.
        auto parsed = juce::ValueTree::fromXml (xml);
        ASSERT_TRUE (parsed.isValid()) << xml;
        // The order matters: the lists are emptied before the tree's contents are swapped, and are
        // read again only when the new contents are complete. The round-trip test follows the same
        // three steps by hand.
        instrument.clear();
        presetTree.copyPropertiesAndChildrenFrom (parsed, nullptr);
        instrument.loadFromTree (presetTree);
        // Leaves the history empty, so that a later canUndo or undo in a test speaks only of that
        // test's own edits.
        undo.clearUndoHistory();
    }

    /** "input ----> output" with numbers in one form, so that 1, 1.0 and 1.00 compare equal. */
    static juce::String canonical (const juce::String& translation)
    {
        // Rewrites a side only if it consists purely of number characters: "10.00" becomes "10",
        // while "first" stays as it is. A "nan" or "inf" also stays text, so it shows up as a
        // mismatch instead of turning into a number. The %g form keeps six significant digits,
        // which hides small rounding differences.
        auto side = [] (const juce::String& text) {
            const bool isNumber = text.isNotEmpty() && text.containsOnly ("0123456789.-+e");
            return isNumber ? juce::String::formatted ("%g", text.getDoubleValue()) : text;
        };

        return side (translation.upToFirstOccurrenceOf (" ----> ", false, false)) + " ----> "
               + side (translation.fromFirstOccurrenceOf (" ----> ", false, false));
    }

    /** The translations logged since the last call, oldest first, numbers in canonical form. */
    juce::StringArray takeTranslations()
    {
        juce::StringArray result;
        const auto lines = log->getLines(); // newest first
        // With the newest line at index 0, the lines added since the last call sit at 0 to numNew
        // - 1. If 10 lines were seen and there are now 13, numNew is 3 and the loop visits 2, 1,
        // 0, which is oldest first. The sum holds only while the log keeps its old lines between
        // calls.
        const int numNew = lines.size() - linesSeen;

        for (int i = numNew - 1; i >= 0; --i)
            if (lines[i].contains ("Translation: "))
                result.add (canonical (lines[i].fromFirstOccurrenceOf ("Translation: ", false, false)));

        linesSeen = lines.size();
        return result;
    }

    ZTScopedTemporaryHome home;
    ZTLog::Ptr log = ZTLog::getInstance();
    // Starts at 0, so the first call returns whatever the log already holds, including lines from
    // loading. Tests therefore make one call whose result they ignore.
    int linesSeen = 0;
    ZTTestFolders folders;
    juce::UndoManager undo;
    juce::ValueTree presetTree { rootType };
    // Declared last because its initialiser uses the folders, the undo manager and the tree above;
    // this also makes it the first of them to be destroyed.
    ZTInstrument instrument { folders, &undo, presetTree };
};
} // namespace

TEST_F (ZTInstrumentTest, AnEmptyRootGainsItsEightChildrenThatNoUndoTakesAway)
{
    instrument.attachChildTrees();

    // The children are checked by position as well as by type, so a changed order of creation
    // fails here too.
    const juce::Identifier expected[] = { ids::ui, ids::effects, ids::groups, ids::tags,
                                          ids::buses, ids::midi, ids::modulators, ids::noteSequences };
    ASSERT_EQ (presetTree.getNumChildren(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (presetTree.getChild (i).getType(), expected[i]);

    // ValueTree equality means the same node, so this shows that groupsTree is a handle into the
    // preset and not a copy of the element.
    EXPECT_EQ (instrument.groupsTree, presetTree.getChildWithName (ids::groups));
    EXPECT_TRUE (instrument.getGroups().empty() && instrument.getTags().empty());
    EXPECT_TRUE (instrument.getBuses().empty() && instrument.getGlobalEffects().empty());
    EXPECT_FLOAT_EQ (instrument.getVolume(), 1.0f);
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 0.0f);
    EXPECT_FLOAT_EQ (instrument.getGlobalTuning(), 0.0f);
    EXPECT_EQ (instrument.getPitchBendRange(), 2);

    // They are part of the preset, not an edit: an undo that took them would leave the
    // editors showing elements the instrument no longer has.
    while (undo.canUndo())
        undo.undo();
    EXPECT_EQ (presetTree.getNumChildren(), 8);

    instrument.attachChildTrees();
    EXPECT_EQ (presetTree.getNumChildren(), 8) << "a second attach finds the children again";
    instrument.attachChildTrees();
    EXPECT_EQ (presetTree.getNumChildren(), 8);
}

TEST_F (ZTInstrumentTest, InstrumentWideValuesAreClamped)
{
    // The text goes into the XML attribute as it stands; the expected number is in the unit of the
    // getter, so a linear gain for volume and -1 to 1 for pan.
    struct Case
    {
        const juce::Identifier& attribute;
        const char* text;
        float expected;
    };

    // Worked values: "-6dB" is 10^(-6/20) = 0.501187, while a volume without a unit is taken as
    // linear gain and held within 0 to 16. Pan is written in percent, so 50 gives 0.5 and -250
    // gives -2.5, which is cut to -1. Tuning stops at 36, and the bend range is held within 0 to
    // 48.
    const Case cases[] = {
        { ids::volume, "-6dB", 0.501187f },  { ids::volume, "0.5", 0.5f },   { ids::volume, "30", 16.0f },
        { ids::volume, "-1", 0.0f },         { ids::globalPan, "50", 0.5f }, { ids::globalPan, "-250", -1.0f },
        { ids::globalTuning, "40", 36.0f },  { ids::globalTuning, "-7.5", -7.5f },
        { ids::pitchBendRange, "60", 48.0f }, { ids::pitchBendRange, "-3", 0.0f }, { ids::pitchBendRange, "12", 12.0f },
    };

    auto valueOf = [this] (const juce::Identifier& attribute) {
        if (attribute == ids::volume) return instrument.getVolume();
        if (attribute == ids::globalPan) return instrument.getGlobalPan();
        if (attribute == ids::globalTuning) return instrument.getGlobalTuning();
        // The cast gives this branch the same type as the others, which a lambda with a deduced
        // return type requires. An attribute not named above ends up here as well, so a new case
        // needs its own branch.
        return (float) instrument.getPitchBendRange();
    };

    for (const auto& c : cases)
    {
        load ("<Zentaro><groups " + c.attribute.toString() + "=\"" + c.text + "\"/></Zentaro>");
        EXPECT_NEAR (valueOf (c.attribute), c.expected, 1e-5) << "loaded " << c.attribute.toString() << " " << c.text;
    }

    load ("<Zentaro><groups/></Zentaro>");
    EXPECT_FLOAT_EQ (instrument.getVolume(), 1.0f) << "absent volume";

    // No load follows these edits: the instrument has to notice the property change by itself. Pan
    // is set as a number here and as text in the cases above, and both forms have to be read as
    // percent.
    instrument.groupsTree.setProperty (ids::volume, "-6dB", &undo);
    instrument.groupsTree.setProperty (ids::globalPan, 25, &undo);
    EXPECT_NEAR (instrument.getVolume(), 0.501187f, 1e-5) << "an edit is re-read";
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 0.25f);

    // In JUCE, edits with no beginNewTransaction between them join one transaction. The first undo
    // may thus take back both, and an undo with nothing left simply returns false.
    undo.undo();
    undo.undo();
    EXPECT_FLOAT_EQ (instrument.getVolume(), 1.0f) << "so is an undo";
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 0.0f);

    // Only finiteness is required, not a certain value: a NaN gain would spread into each sample
    // it is multiplied with.
    instrument.groupsTree.setProperty (ids::volume, "nan", nullptr);
    EXPECT_TRUE (std::isfinite (instrument.getVolume()));
}

TEST_F (ZTInstrumentTest, SetVolumeWritesDecibelsThroughTheUndoManager)
{
    instrument.attachChildTrees();
    undo.clearUndoHistory();

    // Uses EXPECT because ASSERT macros need a function returning void, and this one returns the
    // number in front of "dB".
    auto writtenDecibels = [this] {
        const auto text = instrument.groupsTree[ids::volume].toString();
        EXPECT_TRUE (text.endsWith ("dB")) << text;
        return text.upToFirstOccurrenceOf ("dB", false, false).getDoubleValue();
    };

    // Silence has no finite decibel value, so a gain of 0 is written as -100 dB while the getter
    // still answers exactly 0.
    instrument.setVolume (0.0f, true);
    EXPECT_FLOAT_EQ (instrument.getVolume(), 0.0f);
    EXPECT_DOUBLE_EQ (writtenDecibels(), -100.0);

    // Starts a separate undo step. Without it this write would join the one before, and the undo
    // at the end would pass over the -100 dB it expects to find.
    undo.beginNewTransaction();
    // 20 is cut to 16, and 20 x log10(16) is about 24.08 dB. Reading that text back could give a
    // gain slightly off 16, which the exact comparison would catch.
    instrument.setVolume (20.0f, true);
    EXPECT_FLOAT_EQ (instrument.getVolume(), 16.0f) << "clamped, and not re-read from the text it wrote";
    EXPECT_NEAR (writtenDecibels(), 24.08, 0.01);

    undo.beginNewTransaction();
    instrument.setVolume (0.5f, false);
    EXPECT_FLOAT_EQ (instrument.getVolume(), 0.5f);
    EXPECT_NEAR (writtenDecibels(), 24.08, 0.01) << "without writeToTree nothing is written";

    // The unwritten 0.5 left nothing in the history, so this undo takes back the 24.08 dB write.
    undo.undo();
    EXPECT_DOUBLE_EQ (writtenDecibels(), -100.0) << "each write is one undo step";
}

TEST_F (ZTInstrumentTest, SetGlobalTuningWritesOnlyAChange)
{
    instrument.attachChildTrees();
    undo.clearUndoHistory();
    // Created after attachChildTrees, when groupsTree refers to a real element that can report
    // changes.
    PropertyCounter counter (instrument.groupsTree);

    instrument.setGlobalTuning (2.0f, true);
    instrument.setGlobalTuning (2.0f, true);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_DOUBLE_EQ ((double) instrument.groupsTree[ids::globalTuning], 2.0);
    EXPECT_FALSE (undo.canUndo()) << "tuning is written past the undo manager";

    // The clamped number is what gets written, so the tree and the getter agree at 36 and a reload
    // would not have to clamp again.
    instrument.setGlobalTuning (50.0f, true);
    EXPECT_FLOAT_EQ (instrument.getGlobalTuning(), 36.0f);
    EXPECT_DOUBLE_EQ ((double) instrument.groupsTree[ids::globalTuning], 36.0);
}

TEST_F (ZTInstrumentTest, TagsAreListedByFirstNameAndCreatedWhenMentioned)
{
    // Five elements give three tags: "drums" at 0, "pads" at 1 and the unnamed one at 2. The
    // second "drums" and the second unnamed element match names already listed.
    load (R"(<Zentaro><tags>
               <tag name="drums" volume="0.5"/>
               <tag name="pads"/>
               <tag name="drums" volume="0.1"/>
               <tag/>
               <tag/>
             </tags></Zentaro>)");

    ASSERT_EQ (instrument.getTags().size(), 3u) << "duplicates ignored, unnamed tag counted once";
    EXPECT_EQ (instrument.findTagIndex ("drums"), 0);
    EXPECT_FLOAT_EQ (instrument.getTags()[0]->getVolume(), 0.5f) << "the first element of a name wins";
    EXPECT_EQ (instrument.findTagIndex ("pads"), 1);
    EXPECT_EQ (instrument.findTagIndex (""), 2);
    // Names are compared with case, and -1 stands for a name that is not found.
    EXPECT_EQ (instrument.findTagIndex ("Drums"), -1);

    // A binding that addresses groups by a tag the preset does not list creates that tag.
    juce::ValueTree element (ids::binding);
    element.setProperty (ids::level, "group", nullptr).setProperty (ids::groupTags, "pads, strings", nullptr);
    // Reading the groupTags is enough to create the tag; no binding has to be applied. The text is
    // split at the comma and trimmed, so "strings" is the second entry and receives the next free
    // index, 3.
    ZTBinding binding (instrument);
    binding.setTree (element);

    ASSERT_EQ (instrument.getTags().size(), 4u);
    EXPECT_EQ (binding.groupTags.indices[1], 3);
    // Looked up as the last child and not at tag index 3: the tag list skips duplicate names, so
    // its indices need not match child positions.
    const auto created = instrument.tagsTree.getChild (instrument.tagsTree.getNumChildren() - 1);
    EXPECT_EQ (created[ids::name].toString(), "strings");
    EXPECT_DOUBLE_EQ ((double) created[ids::volume], 1.0);
    EXPECT_DOUBLE_EQ ((double) created[ids::pan], 0.0);
    EXPECT_FALSE (undo.canUndo()) << "created past the undo manager";

    const auto* lists = instrument.getRenderLists();
    ASSERT_NE (lists, nullptr);
    ASSERT_EQ (lists->tags.size(), 4u) << "the audio thread's list follows";
    EXPECT_EQ (lists->tags[3]->getName(), "strings");
}

TEST_F (ZTInstrumentTest, BusesAndEffectsAreReadInOrder)
{
    // The stray <binding/> and <tag/> are there to be skipped, which makes list positions differ
    // from child positions: the second bus is the third child of <buses>.
    load (R"(<Zentaro>
               <effects><effect type="reverb"/><binding/><effect type="notch"/></effects>
               <buses>
                 <bus busVolume="0.5" output1Target="MAIN_OUTPUT"/>
                 <tag/>
                 <bus output1Target="aux_stereo_output_3"><effects><effect type="gain" level="-6dB"/></effects></bus>
               </buses>
             </Zentaro>)");

    ASSERT_EQ (instrument.getGlobalEffects().size(), 2u);
    EXPECT_EQ (instrument.getGlobalEffects()[0]->type, 11);
    EXPECT_EQ (instrument.getGlobalEffects()[1]->type, 14);

    ASSERT_EQ (instrument.getBuses().size(), 2u);
    // Output names become numbers: MAIN_OUTPUT is 1 and aux output n is n + 1, so
    // aux_stereo_output_3 gives 4. The lower-case spelling shows that case does not matter.
    EXPECT_EQ (instrument.getBuses()[0]->getOutputTarget (0), 1);
    EXPECT_TRUE (instrument.busesTree.getChild (0).getChildWithName (ids::effects).isValid()) << "gained effects";
    EXPECT_EQ (instrument.getBuses()[1]->getOutputTarget (0), 4);
    ASSERT_EQ (instrument.getBuses()[1]->getEffects().size(), 1u);
    EXPECT_NEAR (instrument.getBuses()[1]->getEffects()[0]->level, 0.501187f, 1e-5);

    // Unlike a changed property or a newly mentioned tag, an appended effect is not picked up from
    // the tree change.
    instrument.effectsTree.appendChild (juce::ValueTree (ids::effect), nullptr);
    EXPECT_EQ (instrument.getGlobalEffects().size(), 2u) << "added effects wait for the next load";

    const auto* lists = instrument.getRenderLists();
    ASSERT_EQ (lists->buses.size(), 2u);
    // Compares addresses: the render list holds the same bus object as the model, not a copy.
    EXPECT_EQ (lists->buses[1].get(), instrument.getBuses()[1].get());

    instrument.clear();
    EXPECT_TRUE (instrument.getBuses().empty() && instrument.getGlobalEffects().empty() && instrument.getTags().empty());
    // The render lists are fetched again because clearing may publish new ones, and the pointer
    // taken above would then name the old.
    EXPECT_TRUE (instrument.getRenderLists()->buses.empty());
    // Clearing drops the objects built from the preset but leaves the preset's elements alone.
    EXPECT_EQ (presetTree.getNumChildren(), 8);
}

TEST_F (ZTInstrumentTest, ButtonsApplyTheBindingsOfTheChosenState)
{
    // The bindings name no target; the logged translation is all that is looked at. A fixed_value
    // binding ignores its input and gives translationValue, so the output tells which state was
    // chosen.
    load (R"(<Zentaro><ui><tab>
               <button>
                 <state><binding translation="fixed_value" translationValue="first"/></state>
                 <label/>
                 <state><binding translation="fixed_value" translationValue="second"/></state>
                 <state><binding translation="fixed_value" translationValue="third"/>
                        <binding translation="fixed_value" translationValue="third again"/></state>
               </button>
             </tab></ui></Zentaro>)");
    auto button = instrument.uiTree.getChild (0).getChild (0);
    takeTranslations();

    // States are counted from 0 and only among <state> children, so 2 picks the third one even
    // though a label stands between. Its two bindings run in document order.
    button.setProperty (ids::value, 2, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "2 ----> third", "2 ----> third again" }));

    button.setProperty (ids::value, 0, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "0 ----> first" })) << "other children are not counted";

    button.setProperty (ids::value, 3, nullptr);
    button.setProperty (ids::value, -1, nullptr);
    EXPECT_TRUE (takeTranslations().isEmpty()) << "no such state";
}

TEST_F (ZTInstrumentTest, StatesAreAppliedOverTheirRange)
{
    // With a linear translation the range 0 .. number of states - 1 becomes visible.
    load (R"(<Zentaro><ui><tab>
               <button><state/><state/><state>
                 <binding translation="linear" translationOutputMin="0" translationOutputMax="10"/></state></button>
               <button><state><binding translation="linear" translationOutputMin="3" translationOutputMax="10"/></state></button>
             </tab></ui></Zentaro>)");
    auto tab = instrument.uiTree.getChild (0);
    takeTranslations();

    // Three states give an input range of 0 to 2, so 2 maps to the top: 2 / 2 x 10 = 10. A range
    // ending at the number of states would give 6.67 instead.
    tab.getChild (0).setProperty (ids::value, 2, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "2 ----> 10" }));

    tab.getChild (1).setProperty (ids::value, 0, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "0 ----> 3" })) << "a single state: the low end, not NaN";
}

TEST_F (ZTInstrumentTest, MenusApplyTheBindingsOfTheChosenOption)
{
    load (R"(<Zentaro><ui><tab>
               <menu>
                 <option><binding translation="fixed_value" translationValue="one"/></option>
                 <option><binding translation="fixed_value" translationValue="two"/></option>
                 <option><binding translation="fixed_value" translationValue="three"/></option>
               </menu>
             </tab></ui></Zentaro>)");
    auto menu = instrument.uiTree.getChild (0).getChild (0);
    takeTranslations();

    // Options are counted from 1, with 0 treated like 1; 4 and -1 select nothing. The input handed
    // to the bindings is 1 whichever option is chosen, not the menu's value.
    const std::pair<int, const char*> cases[] = { { 1, "1 ----> one" }, { 0, "1 ----> one" }, { 2, "1 ----> two" },
                                                  { 3, "1 ----> three" }, { 4, nullptr }, { -1, nullptr } };

    for (const auto& c : cases)
    {
        // Setting a property to the value it already has sends no change message, so neighbouring
        // cases need different values.
        menu.setProperty (ids::value, c.first, nullptr);
        const auto applied = takeTranslations();
        if (c.second == nullptr)
            EXPECT_TRUE (applied.isEmpty()) << "value " << c.first;
        else
            EXPECT_EQ (applied, juce::StringArray ({ c.second })) << "value " << c.first;
    }
}

TEST_F (ZTInstrumentTest, KnobsApplyStatesThenTheirOwnBindings)
{
    load (R"(<Zentaro><ui><tab>
               <labeledKnob valueType="multi_state" minValue="0" maxValue="4">
                 <state/>
                 <state><binding translation="fixed_value" translationValue="state" triggerOnLoad="false"/></state>
                 <binding translation="fixed_value" translationValue="own" triggerOnLoad="false"/>
               </labeledKnob>
               <control minValue="5" maxValue="5" value="5">
                 <binding translation="linear" translationOutputMin="-1" translationOutputMax="1"/>
               </control>
               <xyPad><x><binding translationReversed="true"/></x><y><binding/></y></xyPad>
             </tab></ui></Zentaro>)");
    auto tab = instrument.uiTree.getChild (0);
    takeTranslations();

    // Value 1 selects the second state, and the state's binding runs before the knob's own. Both
    // have triggerOnLoad off and run all the same, as the flag does not hold back a change of
    // value.
    tab.getChild (0).setProperty (ids::value, 1, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "1 ----> state", "1 ----> own" }));

    // With minimum and maximum both 5 there is no span to divide by, so even 7 gives the low
    // output of -1.
    tab.getChild (1).setProperty (ids::value, 7, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "7 ----> -1" })) << "an empty range maps to the low end";

    // Each axis runs only its own bindings. With the range 0 to 1, the reversed x gives 1 - 0.25 =
    // 0.75 and y passes through.
    tab.getChild (2).setProperty (ids::xValue, 0.25, nullptr);
    tab.getChild (2).setProperty (ids::yValue, 0.25, nullptr);
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "0.25 ----> 0.75", "0.25 ----> 0.25" }));

    // Reads the current values back from the controls: 1 for the knob and 7 for the second
    // control. The pad adds no line here.
    instrument.reapplyControlValues();
    EXPECT_FALSE (instrument.isReapplyingControlValues());
    EXPECT_EQ (takeTranslations(), juce::StringArray ({ "1 ----> own", "7 ----> -1" }))
        << "re-applying skips a state's binding that does not trigger on load, never a knob's own";
}

TEST_F (ZTInstrumentTest, ARoundTripKeepsTheTree)
{
    // A preset made with the model's own writers ...
    instrument.attachChildTrees();
    instrument.setVolume (0.25f, true);
    instrument.setGlobalTuning (-3.5f, true);
    instrument.groupsTree.setProperty (ids::globalPan, -40, &undo).setProperty (ids::pitchBendRange, 7, &undo);
    instrument.getOrCreateTagIndex ("keys");
    juce::ValueTree effect (ids::effect);
    effect.setProperty (ids::type, "lowpass", nullptr).setProperty (ids::frequency, 1200, nullptr);
    instrument.effectsTree.appendChild (effect, &undo);
    juce::ValueTree bus (ids::bus);
    bus.setProperty (ids::output1Target, "AUX_STEREO_OUTPUT_2", nullptr).setProperty (ids::busVolume, 0.5, nullptr);
    // Loading gives a bus an effects element if it has none, so leaving it out would make the
    // loaded tree differ from the written one.
    bus.appendChild (juce::ValueTree (ids::effects), nullptr); // every loaded bus has one
    instrument.busesTree.appendChild (bus, &undo);
    // Taken while the tree mixes text and typed numbers; the XML text is the form in which both
    // models can be compared.
    const auto written = presetTree.toXmlString();

    // ... loads into a fresh model and writes back the same document.
    ZTTestFolders otherFolders;
    juce::UndoManager otherUndo;
    juce::ValueTree otherTree (rootType);
    ZTInstrument other (otherFolders, &otherUndo, otherTree);
    other.clear();
    otherTree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (written), nullptr);
    // This snapshot is taken after parsing and before loading, so a difference later can only come
    // from loadFromTree and not from the XML conversion.
    const auto before = otherTree.createCopy();
    other.loadFromTree (otherTree);

    EXPECT_NEAR (other.getVolume(), 0.25f, 1e-5);
    EXPECT_FLOAT_EQ (other.getGlobalTuning(), -3.5f);
    EXPECT_FLOAT_EQ (other.getGlobalPan(), -0.4f);
    EXPECT_EQ (other.getPitchBendRange(), 7);
    EXPECT_EQ (other.findTagIndex ("keys"), 0);
    ASSERT_EQ (other.getGlobalEffects().size(), 1u);
    EXPECT_FLOAT_EQ (other.getGlobalEffects()[0]->frequency, 1200.0f);
    ASSERT_EQ (other.getBuses().size(), 1u);
    EXPECT_EQ (other.getBuses()[0]->getOutputTarget (0), 3);

    EXPECT_TRUE (otherTree.isEquivalentTo (before)) << "loading changed nothing";
    EXPECT_EQ (otherTree.toXmlString(), written);

    // Sends the loaded gain through the writer once more. 0.25 is about -12.04 dB, and the text
    // must carry enough digits to come back within 0.00001.
    other.setVolume (other.getVolume(), true);
    EXPECT_NEAR (gainTextToLinear (otherTree.getChildWithName (ids::groups)[ids::volume].toString()), 0.25, 1e-5);
}
