/*
 * Checks the 34 parameters a host sees: volume at index 0, tuning at 1, and 32 generic slots from
 * index 2 that updateHostParameters() binds to the controls of a preset's first tab. Values travel
 * both ways, from a host move into the control's tree property and from a tree change back into
 * the parameter, without echoing. A move made off the message thread reaches the tree only once
 * the message loop runs, which is why the threaded tests join first and then dispatch messages.
 * The last tests cover a host reading during relabelling and a processor destroyed with a change
 * pending.
 */
#include "processor/ZTAudioProcessor.h"

#include "foundation/ZTIdentifiers.h"

#include "support/ZTScopedTemporaryHome.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace id = ZTIdentifiers;

namespace
{
    juce::ValueTree knob (const juce::Identifier& type, std::initializer_list<juce::NamedValueSet::NamedValue> attributes)
    {
        // Values keep the type they are given, so a test can store a number or text such as "12.5"
        // and exercise the conversion. The null undo manager keeps this set-up out of the undo
        // history.
        juce::ValueTree control (type);
        for (auto& a : attributes)
            control.setProperty (a.name, a.value, nullptr);
        return control;
    }

    /** A processor with a preset whose first tab holds the given controls. */
    struct PresetFixture : ::testing::Test, juce::AudioProcessorListener
    {
        // Declared before the processor so that the temporary home exists when the processor is
        // built and outlasts it.
        const ZTScopedTemporaryHome home;
        ZTAudioProcessor processor;
        // ValueTree is a shared handle: changes made through groups and tab act on the processor's
        // own preset tree.
        juce::ValueTree groups;
        juce::ValueTree tab { id::tab };
        juce::Array<int> hostNotifications;

        PresetFixture()
        {
            auto preset = processor.getPresetTree();
            preset.getOrCreateChildWithName (id::ui, nullptr).appendChild (tab, nullptr);
            groups = preset.getOrCreateChildWithName (id::groups, nullptr);
            // The allocation test sends 1001 changes from its thread, so with this reserve add()
            // does not have to grow the array while allocations are being counted.
            hostNotifications.ensureStorageAllocated (4096); // this stand-in host records without allocating
            processor.addListener (this);
        }
        // Runs before the members are destroyed, so the processor's own teardown cannot call back
        // into this fixture.
        ~PresetFixture() override { processor.removeListener (this); }

        // Runs on the thread that made the change and takes no lock, so a test must join its
        // worker before touching the list.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { hostNotifications.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.parameterInfoChanged)
                ++parameterInfoChanges;
        }
        std::atomic<int> parameterInfoChanges { 0 };

        void add (juce::ValueTree control) { tab.appendChild (control, nullptr); }
        ZTAudioParameterFloat& parameter (int index) { return processor.getHostParameters().getParameter (index); }
        juce::String name (int index) { return parameter (index).getName (100); }
        juce::String paramId (int index) { return parameter (index).getParameterID(); }
    };
}

TEST (ZTHostParameterList, ThirtyFourParametersWithTheirIdsRangesAndNames)
{
    const ZTScopedTemporaryHome home;
    ZTAudioProcessor processor;
    auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 34);

    auto* volume = dynamic_cast<ZTAudioParameterFloat*> (parameters[0]);
    auto* tuning = dynamic_cast<ZTAudioParameterFloat*> (parameters[1]);
    ASSERT_NE (volume, nullptr);
    ASSERT_NE (tuning, nullptr);
    EXPECT_EQ (volume->getParameterID(), "mainVolume");
    EXPECT_EQ (volume->getName (100), "Main Volume");
    EXPECT_EQ (volume->getLabel(), "dB");
    EXPECT_FLOAT_EQ (volume->get(), 1.0f);
    EXPECT_FLOAT_EQ (volume->getNormalisableRange().end, 4.0f);
    EXPECT_EQ (tuning->getParameterID(), "mainTuning");
    EXPECT_EQ (tuning->getLabel(), "semitones");
    EXPECT_FLOAT_EQ (tuning->getNormalisableRange().start, -36.0f);

    for (int slot = 0; slot < 32; ++slot)
    {
        auto* generic = dynamic_cast<ZTAudioParameterFloat*> (parameters[2 + slot]);
        ASSERT_NE (generic, nullptr);
        // The ID is the slot number padded to three digits, slot 0 giving "param000" and slot 31
        // "param031". It belongs to the slot, not to the control bound to it, so relabelling
        // leaves it alone.
        EXPECT_EQ (generic->getParameterID(), "param" + juce::String (slot).paddedLeft ('0', 3));
        EXPECT_TRUE (generic->getName (100).isEmpty());
        EXPECT_TRUE (generic->isAutomatable());
    }
    EXPECT_EQ (dynamic_cast<ZTAudioParameterFloat*> (parameters[33])->getParameterID(), "param031");
}

TEST (ZTHostParameterText, MainVolumeShowsAndReadsDecibels)
{
    const ZTScopedTemporaryHome home;
    // Decibels are 20 * log10 (gain): 0.5 gives -6.0206 and 4 gives 12.0412. The text stops at
    // -100, so zero, negative gains and 1.0e-7, which would be -140 dB, all read the same.
    const struct { float gain; const char* text; } toText[] = {
        { 1.0f, "0" }, { 0.5f, "-6.0206" }, { 4.0f, "12.0412" }, { 0.0f, "-100" }, { -1.0f, "-100" }, { 1.0e-7f, "-100" },
    };
    for (auto& c : toText)
        EXPECT_EQ (gainToDecibelText (c.gain, 100), c.text) << c.gain;
    // The second argument limits the length by cutting, not rounding: "-6.0206" becomes "-6.".
    EXPECT_EQ (gainToDecibelText (0.5f, 3), "-6.");

    // Leading spaces and a trailing unit are accepted. -100 and anything below it mean silence,
    // while text without a number falls back to 0 dB, a gain of 1.
    const struct { const char* text; float gain; } toGain[] = {
        { "-6", 0.501187f }, { "  -6 dB", 0.501187f }, { "0", 1.0f }, { "12.0412", 4.0f },
        { "-100", 0.0f }, { "-120", 0.0f }, { "loud", 1.0f },
    };
    for (auto& c : toGain)
        EXPECT_NEAR (decibelTextToGain (c.text), c.gain, 1.0e-5f) << c.text;

    ZTAudioProcessor processor;
    juce::AudioProcessorParameter& volume = processor.getHostParameters().getParameter (0);
    // The host passes a normalised value: 0.125 of the range up to 4 is a gain of 0.5, hence
    // -6.0206 dB.
    EXPECT_EQ (volume.getText (0.125f, 100), "-6.0206");
}

TEST_F (PresetFixture, RelabellingNamesSlotsFromTheFirstTabsControls)
{
    // Where a knob has both attributes, the label is used as the name: "Cutoff", not "cutoff".
    add (knob (id::labeledKnob, { { id::label, "Cutoff" }, { id::parameterName, "cutoff" } }));
    add (knob (id::xyPad, {}));
    add (knob (id::control, { { id::parameterName, "Res" } }));
    juce::ValueTree secondTab (id::tab);
    // Neither this knob nor the "label" element below may take a slot: one is in the second tab,
    // the other is not a bindable type.
    secondTab.appendChild (knob (id::labeledKnob, { { id::label, "Hidden" } }), nullptr);
    processor.getPresetTree().getChildWithName (id::ui).appendChild (secondTab, nullptr);
    tab.appendChild (knob ("label", { { id::label, "Not a control" } }), nullptr);
    processor.updateHostParameters();

    // The pad takes two consecutive indices, 3 and 4, which share one number in their fallback
    // name, so "Res" lands on index 5.
    const juce::StringArray expected { "Main Volume", "Main Tuning", "Cutoff", "Parameter 2 X", "Parameter 2 Y", "Res" };
    for (int index = 0; index < 34; ++index)
        EXPECT_EQ (name (index), index < expected.size() ? expected[index] : juce::String()) << index;
    // Volume and tuning count as bindings too: 2 fixed, 1 knob, 2 pad axes and 1 control make 6.
    EXPECT_EQ (processor.getHostParameters().getNumBindings(), 6);
}

TEST_F (PresetFixture, UnnamedKnobTakesItsSlotNumber)
{
    add (knob (id::labeledKnobHyphenated, {}));
    add (knob (id::xyPad, { { id::parameterName, "Pad" } }));
    processor.updateHostParameters();
    // An unnamed knob shows its host index plus one, so index 2 reads "Parameter 3". An unnamed
    // pad numbers differently, as the test above shows.
    EXPECT_EQ (name (2), "Parameter 3");
    EXPECT_EQ (name (3), "Pad X");
    EXPECT_EQ (name (4), "Pad Y");
}

TEST_F (PresetFixture, PadThatNoLongerFitsIsSkippedForTheNextKnob)
{
    // 31 knobs fill indices 2 to 32 and leave only 33. The pad needs two and is passed over whole
    // rather than bound by one axis; "Last" then takes 33 and "Beyond" gets nothing.
    for (int i = 0; i < 31; ++i)
        add (knob (id::labeledKnob, { { id::label, "Knob " + juce::String (i) } }));
    add (knob (id::xyPad, { { id::label, "Pad" } }));
    add (knob (id::labeledKnob, { { id::label, "Last" } }));
    add (knob (id::labeledKnob, { { id::label, "Beyond" } }));
    processor.updateHostParameters();

    EXPECT_EQ (name (32), "Knob 30");
    EXPECT_EQ (paramId (33), "param031");
    EXPECT_EQ (name (33), "Last");
    // Checks the binding as well as the name, since a slot could show the right label and still
    // write to another control.
    EXPECT_EQ (processor.getHostParameters().getBinding (33).tree[id::label].toString(), "Last");
}

TEST_F (PresetFixture, RangesFollowTheControlsValueType)
{
    // An interval of 0 means continuous. The musical_time and multi_state types bring their own
    // range, so the maxValue of 5 is ignored in favour of 1000. Integer keeps the control's limits
    // and adds a step of 1, whether it is given as valueType or type. Limits stored as text are
    // converted, and missing ones default to 0 and 1.
    const struct { std::initializer_list<juce::NamedValueSet::NamedValue> attributes; float start, end, interval; } cases[] = {
        { { { id::valueType, "musical_time" } }, 0.0f, 24.0f, 1.0f },
        { { { id::valueType, "integer" }, { id::minValue, 1 }, { id::maxValue, 8 } }, 1.0f, 8.0f, 1.0f },
        { { { id::type, "integer" } }, 0.0f, 1.0f, 1.0f },
        { { { id::valueType, "multi_state" }, { id::maxValue, 5 } }, 0.0f, 1000.0f, 1.0f },
        { { { id::minValue, -12 }, { id::maxValue, "12.5" } }, -12.0f, 12.5f, 0.0f },
        { {}, 0.0f, 1.0f, 0.0f },
    };
    for (auto& c : cases)
        add (knob (id::labeledKnob, c.attributes));
    processor.updateHostParameters();

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        // The knobs were added in table order, so case i sits at index 2 + i.
        const auto& range = parameter (2 + (int) i).getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, cases[i].start) << i;
        EXPECT_FLOAT_EQ (range.end, cases[i].end) << i;
        EXPECT_FLOAT_EQ (range.interval, cases[i].interval) << i;
    }
    EXPECT_FLOAT_EQ (parameter (1).getNormalisableRange().interval, 0.0f);
}

TEST_F (PresetFixture, PresetWithoutControlsLeavesEverySlotEmptyAtZero)
{
    // The fixture has already added a first tab, so this covers a tab with no controls rather than
    // a preset without a tab.
    processor.updateHostParameters();
    for (int index = 2; index < 34; ++index)
    {
        EXPECT_TRUE (name (index).isEmpty());
        EXPECT_EQ (parameter (index).get(), 0.0f);
    }
    EXPECT_EQ (processor.getHostParameters().getBinding (2).tree.isValid(), false);
}

TEST_F (PresetFixture, HostMoveWritesTheKnobValueAsOneUndoStepWithoutEcho)
{
    add (knob (id::labeledKnob, { { id::label, "Drive" }, { id::maxValue, 10 }, { id::value, 0.5 } }));
    processor.updateHostParameters();
    auto control = tab.getChild (0);
    // Both records are emptied after the relabelling, so what is found below stems from the host
    // move alone.
    processor.getUndoManager().clearUndoHistory();
    hostNotifications.clear();

    // Normalised 0.5 on a range of 0 to 10 is stored in the control as the plain value 5.
    parameter (2).setValueNotifyingHost (0.5f);

    EXPECT_DOUBLE_EQ ((double) control[id::value], 5.0);
    // This builds an array holding the single element 2, not an array of size 2. One entry shows
    // that writing the tree did not notify the host a second time.
    EXPECT_EQ (hostNotifications, juce::Array<int> (2));
    ASSERT_TRUE (processor.getUndoManager().canUndo());
    processor.getUndoManager().undo();
    EXPECT_DOUBLE_EQ ((double) control[id::value], 0.5);
    // The undo changes only the tree; the parameter has to follow it back to the plain value 0.5.
    EXPECT_FLOAT_EQ (parameter (2).get(), 0.5f);
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (PresetFixture, RelabelledSlotsShowTheirControlsValues)
{
    add (knob (id::labeledKnob, { { id::maxValue, 10 }, { id::value, 2 } }));
    add (knob (id::xyPad, { { id::xValue, 0.25 }, { id::yValue, "0.75" } }));
    add (knob (id::control, {}));
    processor.updateHostParameters();
    processor.getUndoManager().clearUndoHistory();

    // get() returns plain values: 2 on a range of 0 to 10 stays 2, not 0.2.
    EXPECT_FLOAT_EQ (parameter (2).get(), 2.0f);
    EXPECT_FLOAT_EQ (parameter (3).get(), 0.25f);
    EXPECT_FLOAT_EQ (parameter (4).get(), 0.75f);
    EXPECT_FLOAT_EQ (parameter (5).get(), 0.0f);
    // A control without a value reads as 0, but relabelling must not write that default into the
    // preset or leave an undo step.
    EXPECT_FALSE (tab.getChild (2).hasProperty (id::value));
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST_F (PresetFixture, MissingVolumeIsUnityGainAndCanBeMovedAway)
{
    processor.updateHostParameters();
    EXPECT_FLOAT_EQ (parameter (0).get(), 1.0f);
    // The default gain of 1 is only assumed for the parameter; it must not appear in the tree
    // until something moves the volume.
    EXPECT_FALSE (groups.hasProperty (id::volume));

    parameter (0).setValueNotifyingHost (0.0f);
    ASSERT_TRUE (groups.hasProperty (id::volume));
    EXPECT_DOUBLE_EQ ((double) groups[id::volume], 0.0);

    groups.removeProperty (id::volume, nullptr);
    // Removing the property counts as a change too and brings the parameter back to unity gain.
    EXPECT_FLOAT_EQ (parameter (0).get(), 1.0f);
}

TEST_F (PresetFixture, ValuesThatConvertToTheParametersValueAreNotRewritten)
{
    // These texts would lose their form if written back as numbers: "-6dB" would turn into a gain
    // of about 0.501.
    groups.setProperty (id::volume, "-6dB", nullptr);
    groups.setProperty (id::globalTuning, "0.123456", nullptr);
    add (knob (id::labeledKnob, { { id::valueType, "integer" }, { id::maxValue, 10 }, { id::value, "3.2" } }));
    processor.updateHostParameters();
    processor.getHostParameters().getParameter (2).setPlainValueNotifyingHost (3.2);
    // Clears whatever the set-up recorded, so canUndo() below reports only on the loop.
    processor.getUndoManager().clearUndoHistory();

    // Applies each parameter directly, as after a host move. Because the stored text already
    // converts to the parameter's value, the property must be left as it is and no undo step
    // added.
    for (int index = 0; index < 3; ++index)
        processor.getHostParameters().applyHostParameterChange (index);

    EXPECT_EQ (groups[id::volume].toString(), "-6dB");
    EXPECT_EQ (groups[id::globalTuning].toString(), "0.123456");
    EXPECT_EQ (tab.getChild (0)[id::value].toString(), "3.2");
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_NEAR (parameter (0).get(), 0.501187f, 1.0e-5f);
}

TEST_F (PresetFixture, ControlChangesReachTheBoundParameters)
{
    add (knob (id::labeledKnob, { { id::maxValue, 10 } }));
    add (knob (id::xyPad, {}));
    processor.updateHostParameters();
    auto knobTree = tab.getChild (0), pad = tab.getChild (1);

    knobTree.setProperty (id::value, 7.5, nullptr);
    // Only the Y axis is set, and the pad's axes sit at indices 3 and 4, so the change must arrive
    // at 4.
    pad.setProperty (id::yValue, 0.25, nullptr);
    groups.setProperty (id::volume, "-12dB", nullptr);
    groups.setProperty (id::globalTuning, -7.5, nullptr);
    EXPECT_FLOAT_EQ (parameter (2).get(), 7.5f);
    EXPECT_FLOAT_EQ (parameter (4).get(), 0.25f);
    // -12 dB is 10^(-12/20), about 0.251189 as a gain.
    EXPECT_NEAR (parameter (0).get(), 0.251189f, 1.0e-5f);
    EXPECT_FLOAT_EQ (parameter (1).get(), -7.5f);

    // A bound control's range follows its attributes without another updateHostParameters(). Once
    // the type is multi_state, a later maxValue no longer matters and the end stays at 1000.
    knobTree.setProperty (id::valueType, "multi_state", nullptr);
    EXPECT_FLOAT_EQ (parameter (2).getNormalisableRange().end, 1000.0f);
    knobTree.setProperty (id::maxValue, 20, nullptr);
    EXPECT_FLOAT_EQ (parameter (2).getNormalisableRange().end, 1000.0f);
}

TEST_F (PresetFixture, LastSlotsWriteIntoTheirControls)
{
    for (int i = 0; i < 32; ++i)
        add (knob (id::labeledKnob, { { id::maxValue, 100 } }));
    processor.updateHostParameters();

    // With every slot in use, index 32 belongs to child 30 and index 33 to child 31, an offset of
    // 2 for volume and tuning. 0.25 of 100 is stored as 25.
    parameter (32).setValueNotifyingHost (0.25f);
    parameter (33).setValueNotifyingHost (1.0f);
    EXPECT_DOUBLE_EQ ((double) tab.getChild (30)[id::value], 25.0);
    EXPECT_DOUBLE_EQ ((double) tab.getChild (31)[id::value], 100.0);
}

TEST_F (PresetFixture, ChangeFromAnotherThreadArrivesOnTheMessageThread)
{
    add (knob (id::labeledKnob, { { id::maxValue, 10 } }));
    add (knob (id::labeledKnob, { { id::maxValue, 10 } }));
    processor.updateHostParameters();
    auto first = tab.getChild (0), second = tab.getChild (1);

    std::thread audio ([this]
    {
        for (int step = 1; step <= 100; ++step)
            parameter (2).setValueNotifyingHost ((float) step / 100.0f);
        parameter (3).setValueNotifyingHost (0.3f);
    });
    audio.join();
    // The worker has finished, but no messages have been dispatched since, so the tree must still
    // be untouched: off-thread moves may not write to it directly.
    EXPECT_FALSE (first.hasProperty (id::value));

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // Of the hundred moves only the last has to arrive: normalised 1.0 on a range of 0 to 10. The
    // second knob's single move must not be lost among them.
    EXPECT_DOUBLE_EQ ((double) first[id::value], 10.0);
    EXPECT_DOUBLE_EQ ((double) second[id::value], 3.0);
}

TEST_F (PresetFixture, ChangesOffTheMessageThreadAllocateNothing)
{
    for (int i = 0; i < 4; ++i)
        add (knob (id::labeledKnob, { { id::maxValue, 10 } }));
    processor.updateHostParameters();

    // Starts at 1 so that the check fails if the worker never stores its count.
    std::size_t allocations = 1;
    std::thread audio ([&]
    {
        // Created inside the worker, so the cost of starting the thread is left out; the count is
        // also read there, before the counter goes away.
        const ZTAllocationCounter counter;
        for (int step = 0; step < 1000; ++step)
            parameter (2 + step % 4).setValueNotifyingHost ((float) (step % 100) / 100.0f);
        parameter (0).setValueNotifyingHost (0.3f);
        allocations = counter.getCount();
    });
    audio.join();
    EXPECT_EQ (allocations, 0u);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // Child 3 is index 5. Its last move is step 999, since 999 % 4 is 3, with the value 99 / 100,
    // which is 9.9 on a range of 0 to 10.
    EXPECT_NEAR ((double) tab.getChild (3)[id::value], 9.9, 1.0e-5);
}

// Under the thread sanitizer: a host reads names, ranges, values and texts on its own thread
// (a plug-in's message thread is not the host's) while presets relabel the parameters.
TEST_F (PresetFixture, AHostReadingOnItsOwnThreadWhilePresetsRelabelSeesWholeNamesAndRanges)
{
    struct Range
    {
        float start, end, interval;
        // Exact comparison is intended: a range mixed from two presets, such as start 1 with end
        // 1000, equals none of the legal ones.
        bool operator== (const Range& o) const { return start == o.start && end == o.end && interval == o.interval; }
    };
    // What the two presets give a generic slot, and what an unbound slot has.
    const std::vector<Range> legalRanges { { 1.0f, 8.0f, 1.0f }, { 0.0f, 1000.0f, 1.0f }, { 0.0f, 1.0f, 0.0f },
                                           { 0.0f, 1.0f, 0.01f }, { -5.0f, 5.0f, 0.0f }, { 0.0f, 24.0f, 1.0f } };
    const juce::StringArray legalNames { "", "Cutoff", "Res", "Pad X", "Pad Y", "Time", "Parameter 5" };

    // The two presets give the same indices different kinds of control: index 2 swaps a range of 1
    // to 8 for 0 to 1000, and index 3 swaps -5 to 5 for 0 to 24. A mixture of the two would
    // therefore show. Only the test's own thread edits the tree; the host thread reads through the
    // parameters.
    const auto presetA = [this] {
        tab.removeAllChildren (nullptr);
        add (knob (id::labeledKnob, { { id::label, "Cutoff" }, { id::valueType, "integer" }, { id::minValue, 1 }, { id::maxValue, 8 } }));
        add (knob (id::xyPad, { { id::label, "Pad" }, { id::minValue, -5 }, { id::maxValue, 5 } }));
    };
    const auto presetB = [this] {
        tab.removeAllChildren (nullptr);
        add (knob (id::control, { { id::parameterName, "Res" }, { id::valueType, "multi_state" } }));
        add (knob (id::labeledKnob, { { id::label, "Time" }, { id::valueType, "musical_time" } }));
        add (knob (id::labeledKnob, {}));
    };

    std::atomic<bool> reading { true };
    std::atomic<int> tornNames { 0 }, tornRanges { 0 }, badValues { 0 }, reads { 0 };
    std::thread host ([&] {
        while (reading)
        {
            // Through the interfaces a host's wrapper uses.
            for (auto* parameter : processor.getParameters())
            {
                const auto name = parameter->getName (128);
                if (! legalNames.contains (name) && ! name.startsWith ("Main "))
                    ++tornNames;

                // The three fields are read one after another through this reference, so a
                // relabelling must not alter the range it refers to in between.
                const auto& range = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getNormalisableRange();
                const Range seen { range.start, range.end, range.interval };
                // Volume and tuning keep their own ranges, which are not in the list, so only the
                // generic slots are compared.
                if (parameter->getParameterIndex() >= 2 && std::find (legalRanges.begin(), legalRanges.end(), seen) == legalRanges.end())
                    ++tornRanges;

                const auto value = parameter->getValue();
                // A relabelling may fall between getText() and getValueForText(), so the result
                // need not equal the starting value, only stay within 0 to 1. The negated
                // conditions also count a NaN as bad.
                const auto fromText = parameter->getValueForText (parameter->getText (value, 128));
                const auto defaultValue = parameter->getDefaultValue();
                if (! (value >= 0.0f && value <= 1.0f) || ! (fromText >= 0.0f && fromText <= 1.0f)
                    || ! (defaultValue >= 0.0f && defaultValue <= 1.0f))
                    ++badValues;
                // The results are not checked; the calls are made so that the thread sanitizer
                // sees these reads too.
                juce::ignoreUnused (parameter->getNumSteps(), parameter->getCurrentValueAsText());
            }
            ++reads;
        }
    });

    const int relabels = 200;
    for (int i = 0; i < relabels; ++i)
    {
        // Even rounds apply presetA and odd ones presetB, so round 199 leaves presetB in place for
        // the final checks.
        if (i % 2 == 0)
            presetA();
        else
            presetB();
        processor.updateHostParameters();
    }
    // The host has read through the relabelling at least a few times before it stops.
    while (reads.load() < 3)
        std::this_thread::yield();
    reading = false;
    host.join();

    EXPECT_EQ (tornNames.load(), 0);
    EXPECT_EQ (tornRanges.load(), 0);
    EXPECT_EQ (badValues.load(), 0);
    // What the host is told stays as it was: one parameter-info change per relabelling.
    EXPECT_EQ (parameterInfoChanges.load(), relabels);

    // The last preset's labels and ranges are what the host sees now.
    EXPECT_EQ (name (2), "Res");
    EXPECT_EQ (name (3), "Time");
    EXPECT_EQ (name (4), "Parameter 5");
    EXPECT_FLOAT_EQ (parameter (2).getNormalisableRange().end, 1000.0f);
    EXPECT_FLOAT_EQ (parameter (3).getNormalisableRange().end, 24.0f);
    // The second preset has three controls at indices 2 to 4, so index 5 is unbound again and back
    // to an end of 1.
    EXPECT_FLOAT_EQ (parameter (5).getNormalisableRange().end, 1.0f);
}

TEST (ZTHostParameterLifetime, ChangePendingAtDestructionIsDropped)
{
    const ZTScopedTemporaryHome home;
    auto processor = std::make_unique<ZTAudioProcessor>();
    // These tree handles share ownership of their data, so the control can still be examined after
    // the processor is gone.
    auto preset = processor->getPresetTree();
    juce::ValueTree tab (id::tab), control (id::labeledKnob);
    tab.appendChild (control, nullptr);
    preset.getOrCreateChildWithName (id::ui, nullptr).appendChild (tab, nullptr);
    processor->updateHostParameters();

    // Made on another thread and joined without dispatching messages, so the change is still
    // waiting when the processor is destroyed.
    std::thread ([&] { processor->getHostParameters().getParameter (2).setValueNotifyingHost (1.0f); }).join();
    processor.reset();
    // Gives a leftover message the chance to run. It must neither reach the destroyed processor
    // nor write the value into the surviving control.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_FALSE (control.hasProperty (id::value));
}
