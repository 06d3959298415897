/*
 * Checks that tag and bus settings turn the attributes of a JUCE value tree into typed values, at
 * construction and again when the element changes. Each test builds an element, wraps a setting
 * around it and reads the getters; later edits reach the setting by listening, with no reload
 * call. The tests pass nullptr as undo manager for their own edits, so the shared undo manager
 * records only what a setting changes itself. Effects must be in the bus before its setting is
 * built, while attributes may change at any time.
 */
#include "model/ZTAudioBusSetting.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTSampleTag.h"
#include "modulation/ZTOutputTargets.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace ids = ZTIdentifiers;

TEST (ZTSampleTag, ReadsItsElementWithDefaults)
{
    juce::ValueTree bare (ids::tag);
    ZTSampleTag defaults (bare);
    EXPECT_EQ (defaults.getName(), juce::String());
    EXPECT_TRUE (defaults.isEnabled());
    EXPECT_FLOAT_EQ (defaults.getVolume(), 1.0f);
    EXPECT_EQ (defaults.getPolyphony(), -1);

    juce::ValueTree element (ids::tag);
    // Text attributes are converted on reading: "false" becomes a bool, and "0.25dB" gives 0.25
    // because only the leading number counts and the suffix is ignored.
    element.setProperty (ids::name, "pads", nullptr).setProperty (ids::enabled, "false", nullptr)
           .setProperty (ids::volume, "0.25dB", nullptr).setProperty (ids::polyphony, 4, nullptr);
    ZTSampleTag tag (element);
    EXPECT_EQ (tag.getName(), "pads");
    EXPECT_FALSE (tag.isEnabled());
    EXPECT_FLOAT_EQ (tag.getVolume(), 0.25f) << "a plain number: no decibel text here";
    EXPECT_EQ (tag.getPolyphony(), 4);
}

TEST (ZTSampleTag, FollowsItsOwnElementOnly)
{
    juce::ValueTree element (ids::tag);
    // A JUCE listener on a tree also hears changes in its descendants, so the tag has to compare
    // the changed tree with its own element. Without that check, the child's volume of 0.1 set
    // below would replace 0.5.
    juce::ValueTree child (ids::binding);
    element.appendChild (child, nullptr);
    ZTSampleTag tag (element);

    element.setProperty (ids::volume, 0.5, nullptr);
    element.setProperty (ids::polyphony, 2, nullptr);
    EXPECT_FLOAT_EQ (tag.getVolume(), 0.5f);
    EXPECT_EQ (tag.getPolyphony(), 2);

    element.removeProperty (ids::polyphony, nullptr);
    EXPECT_EQ (tag.getPolyphony(), -1) << "a removed attribute takes its default";

    child.setProperty (ids::volume, 0.1, nullptr);
    EXPECT_FLOAT_EQ (tag.getVolume(), 0.5f) << "a child's attribute is not the tag's";
}

class ZTAudioBusSettingTest : public ::testing::Test
{
protected:
    ZTTestFolders folders;
    // Passed by pointer to each setting, which is a local of the test and so is destroyed before
    // this member.
    juce::UndoManager undo;
};

TEST_F (ZTAudioBusSettingTest, ABusWithoutEffectsGainsOneThroughTheUndoManager)
{
    juce::ValueTree bus (ids::bus);
    ZTAudioBusSetting setting (folders, &undo, bus);

    ASSERT_TRUE (bus.getChildWithName (ids::effects).isValid());
    EXPECT_EQ (setting.getEffectsTree(), bus.getChildWithName (ids::effects));
    EXPECT_TRUE (setting.getEffects().empty());

    // No new transaction is begun in this test, so a single undo takes back what the constructor
    // added.
    undo.undo();
    EXPECT_FALSE (bus.getChildWithName (ids::effects).isValid());
}

TEST_F (ZTAudioBusSettingTest, DefaultsAndRouting)
{
    juce::ValueTree bus (ids::bus);
    ZTAudioBusSetting silent (folders, &undo, bus);
    EXPECT_FLOAT_EQ (silent.getBusVolume(), 1.0f);
    for (int k = 0; k < ZTAudioBusSetting::numOutputs; ++k)
    {
        EXPECT_EQ (silent.getOutputTarget (k), ZTOutputTargets::noOutput) << "a bus without targets is silent";
        EXPECT_FLOAT_EQ (silent.getOutputVolume (k), 1.0f);
    }

    juce::ValueTree routed (ids::bus);
    // Attribute names count outputs from 1 and the getters from 0, so output1Target is read with
    // getOutputTarget (0) and output8Volume with getOutputVolume (7). The main output has code 1
    // and auxiliary output n has code n + 1, so AUX_STEREO_OUTPUT_3 gives 4. Upper and lower case
    // are equal here.
    routed.setProperty (ids::output1Target, "main_output", nullptr)
          .setProperty (ids::output2Target, "AUX_STEREO_OUTPUT_3", nullptr)
          .setProperty (ids::output3Target, "BUS_2", nullptr)
          .setProperty (ids::output4Target, "NO_OUTPUT", nullptr)
          .setProperty (ids::output8Volume, 0.5, nullptr)
          .setProperty (ids::busVolume, 0.75, nullptr);
    ZTAudioBusSetting setting (folders, &undo, routed);
    EXPECT_EQ (setting.getOutputTarget (0), 1);
    EXPECT_EQ (setting.getOutputTarget (1), 4);
    EXPECT_EQ (setting.getOutputTarget (2), 0) << "a bus never feeds a bus";
    EXPECT_EQ (setting.getOutputTarget (3), 0);
    EXPECT_FLOAT_EQ (setting.getOutputVolume (7), 0.5f);
    EXPECT_FLOAT_EQ (setting.getBusVolume(), 0.75f);
}

TEST_F (ZTAudioBusSettingTest, EffectListIsBuiltOnceAndAttributesFollow)
{
    juce::ValueTree bus (ids::bus);
    juce::ValueTree effects (ids::effects);
    juce::ValueTree reverb (ids::effect);
    reverb.setProperty (ids::type, "reverb", nullptr);
    effects.appendChild (reverb, nullptr);
    effects.appendChild (juce::ValueTree (ids::binding), nullptr); // not an effect: skipped
    bus.appendChild (effects, nullptr);

    ZTAudioBusSetting setting (folders, &undo, bus);
    // An assertion rather than an expectation, because the next line indexes the list and must not
    // run on an empty one.
    ASSERT_EQ (setting.getEffects().size(), 1u);
    EXPECT_EQ (setting.getEffects()[0]->type, 11);

    juce::ValueTree added (ids::effect);
    added.setProperty (ids::type, "gain", nullptr);
    effects.appendChild (added, nullptr);
    EXPECT_EQ (setting.getEffects().size(), 1u) << "effects added later wait for the next load";

    bus.setProperty (ids::busVolume, 0.0, nullptr);
    // Routing words are judged again on each change by the same rules as at construction: a bus
    // name still gives 0, and mixed case still finds the main output.
    bus.setProperty (ids::output3Target, "BUS_1", nullptr);
    bus.setProperty (ids::output1Target, "Main_Output", nullptr);
    EXPECT_FLOAT_EQ (setting.getBusVolume(), 0.0f);
    EXPECT_EQ (setting.getOutputTarget (2), 0);
    EXPECT_EQ (setting.getOutputTarget (0), 1);
}

TEST_F (ZTAudioBusSettingTest, ACopySharesEffectsAndDoesNotListen)
{
    juce::ValueTree bus (ids::bus);
    bus.setProperty (ids::busVolume, 0.5, nullptr).setProperty (ids::output1Target, "MAIN_OUTPUT", nullptr);
    juce::ValueTree effect (ids::effect);
    effect.setProperty (ids::type, "lowpass", nullptr);
    // The effect goes in before the setting is constructed, since the effect list is built only
    // then.
    bus.getOrCreateChildWithName (ids::effects, nullptr).appendChild (effect, nullptr);

    ZTAudioBusSetting setting (folders, &undo, bus);
    ZTAudioBusSetting copy (setting);

    EXPECT_FALSE (copy.isListening());
    EXPECT_EQ (copy.getTree(), bus);
    ASSERT_EQ (copy.getEffects().size(), 1u);
    EXPECT_EQ (copy.getEffects()[0], setting.getEffects()[0]) << "the same setting object";
    EXPECT_EQ (copy.getOutputTarget (0), 1);

    // The copy holds the values it had when copied. As it does not listen, it stays at 0.5 while
    // the original follows the shared element to 0.25.
    bus.setProperty (ids::busVolume, 0.25, nullptr);
    EXPECT_FLOAT_EQ (setting.getBusVolume(), 0.25f);
    EXPECT_FLOAT_EQ (copy.getBusVolume(), 0.5f);
}
