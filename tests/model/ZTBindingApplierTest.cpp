/*
 * Applies bindings, given as XML attribute text, to a small preset tree and checks the attributes,
 * undo steps, log lines and sequence requests that follow. The table test does most of the tree
 * checks: each row starts from a fresh tree, one value goes through the applier, and the expected
 * elements are then looked up by path. The fixture ties the applier to the instrument, an undo
 * manager and a recorder whose calls list shows which sequence requests were made. The other tests
 * cover undo order, logging, sequence requests with and without tree access, and control
 * positions.
 */
#include "support/ZTFakeInstrument.h"

#include "model/ZTBindingApplier.h"
#include "foundation/ZTLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
namespace id = ZTIdentifiers;

// Indices and paths in the tests depend on the order of these elements, so inserting one before
// others shifts the expectations. The first tab counts label 0, labeled-knob 1, button 2, menu 3.
// The blank in the menu's tags matters too: control tags are not trimmed, so t2 matches the knob
// but not the menu. The two tabs spell their knob differently, and a path must use the spelling
// found here.
const char* const presetXml = R"(
<Zentaro>
  <ui bgImage="a.png">
    <tab>
      <label text="x"/>
      <labeled-knob value="0" minValue="0" maxValue="10" tags="t1,t2"/>
      <button value="0"><state><binding parameter="PAN"/></state></button>
      <menu tags="t1, t2"/>
      <xyPad/>
    </tab>
    <tab><labeledKnob value="0"/></tab>
    <keyboard><color loNote="0" hiNote="10" color="red"/></keyboard>
  </ui>
  <effects><effect type="reverb" tags="fx"/><effect type="delay" tags="other, fx"/></effects>
  <groups>
    <group tags="drums"><effects><effect type="lowpass"/></effects></group>
    <group tags="bass,drums"/>
    <group/>
  </groups>
  <tags><tag name="drums"/><tag name="fx"/><tag name="t1"/><tag name="t2"/><tag name="m"/></tags>
  <buses><bus><effects><effect type="gain"/></effects></bus></buses>
  <midi>
    <cc number="1"><binding parameter="PAN"/></cc>
    <note note="60"><binding parameter="PAN"/></note>
    <velocity><binding parameter="PAN"/></velocity>
  </midi>
  <modulators><envelope/><lfo tags="m"/><random tags="m"/></modulators>
  <noteSequences><sequence rate="1"/><sequence/></noteSequences>
</Zentaro>)";

/** "groups/group[1]": children by type and position among their type. */
juce::ValueTree resolve (juce::ValueTree tree, const juce::String& path)
{
    // Each step searches the children of the element found by the step before, so
    // "groups/group[1]" finds the groups element first and then its second group.
    for (const auto& step : juce::StringArray::fromTokens (path, "/", {}))
    {
        const auto type = step.upToFirstOccurrenceOf ("[", false, false);
        // A step without brackets means the first child of its type, so "ui/tab/menu" reads as
        // tab[0] and then menu[0].
        const int n = step.contains ("[") ? step.fromFirstOccurrenceOf ("[", false, false).getIntValue() : 0;
        int seen = 0;
        juce::ValueTree found;
        // The && stops early, so seen counts only children of the wanted type. For group[1] the
        // first group is passed at seen 0 and the second is taken at seen 1. The loop then runs
        // on, but seen has gone past n and found keeps its element.
        for (const auto& c : tree)
            if (c.getType().toString() == type && seen++ == n)
                found = c;
        // If nothing matched, found is an invalid tree without children, so the remaining steps
        // find nothing either and the caller gets an invalid tree back.
        tree = found;
    }
    return tree;
}

// How the stored attribute is compared. The kinds look at the type held by the var as well as its
// value, because false and 0.0 compare alike once converted; text compares only the string form.
enum class Kind
{
    absent,
    number,
    integer,
    boolean,
    text
};

// One attribute to inspect after a binding ran. The value is not read for Kind::absent, which is
// why those rows leave it empty.
struct Expect
{
    const char* path;
    const char* attribute;
    Kind kind;
    juce::var value;
};

// One row of the table: the binding holds only the attributes, without the element around them,
// and expected may name several elements, including ones that must stay untouched.
struct Case
{
    const char* name;
    const char* binding;
    juce::var value;
    std::vector<Expect> expected;
};

class ApplierFixture : public ::testing::Test
{
protected:
    // The applier is constructed from the instrument and the undo manager, so both must be
    // declared before it.
    ZTFakeInstrument instrument { presetXml };
    juce::UndoManager undoManager;
    ZTBindingApplier applier { instrument, &undoManager };
    ZTRecordingSequenceControl sequences;

    ApplierFixture() { applier.setSequenceControl (&sequences); }

    // Wraps the attributes in a binding element, lets a local binding read it and returns a copy.
    // The applier therefore works on a copied binding, not on the one that parsed the tree.
    ZTBinding makeBinding (const juce::String& attributes)
    {
        ZTBinding binding (instrument);
        binding.setTree (juce::ValueTree::fromXml ("<binding " + attributes + "/>"));
        return ZTBinding (binding);
    }

    // Sends one value through the applier with 0.0 to 1.0 as its range. The defaults describe an
    // event that comes from no note; the sequence test passes kind 2 for a note that starts and
    // kind 3 for one that ends.
    void apply (const juce::String& attributes, const juce::var& value, int eventKind = 1, int note = 0,
                int offset = 0)
    {
        applier.applyBinding (makeBinding (attributes), value, 0.0, 1.0, eventKind, note, offset);
    }
};

// The ASSERT below leaves only this function, so after a bad path the caller's loop still goes on
// to the other expectations.
void check (const juce::ValueTree& root, const Expect& e)
{
    SCOPED_TRACE (juce::String (e.path) + " " + e.attribute);
    const auto element = resolve (root, e.path);
    // Without this guard a mistyped path would pass as Kind::absent, since an invalid tree has no
    // properties at all.
    ASSERT_TRUE (element.isValid());
    const auto v = element[e.attribute];

    switch (e.kind)
    {
        case Kind::absent: EXPECT_FALSE (element.hasProperty (e.attribute)) << v.toString(); break;
        // Either numeric type is accepted here, so a whole number may be stored as an int or as a
        // double.
        case Kind::number: EXPECT_TRUE (v.isDouble() || v.isInt()); EXPECT_DOUBLE_EQ ((double) v, (double) e.value); break;
        // The type check comes first because the cast alone would hide a difference: a stored 40.6
        // also casts to 40, but it is a double and fails isInt.
        case Kind::integer: EXPECT_TRUE (v.isInt()); EXPECT_EQ ((int) v, (int) e.value); break;
        // A stored 0.0 would cast to false as well, so isBool is what tells a converted switch
        // from a number written unchanged.
        case Kind::boolean: EXPECT_TRUE (v.isBool()); EXPECT_EQ ((bool) v, (bool) e.value); break;
        case Kind::text: EXPECT_EQ (v.toString(), e.value.toString()); break;
    }
}
} // namespace

TEST_F (ApplierFixture, BindingsWriteTheirTargets)
{
    // Some rows show conversions: 40.6 becomes the integer 40, 4.9 becomes 4, 0.7 becomes true for
    // a group's enabled, and a playback rate of 0.1 passes through float, hence (double) 0.1f.
    // Loop modes and triggers are stored as words, so 2.0 gives "reverse". Other rows fix what an
    // index counts: modulatorIndex 1 is the lfo because the envelope is child 0, and noteIndex 0
    // is the cc element, which stays without an enabled attribute.
    const Case cases[] {
        { "group tags select every group that carries them",
          R"(level="group" type="amp" parameter="GROUP_TUNING" groupTags="drums")", 3.0,
          { { "groups/group[0]", "groupTuning", Kind::number, 3.0 },
            { "groups/group[1]", "groupTuning", Kind::number, 3.0 },
            { "groups/group[2]", "groupTuning", Kind::absent, {} } } },
        { "key ranges are written on the first selected group only",
          R"(level="group" type="amp" parameter="LO_NOTE" groupTags="drums")", 40.6,
          { { "groups/group[0]", "loNote", Kind::integer, 40 }, { "groups/group[1]", "loNote", Kind::absent, {} } } },
        { "a group's volume binding writes its modulation volume",
          R"(level="group" type="amp" parameter="AMP_VOLUME" groupIndex="2")", 0.5,
          { { "groups/group[2]", "modVolume", Kind::number, 0.5 }, { "groups", "volume", Kind::absent, {} } } },
        { "a group binding without index or tags writes nothing",
          R"(level="group" type="amp" parameter="GROUP_TUNING")", 3.0,
          { { "groups/group[0]", "groupTuning", Kind::absent, {} } } },
        { "the instrument's volume binding writes the volume of groups",
          R"(level="instrument" type="amp" parameter="AMP_VOLUME")", 0.5,
          { { "groups", "volume", Kind::number, 0.5 }, { "groups/group[0]", "modVolume", Kind::absent, {} } } },
        { "an instrument pan is written unchanged",
          R"(level="instrument" type="general" parameter="PAN")", 250.0, { { "groups", "globalPan", Kind::number, 250.0 } } },
        { "a delay's wet level is not a reverb's",
          R"(level="instrument" type="effect" parameter="FX_WET_LEVEL" effectIndex="0")", 0.3,
          { { "effects/effect[0]", "wetLevel", Kind::absent, {} } } },
        { "the reverb has its own wet level",
          R"(level="instrument" type="effect" parameter="FX_REVERB_WET_LEVEL" effectIndex="0")", 0.3,
          { { "effects/effect[0]", "wetLevel", Kind::number, 0.3 } } },
        { "effect tags match trimmed names",
          R"(level="instrument" type="effect" parameter="FX_WET_LEVEL" effectTags="fx")", 0.4,
          { { "effects/effect[1]", "wetLevel", Kind::number, 0.4 }, { "effects/effect[0]", "wetLevel", Kind::absent, {} } } },
        { "enabled of an effect is a bool",
          R"(level="instrument" type="effect" parameter="ENABLED" effectIndex="1")", 0.0,
          { { "effects/effect[1]", "enabled", Kind::boolean, false } } },
        { "enabled of a group is a bool",
          R"(level="group" type="general" parameter="ENABLED" groupIndex="1")", 0.7,
          { { "groups/group[1]", "enabled", Kind::boolean, true } } },
        { "a group effect without effects gains an empty list",
          R"(level="group" type="effect" parameter="FX_FILTER_FREQUENCY" groupIndex="2" effectIndex="0")", 500.0,
          { { "groups/group[2]/effects", "frequency", Kind::absent, {} } } },
        { "a group effect by index",
          R"(level="group" type="effect" parameter="FX_FILTER_FREQUENCY" groupIndex="0" effectIndex="0")", 500.0,
          { { "groups/group[0]/effects/effect", "frequency", Kind::number, 500.0 } } },
        { "a bus volume", R"(level="bus" type="amp" parameter="BUS_VOLUME" busIndex="0")", 0.25,
          { { "buses/bus", "busVolume", Kind::number, 0.25 } } },
        { "a bus output target", R"(level="bus" type="amp" parameter="OUTPUT_3_TARGET" position="0")", 2.0,
          { { "buses/bus", "output3Target", Kind::number, 2.0 } } },
        { "a bus effect", R"(level="bus" type="effect" parameter="LEVEL" busIndex="0" effectIndex="0")", 0.5,
          { { "buses/bus/effects/effect", "level", Kind::number, 0.5 } } },
        { "a modulator by position counts every child",
          R"(level="instrument" type="modulator" parameter="FREQUENCY" modulatorIndex="1")", 2.0,
          { { "modulators/lfo", "frequency", Kind::number, 2.0 } } },
        { "an envelope has no frequency",
          R"(level="instrument" type="modulator" parameter="FREQUENCY" modulatorIndex="0")", 2.0,
          { { "modulators/envelope", "frequency", Kind::absent, {} } } },
        { "modulator tags", R"(level="instrument" type="modulator" parameter="MOD_AMOUNT" modulatorTags="m")", 0.5,
          { { "modulators/lfo", "modAmount", Kind::number, 0.5 },
            { "modulators/random", "modAmount", Kind::number, 0.5 },
            { "modulators/envelope", "modAmount", Kind::absent, {} } } },
        { "a knob by position", R"(level="ui" type="labeled_knob" parameter="VALUE" controlIndex="1")", 5.0,
          { { "ui/tab/labeled-knob", "value", Kind::number, 5.0 } } },
        { "control tags are not trimmed",
          R"(level="ui" type="control" parameter="VISIBLE" controlTags="t2")", 0.0,
          { { "ui/tab/labeled-knob", "visible", Kind::number, 0.0 }, { "ui/tab/menu", "visible", Kind::absent, {} } } },
        { "control tags match the first name after a blank",
          R"(level="ui" type="control" parameter="ENABLED" controlTags="t1")", 0.0,
          { { "ui/tab/labeled-knob", "enabled", Kind::boolean, false },
            { "ui/tab/menu", "enabled", Kind::boolean, false } } },
        { "a background image", R"(level="ui" type="general" parameter="BG_IMAGE" translation="fixed_value" translationValue="b.png")",
          0.0, { { "ui", "bgImage", Kind::text, "b.png" } } },
        { "a keyboard colour's enabled is written unchanged",
          R"(level="ui" type="keyboard_color" parameter="ENABLED" colorIndex="0")", 0.0,
          { { "ui/keyboard/color", "enabled", Kind::number, 0.0 } } },
        { "a button state's binding",
          R"(level="ui" type="button_state_binding" parameter="SEQ_TRANSPOSE" controlIndex="2" stateIndex="0" bindingIndex="0")",
          4.9, { { "ui/tab/button/state/binding", "seqTranspose", Kind::integer, 4 } } },
        { "a note mapping's enabled is a bool", R"(level="midi" type="note" parameter="ENABLED" midiElementIndex="1")", 0.0,
          { { "midi/note", "enabled", Kind::boolean, false } } },
        { "the note index names the same element", R"(level="midi" type="note" parameter="ENABLED" noteIndex="0")", 0.0,
          { { "midi/cc", "enabled", Kind::absent, {} } } },
        { "a controller's binding", R"(level="midi" type="cc_binding" parameter="SEQ_PLAYBACK_RATE" midiElementIndex="0" bindingIndex="0")",
          0.1, { { "midi/cc/binding", "seqPlaybackRate", Kind::number, (double) 0.1f } } },
        { "a note mapping's binding", R"(level="midi" type="note_binding" parameter="ENABLED" midiElementIndex="1" bindingIndex="0")",
          0.0, { { "midi/note/binding", "enabled", Kind::boolean, false } } },
        { "the velocity binding's loop mode as its word",
          R"(level="midi" type="velocity_binding" parameter="SEQ_LOOP_MODE" bindingIndex="0")", 2.0,
          { { "midi/velocity/binding", "seqLoopMode", Kind::text, "reverse" } } },
        { "a controller binding's trigger as its word",
          R"(level="midi" type="cc_binding" parameter="SEQ_TRIGGER_BEHAVIOR" midiElementIndex="0" bindingIndex="0")", 1.0,
          { { "midi/cc/binding", "seqTriggerBehavior", Kind::text, "off" } } },
        { "a tag's volume", R"(level="tag" type="amp" parameter="TAG_VOLUME" identifier="fx")", 0.5,
          { { "tags/tag[1]", "volume", Kind::number, 0.5 } } },
        { "a sequence's rate", R"(level="instrument" type="note_sequence" parameter="RATE" seqIndex="1")", 4.0,
          { { "noteSequences/sequence[1]", "rate", Kind::number, 4.0 } } },
        { "a disabled binding writes nothing",
          R"(level="instrument" type="amp" parameter="AMP_VOLUME" enabled="false")", 0.5, { { "groups", "volume", Kind::absent, {} } } },
        { "an unknown level writes nothing", R"(level="Group" type="amp" parameter="AMP_VOLUME" groupIndex="0")", 0.5,
          { { "groups/group[0]", "modVolume", Kind::absent, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh tree for each row keeps one row's writes from satisfying or breaking the
        // "absent" expectations of the next. The applier is not rebuilt, so it has to look at the
        // instrument's current root.
        instrument.root = juce::ValueTree::fromXml (presetXml);
        apply (c.binding, c.value);
        for (const auto& e : c.expected)
            check (instrument.root, e);
    }
}

// A binding that selects two groups makes two writes, and each can be undone by itself.
TEST_F (ApplierFixture, EachWriteIsOneUndoStep)
{
    apply (R"(level="group" type="amp" parameter="GROUP_TUNING" groupTags="drums")", 3.0);
    // These handles share their data with the instrument's tree, so they show the effect of each
    // undo without a new lookup.
    const auto first = resolve (instrument.root, "groups/group[0]");
    const auto second = resolve (instrument.root, "groups/group[1]");

    // Undo runs backwards: the second group was written last and loses its tuning first, while the
    // first group keeps its own until the next call.
    undoManager.undo();
    EXPECT_TRUE (first.hasProperty (id::groupTuning));
    EXPECT_FALSE (second.hasProperty (id::groupTuning));
    undoManager.undo();
    EXPECT_FALSE (first.hasProperty (id::groupTuning));
}

TEST_F (ApplierFixture, UnknownTagsAreLoggedAtDetailLevel)
{
    auto log = ZTLog::getInstance();
    // The log is reached through one shared instance, so its level is remembered here and put back
    // below; otherwise tests that run later would log at detail level.
    const auto previousLevel = log->getMinimumLevel();
    log->setMinimumLevel (ZTLog::levelDetail);

    apply (R"(level="tag" type="amp" parameter="TAG_VOLUME" identifier="nowhere")", 0.5);
    // Without an identifier there is no tag name to report. The value is still translated, but no
    // "Couldn't find tag" line may appear for this call.
    apply (R"(level="tag" type="amp" parameter="TAG_VOLUME")", 0.5);
    // The lines are copied before the level is restored, so the checks below work on a fixed list.
    const auto lines = log->getLines();
    log->setMinimumLevel (previousLevel);

    int unknown = 0, translations = 0;
    for (const auto& line : lines)
    {
        // Only the end of the line is compared, which leaves room for whatever the log puts in
        // front of the message.
        unknown += line.endsWith ("Couldn't find tag: nowhere") ? 1 : 0;
        translations += line.contains ("Translation: 0.5 ----> 0.5") ? 1 : 0;
    }
    EXPECT_EQ (unknown, 1);
    // The log is not emptied beforehand, so equal translations from earlier tests may be in it.
    // The two calls above guarantee at least two, whereas the name "nowhere" is particular to this
    // test and can be counted exactly.
    EXPECT_GE (translations, 2);
    // Joining with line breaks makes the end of a line searchable, so a message that stops right
    // after the colon, with an empty name, is recognised.
    EXPECT_FALSE (lines.joinIntoString ("\n").contains ("Couldn't find tag: \n"));
}

// Follows sequence bindings into the recorder in three rounds, clearing its calls between them so
// that indices start at 0 again.
TEST_F (ApplierFixture, SequenceBindingsStartAndStopPlayers)
{
    // A note starts and stops the player of its key; on the message thread requests are posted.
    const juce::String noteBinding = R"(level="instrument" type="note_sequence" seqIndex="1" seqTransposeWithRootNote="48")";
    // Event kind 2 with note 60 and start offset 12, then kind 3 for the same note. The player's
    // name is built from the note and the sequence index, which is how the second event can
    // address the player the first one started.
    apply (noteBinding, 1.0, 2, 60, 12);
    apply (noteBinding, 1.0, 3, 60, 0);
    // The size is asserted, not just expected, because the lines below index into calls.
    ASSERT_EQ (sequences.calls.size(), 2u);
    EXPECT_TRUE (sequences.calls[0].posted);
    EXPECT_TRUE (sequences.calls[0].request.play);
    EXPECT_STREQ (sequences.calls[0].request.name.c_str(), "MIDI_NOTE_60_SEQUENCE_1");
    // The transposition is the note minus the root note: 60 - 48 = 12. That it equals the start
    // offset here is a coincidence of the numbers; the 64 and 3 used further down tell the two
    // apart.
    EXPECT_EQ (sequences.calls[0].request.transpose, 12);
    EXPECT_EQ (sequences.calls[0].request.startOffset, 12);
    EXPECT_FALSE (sequences.calls[1].request.play);

    // Other sources play under the binding's identifier; trigger words fix the direction.
    sequences.calls.clear();
    apply (R"(level="instrument" type="note_sequence" seqIndex="0" seqPlayerIdentifier="pad" seqTriggerBehavior="off")", 1.0);
    apply (R"(level="instrument" type="note_sequence" seqIndex="0" seqTriggerBehavior="on")", 1.0, 3, 60);
    // The preset has only sequences 0 and 1, so index 5 records nothing. That is why the four
    // bindings of this round leave three calls.
    apply (R"(level="instrument" type="note_sequence" seqIndex="5")", 1.0);
    apply (R"(level="instrument" type="amp" parameter="ALL_NOTES_OFF")", 1.0);
    ASSERT_EQ (sequences.calls.size(), 3u);
    EXPECT_STREQ (sequences.calls[0].request.name.c_str(), "pad");
    EXPECT_FALSE (sequences.calls[0].request.play);
    EXPECT_TRUE (sequences.calls[1].request.play); // "on" starts even on a note-off
    EXPECT_TRUE (sequences.calls[2].stopAll);

    // The audio thread acts at once on what writes no tree, and leaves the rest.
    sequences.calls.clear();
    // The return value says whether the binding was dealt with here. A plain sequence start needs
    // no tree and gives true, while the RATE and PAN bindings after it write attributes and give
    // false.
    EXPECT_TRUE (applier.applyWithoutTree (makeBinding (noteBinding), 1.0, 0.0, 1.0, 2, 64, 3));
    EXPECT_FALSE (applier.applyWithoutTree (makeBinding (R"(level="instrument" type="note_sequence" parameter="RATE" seqIndex="1")"),
                                            1.0, 0.0, 1.0, 2, 64, 3));
    EXPECT_FALSE (applier.applyWithoutTree (makeBinding (R"(level="group" type="amp" parameter="PAN")"), 1.0, 0.0, 1.0, 2, 64, 3));
    // One call for three attempts: a binding that was refused must not have reached the recorder
    // either.
    ASSERT_EQ (sequences.calls.size(), 1u);
    EXPECT_FALSE (sequences.calls[0].posted);
    // 64 - 48 = 16, independent of the start offset 3 passed above.
    EXPECT_EQ (sequences.calls[0].request.transpose, 16);
}

TEST_F (ApplierFixture, ControlPositionsCountWithinEachTab)
{
    // Every child of the tab counts, the label included: label 0, labeled-knob 1, button 2, menu
    // 3.
    EXPECT_EQ (applier.getControlPosition (resolve (instrument.root, "ui/tab/menu")), 3);
    // Counting begins again in the second tab, so its only knob is at 0 although the first tab has
    // several controls before it.
    EXPECT_EQ (applier.getControlPosition (resolve (instrument.root, "ui/tab[1]/labeledKnob")), 0);
    EXPECT_EQ ((int) resolve (instrument.root, "ui/tab[1]/labeledKnob")[id::_index], 0);
    // An element with no parent has no siblings to be counted among and gives -1.
    EXPECT_EQ (applier.getControlPosition (juce::ValueTree (id::label)), -1);

    // A stored position stays when the children are reordered.
    auto tab = resolve (instrument.root, "ui/tab");
    // The menu moves from place 3 to the front, where a new count would give 0. The path below
    // still finds it because resolve goes by type, and the position must still be 3.
    tab.moveChild (3, 0, nullptr);
    EXPECT_EQ (applier.getControlPosition (resolve (instrument.root, "ui/tab/menu")), 3);
}
