// The plug-in deliverables as a host sees them: loaded from their built files through the
// framework's hosting code, each must describe itself as the instrument, offer its seventeen
// stereo outputs (as buses, only the main one enabled, where the format knows buses) and the
// host parameters by their names.
#include "deliverables/ZentaroDeliverables.h"
#include "support/ZTScopedTemporaryHome.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

namespace
{
    class ZentaroPluginHosting : public ::testing::TestWithParam<ZentaroDeliverable>
    {
    protected:
        // As a fixture member it is in place before the test body runs and outlives the instance
        // created there.
        const ZTScopedTemporaryHome home;
    };
}

TEST_P (ZentaroPluginHosting, DescribesItselfAndOffersItsBusesAndParameters)
{
    const auto& deliverable = GetParam();
    auto format = deliverable.makeFormat();
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, deliverable.path.getFullPathName());
    // Stops the test unless exactly one type is found, since the first entry is dereferenced next.
    ASSERT_EQ (found.size(), 1) << deliverable.path.getFullPathName();

    const auto& description = *found[0];
    EXPECT_EQ (description.name, deliverable.listedName);
    EXPECT_EQ (description.manufacturerName, "Quenfold");
    EXPECT_TRUE (description.version.startsWith ("1.22.0")) << description.version;
    EXPECT_TRUE (description.isInstrument);
    if (deliverable.hasBuses)
    {
        EXPECT_EQ (description.category, "Instrument|Synth");
    }
    EXPECT_EQ (description.numInputChannels, 0);

    juce::String error;
    auto instance = format->createInstanceFromDescription (description, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    if (deliverable.hasBuses)
    {
        // Asserted first because the lookups below dereference buses by index. The main output
        // takes index 0, so index 16 is the sixteenth auxiliary.
        ASSERT_EQ (instance->getBusCount (false), 17);
        for (int bus = 0; bus < 17; ++bus)
            EXPECT_EQ (instance->getBus (false, bus)->isEnabled(), bus == 0) << bus;
        EXPECT_EQ (instance->getBus (false, 0)->getName(), "Main Output");
        EXPECT_EQ (instance->getBus (false, 16)->getName(), "Aux Output 16");
    }
    else
    {
        // Without buses the stereo outputs appear as one flat set of channels: 17 * 2 = 34.
        EXPECT_EQ (instance->getTotalNumOutputChannels(), 34);
    }

    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), 34);
    EXPECT_EQ (parameters[0]->getName (100), "Main Volume");
    EXPECT_EQ (parameters[1]->getName (100), "Main Tuning");
    // The text is in decibels, 20 * log10 (0.5) = -6.0206, not the normalised 0.125.
    parameters[0]->setValue (0.125f); // a gain of 0.5
    EXPECT_EQ (parameters[0]->getCurrentValueAsText(), "-6.0206");
    // The test puts no library in the temporary home, so this slot exists without a name.
    EXPECT_EQ (parameters[2]->getName (100), "");

    instance->prepareToPlay (44100.0, 512);
    // A new buffer's samples are uninitialised, so the exact silence expected below needs
    // processBlock to overwrite or clear every channel, even with a note struck.
    juce::AudioBuffer<float> buffer (instance->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    instance->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    instance->releaseResources();
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P (Formats, ZentaroPluginHosting, ::testing::ValuesIn (zentaroDeliverables()),
                          [] (const auto& info) { return std::string (info.param.name); });
