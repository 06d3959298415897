/*
 * Checks the processor that createPluginFilter returns for a given wrapper format: its bus layout,
 * and the name and version texts it reports. Both tests go through createAs, which sets JUCE's
 * wrapper type around the call. Each test makes its temporary home before the processor, so the
 * home also outlives it.
 */
#include "processor/ZTAudioProcessor.h"
#include "foundation/ZTLog.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    std::unique_ptr<juce::AudioProcessor> createAs (juce::AudioProcessor::WrapperType type)
    {
        // The AudioProcessor constructor reads this type, so it must be set before the processor
        // is made. It goes back to undefined afterwards so that a later processor does not inherit
        // it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }
}

TEST (ZTAudioProcessorFactory, GivesSeventeenStereoOutputsWithOnlyTheMainOneEnabled)
{
    const ZTScopedTemporaryHome home;
    auto processor = createAs (juce::AudioProcessor::wrapperType_Standalone);
    ASSERT_EQ (processor->getBusCount (false), 17);
    EXPECT_EQ (processor->getBusCount (true), 0);

    for (int bus = 0; bus < 17; ++bus)
    {
        auto* output = processor->getBus (false, bus);
        EXPECT_EQ (output->getName(), bus == 0 ? juce::String ("Main Output") : "Aux Output " + juce::String (bus));
        EXPECT_EQ (output->isEnabled(), bus == 0) << bus;
        EXPECT_EQ (output->getDefaultLayout(), juce::AudioChannelSet::stereo()) << bus;
    }
    EXPECT_TRUE (processor->enableAllBuses());
    // Bus 16 is the last of the seventeen, so its state shows that enabling reached the end of the
    // list.
    EXPECT_TRUE (processor->getBus (false, 16)->isEnabled());
}

TEST (ZTAudioProcessorFactory, VersionTextNamesTheRunningFormatAndIsThePresetName)
{
    const ZTScopedTemporaryHome home;
    const struct { juce::AudioProcessor::WrapperType type; const char* text; } cases[] = {
        { juce::AudioProcessor::wrapperType_Standalone, "Zentaro 1.22.0 (Standalone)" },
        { juce::AudioProcessor::wrapperType_VST3, "Zentaro 1.22.0 (VST3)" },
        { juce::AudioProcessor::wrapperType_VST, "Zentaro 1.22.0 (VST)" },
    };
    for (auto& c : cases)
    {
        auto processor = createAs (c.type);
        auto* zentaro = dynamic_cast<ZTAudioProcessor*> (processor.get());
        ASSERT_NE (zentaro, nullptr);
        EXPECT_EQ (zentaro->getVersionString(), c.text);
        EXPECT_EQ (zentaro->getFileManager().getPresetName(), c.text);
        EXPECT_EQ (zentaro->getName(), "Zentaro");
    }
}
