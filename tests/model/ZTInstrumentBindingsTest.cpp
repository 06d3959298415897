/*
 * Runs bindings through a complete instrument and checks the values it then reports, not only the
 * attributes written to the preset. Each test loads a small preset into the tree the instrument
 * was built with, then triggers bindings directly, by changing a knob's value or by sending a
 * controller. A write lands in the preset tree, the instrument picks the change up, and its
 * getters or mapping lists show the result. Loading clears the undo history, so a test's undo
 * calls only meet its own steps.
 */
#include "model/ZTGroup.h"
#include "model/ZTInstrument.h"

#include "foundation/ZTIdentifiers.h"
#include "modulation/ZTBindingCodes.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = ZTIdentifiers;
using namespace ZTBindingCodes;

/** Groups without zones need none of the engine's services. */
struct NoSoundServices : ZTGroupServices
{
    explicit NoSoundServices (const ZTPresetFolders& f) : folders (f) {}
    ZTSampleZone::Ptr createSampleZone (ZTGroup&, const juce::ValueTree&, const juce::ValueTree&, const juce::ValueTree&) override
    {
        return {};
    }
    void removeSoundFromEngine (ZTSampleZone&) override {}
    void removeSampleFile (ZTWaveCacheFile*) override {}
    void beginSampleLoad() override {}
    const ZTPresetFolders& getPresetFolders() const override { return folders; }
    const ZTPresetFolders& folders;
};

class InstrumentBindingsTest : public ::testing::Test
{
protected:
    // The address is handed over in the constructor body, when all members, including the
    // later-declared services, exist.
    InstrumentBindingsTest() { instrument.setGroupServices (&services); }

    void load (const juce::String& xml)
    {
        const auto parsed = juce::ValueTree::fromXml (xml);
        ASSERT_TRUE (parsed.isValid()) << xml;
        instrument.clear();
        // The content is copied into the existing tree. Assigning the parsed tree instead would
        // leave the instrument with the one it received at construction, and the two would no
        // longer be the same data.
        presetTree.copyPropertiesAndChildrenFrom (parsed, nullptr);
        instrument.loadFromTree (presetTree);
        // Leaves nothing from loading to be undone, so the first undo in a test takes back the
        // test's own last write.
        undo.clearUndoHistory();
    }

    // Attributes may use single quotes, which XML allows and which spares escaping in the C++
    // strings. The result is a copy of the local binding that parsed them.
    ZTBinding binding (const juce::String& attributes)
    {
        ZTBinding b (instrument);
        b.setTree (juce::ValueTree::fromXml ("<binding " + attributes + "/>"));
        return ZTBinding (b);
    }

    ZTScopedTemporaryHome home;
    ZTTestFolders folders;
    juce::UndoManager undo;
    juce::ValueTree presetTree { "Zentaro" };
    // The instrument is constructed from the folders, the undo manager and the tree, so all three
    // have to be declared above it.
    ZTInstrument instrument { folders, &undo, presetTree };
    NoSoundServices services { folders };
};
} // namespace

TEST_F (InstrumentBindingsTest, InstrumentWideValuesFollowTheirBindings)
{
    load ("<Zentaro/>");
    // Each row names a getter by member pointer. Pan is given in percent and reported as a factor,
    // 50 as 0.5, and limited to 1.0 for 250; tuning stops at -36.
    const struct
    {
        const char* parameter;
        double value;
        float (ZTInstrument::*read)() const noexcept;
        float expected;
    } cases[] {
        { "PAN", 50.0, &ZTInstrument::getGlobalPan, 0.5f },
        { "PAN", 250.0, &ZTInstrument::getGlobalPan, 1.0f },
        { "GLOBAL_TUNING", -40.0, &ZTInstrument::getGlobalTuning, -36.0f },
        { "AMP_VOLUME", 0.5, &ZTInstrument::getVolume, 0.5f },
    };

    // The rows run on one instrument without reloading, so a value stays until another row
    // overwrites it. The check after the loop depends on that.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        instrument.applyBinding (binding (juce::String ("level='instrument' type='amp' parameter='") + c.parameter + "'"),
                                 c.value, 0.0f, 1.0f, ZTInstrument::controlEvent, 0, 0);
        EXPECT_FLOAT_EQ ((instrument.*c.read)(), c.expected);
    }

    // A translation that divides by zero writes nothing into the preset.
    instrument.applyBinding (binding ("level='instrument' type='amp' parameter='PAN' factor='1e308' translation='linear'"
                                      " translationOutputMin='0' translationOutputMax='1e308'"),
                             1.0e308, 0.0f, 1.0f, ZTInstrument::controlEvent, 0, 0);
    // The tree keeps the raw 250 from the second row although the getter reported 1.0. Finding 250
    // still there shows that the last binding wrote nothing.
    EXPECT_DOUBLE_EQ ((double) instrument.groupsTree[ids::globalPan], 250.0);
}

TEST_F (InstrumentBindingsTest, GroupBindingsSelectGroupsByIndexOrTag)
{
    load (R"(<Zentaro><tags><tag name="drums"/></tags>
               <groups><group tags="drums"/><group tags="bass,drums"/><group/></groups></Zentaro>)");
    // Asserted because the checks below index the groups directly.
    ASSERT_EQ (instrument.getNumGroups(), 3);
    const auto& groups = instrument.getGroups();

    instrument.applyBinding (binding ("level='group' type='amp' parameter='GROUP_TUNING' groupTags='drums'"), 3.0, 0.0f,
                             1.0f, ZTInstrument::controlEvent, 0, 0);
    EXPECT_FLOAT_EQ (groups[0]->getTuning(), 3.0f);
    EXPECT_FLOAT_EQ (groups[1]->getTuning(), 3.0f);
    EXPECT_FLOAT_EQ (groups[2]->getTuning(), 0.0f);

    instrument.applyBinding (binding ("level='group' type='amp' parameter='LO_NOTE' groupTags='drums'"), 40.0, 0.0f, 1.0f,
                             ZTInstrument::controlEvent, 0, 0);
    // The key range is written on the first selected group only, whereas the tuning above reached
    // both groups tagged drums.
    EXPECT_EQ ((int) instrument.groupsTree.getChild (0)[ids::loNote], 40);
    EXPECT_FALSE (instrument.groupsTree.getChild (1).hasProperty (ids::loNote));

    instrument.applyBinding (binding ("level='group' type='amp' parameter='AMP_VOLUME' groupIndex='2'"), 0.5, 0.0f, 1.0f,
                             ZTInstrument::controlEvent, 0, 0);
    EXPECT_FLOAT_EQ (groups[2]->getModVolume(), 0.5f);
    // At group level AMP_VOLUME goes to the chosen group's own modulation volume, so the
    // instrument's volume keeps its 1.0.
    EXPECT_FLOAT_EQ (instrument.getVolume(), 1.0f);
}

TEST_F (InstrumentBindingsTest, AKnobInALaterTabAppliesItsOwnBindings)
{
    // Both knobs are child 1 of their tab, so a lookup by position alone would confuse them. Their
    // bindings have different targets, which makes a mix-up visible.
    load (R"(<Zentaro><ui>
               <tab><label/><labeledKnob><binding level="instrument" type="amp" parameter="GLOBAL_TUNING"/></labeledKnob></tab>
               <tab><label/><labeledKnob minValue="0" maxValue="2">
                 <binding level="instrument" type="amp" parameter="PAN" translation="linear"
                          translationOutputMin="0" translationOutputMax="100"/></labeledKnob></tab>
             </ui></Zentaro>)");

    // Setting the value is all it takes to run the knob's binding. In a range of 0 to 2, the value
    // 1 is halfway, which maps to 50 on the output range of 0 to 100 and is reported as a pan of
    // 0.5.
    instrument.uiTree.getChild (1).getChild (1).setProperty (ids::value, 1.0, nullptr);
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 0.5f);
    // The first tab's binding would have written this attribute, so its absence shows that only
    // the changed knob acted.
    EXPECT_FALSE (instrument.groupsTree.hasProperty (ids::globalTuning));
    EXPECT_EQ (instrument.getControlPosition (instrument.uiTree.getChild (1).getChild (1)), 1);

    // This binding names no translation and the value arrives unchanged as 0.25.
    instrument.uiTree.getChild (0).getChild (1).setProperty (ids::value, 0.25, nullptr);
    EXPECT_FLOAT_EQ (instrument.getGlobalTuning(), 0.25f);
}

TEST_F (InstrumentBindingsTest, ALearnedControllerActsAndItsUndoRemovesIt)
{
    load (R"(<Zentaro><groups volume="1"/></Zentaro>)");

    // MIDI learn: a `cc` element, then its binding, through the undo manager.
    undo.beginNewTransaction();
    juce::ValueTree cc (ids::cc);
    cc.setProperty (ids::number, 11, nullptr);
    // The element is attached while still empty and receives its binding afterwards, so the
    // instrument has to notice a child added below an existing mapping as well.
    instrument.midiTree.appendChild (cc, &undo);
    cc.appendChild (juce::ValueTree::fromXml (R"(<binding level="instrument" type="amp" parameter="PAN"
                                                  translation="linear" translationOutputMin="-100" translationOutputMax="100"/>)"),
                    &undo);

    // The highest controller value, 127, maps to the upper output end of 100, a pan of 1.0.
    instrument.handleController (11, 127);
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 1.0f);
    EXPECT_EQ (instrument.getCCBindings (11, false)->size(), 1u);

    // The controller's write is a step of its own, apart from the learned mapping, so two undos
    // are needed: the first takes back the pan and the second removes the cc element with its
    // binding.
    undo.undo(); // the pan write
    undo.undo(); // the learn
    EXPECT_TRUE (instrument.getCCBindings (11, false)->empty());
    // With the mapping still active, controller value 0 would give -100 and a pan of -1.0. The 0.0
    // shows that the controller no longer does anything.
    instrument.handleController (11, 0);
    EXPECT_FLOAT_EQ (instrument.getGlobalPan(), 0.0f);
}

TEST_F (InstrumentBindingsTest, BoundLoopModesAndTriggersKeepTheirValue)
{
    load (R"(<Zentaro><midi><velocity><binding seqLoopMode="forward"/></velocity></midi></Zentaro>)");
    // Each row pairs a number sent to the binding with the field and code that must come back. The
    // target attribute holds a word, such as "reverse" for 2, so the code has to survive being
    // written as text and read again.
    const struct
    {
        const char* parameter;
        double value;
        int ZTBinding::*field;
        int expected;
    } cases[] {
        { "SEQ_LOOP_MODE", 2.0, &ZTBinding::seqLoopMode, reverseLoop },
        { "SEQ_LOOP_MODE", 4.0, &ZTBinding::seqLoopMode, randomNoRepeatLoop },
        { "SEQ_TRIGGER_BEHAVIOR", 1.0, &ZTBinding::seqTriggerBehavior, triggerOff },
        { "SEQ_TRIGGER_BEHAVIOR", 0.0, &ZTBinding::seqTriggerBehavior, triggerOn },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameter) + " " + juce::String (c.value));
        instrument.applyBinding (binding (juce::String ("level='midi' type='velocity_binding' bindingIndex='0' parameter='")
                                          + c.parameter + "'"),
                                 c.value, 0.0f, 1.0f, ZTInstrument::controlEvent, 0, 0);

        // The list is fetched again for each row, after the write, so that it reflects the binding
        // as just re-read.
        const auto velocity = instrument.getMidiMappings().getVelocityBindingsShared();
        ASSERT_EQ (velocity->size(), 1u);
        EXPECT_EQ ((*velocity)[0].*c.field, c.expected);
    }
}

TEST_F (InstrumentBindingsTest, LoadingReadsTheNoteMappingsAndClearingDropsThem)
{
    // The range includes both ends: C3 is note 60 and C4 is 72, so 73 is the first note outside
    // it.
    load (R"(<Zentaro><midi><note note="C3-C4" swallowNotes="true"><binding/></note></midi></Zentaro>)");
    {
        // The swallowed notes are read inside a render block, and the inner braces end that block
        // before clear() runs. The reading after it opens a block of its own.
        ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());
        EXPECT_TRUE (instrument.isNoteSwallowed (60) && instrument.isNoteSwallowed (72));
        EXPECT_FALSE (instrument.isNoteSwallowed (73));
    }

    instrument.clear();
    ZTRenderEpoch::ScopedBlock block (instrument.getRenderEpoch());
    EXPECT_FALSE (instrument.isNoteSwallowed (60));
}
