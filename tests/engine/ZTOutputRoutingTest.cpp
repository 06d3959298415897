/*
 * Sends buses filled with a constant 1 through the output routing and reads the resulting gains
 * straight off the output channels. RoutingFixture owns the bus buffers and settings; addBus()
 * describes a bus, and render() captures the settings, then routes and mixes one block. The
 * capture has to come first, since both later steps work from it. With an input of 1, an output
 * sample equals the sum of the gains that lead to it.
 */
#include "engine/ZTOutputRouting.h"
#include "foundation/ZTIdentifiers.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
namespace ids = ZTIdentifiers;

constexpr int blockSize = 64;

/** The engine's 17 bus buffers, every preset bus holding a constant 1 on both channels, and
    the preset's bus settings built from `bus` elements. */
struct RoutingFixture
{
    // Declared before the settings, which are constructed with it, so it is destroyed after them.
    ZTTestFolders folders;
    std::array<juce::AudioBuffer<float>, ZTOutputRouting::numBuses> storage;
    // Holds pointers into storage, so a copied fixture would still point at the buffers of the
    // first.
    ZTOutputRouting::BusBuffers buses {};
    ZTOutputRouting::BusSettings settings;
    ZTOutputRouting routing;

    RoutingFixture()
    {
        for (int b = 0; b < ZTOutputRouting::numBuses; ++b)
        {
            storage[(size_t) b].setSize (2, blockSize);
            storage[(size_t) b].clear();
            // Bus 0 stays silent, so whatever arrives at an output comes from a preset bus.
            if (b > 0)
                for (int channel = 0; channel < 2; ++channel)
                    juce::FloatVectorOperations::fill (storage[(size_t) b].getWritePointer (channel), 1.0f, blockSize);
            buses[(size_t) b] = &storage[(size_t) b];
        }
    }

    // Takes at most three outputs, as there are three target and volume properties; the first pair
    // fills output1, the second output2. The returned reference stays valid when more buses are
    // added, because the setting lives on the heap behind a shared pointer.
    ZTAudioBusSetting& addBus (float busVolume, std::initializer_list<std::pair<const char*, float>> outputs)
    {
        juce::ValueTree bus (ids::bus);
        bus.setProperty (ids::busVolume, busVolume, nullptr);

        const juce::Identifier* targets[] = { &ids::output1Target, &ids::output2Target, &ids::output3Target };
        const juce::Identifier* volumes[] = { &ids::output1Volume, &ids::output2Volume, &ids::output3Volume };
        int k = 0;
        for (auto& [target, volume] : outputs)
        {
            bus.setProperty (*targets[k], target, nullptr);
            bus.setProperty (*volumes[k], volume, nullptr);
            ++k;
        }

        settings.push_back (std::make_shared<ZTAudioBusSetting> (folders, nullptr, bus));
        return *settings.back();
    }

    juce::AudioBuffer<float> render (int numOutputChannels)
    {
        juce::AudioBuffer<float> output (numOutputChannels, blockSize);
        // A new buffer's content is undefined, and the tests expect exact silence on channels that
        // nothing is routed to.
        output.clear();
        routing.capture (&settings);
        routing.routeBusesToMain (buses, blockSize);
        routing.mixBusesToOutputs (output, buses, blockSize);
        return output;
    }
};

float levelOf (const juce::AudioBuffer<float>& buffer, int channel)
{
    // One sample from the middle stands for the block, since the input is constant.
    return buffer.getSample (channel, blockSize / 2);
}
} // namespace

TEST (ZTOutputRoutingTest, BusGainIsBusVolumeTimesOutputVolumeOnMainAndAuxOutputs)
{
    RoutingFixture fixture;
    fixture.addBus (0.5f, { { "MAIN_OUTPUT", 0.5f }, { "AUX_STEREO_OUTPUT_3", 1.0f } });

    // Eight channels are the main pair and three aux pairs. Aux output n sits on channels 2n and
    // 2n + 1, so aux 3 is on 6 and 7. Main gets 0.5 * 0.5 = 0.25 and aux 3 gets 0.5 * 1 = 0.5.
    const auto output = fixture.render (8);

    for (int channel : { 0, 1 })
        EXPECT_FLOAT_EQ (levelOf (output, channel), 0.25f) << "main channel " << channel;
    for (int channel : { 2, 3, 4, 5 })
        EXPECT_FLOAT_EQ (levelOf (output, channel), 0.0f) << "aux channel " << channel;
    for (int channel : { 6, 7 })
        EXPECT_FLOAT_EQ (levelOf (output, channel), 0.5f) << "aux 3 channel " << channel;
}

TEST (ZTOutputRoutingTest, AuxOutputMissingFromTheHostIsDroppedAndMainStillPlays)
{
    RoutingFixture fixture;
    fixture.addBus (0.5f, { { "MAIN_OUTPUT", 0.5f }, { "AUX_STEREO_OUTPUT_3", 1.0f } });

    // Four channels end after aux 1, so channels 6 and 7 for aux 3 do not exist.
    const auto output = fixture.render (4);

    EXPECT_FLOAT_EQ (levelOf (output, 0), 0.25f);
    EXPECT_FLOAT_EQ (levelOf (output, 2), 0.0f);
    EXPECT_FLOAT_EQ (levelOf (output, 3), 0.0f);
}

TEST (ZTOutputRoutingTest, SilentOrUnroutedBusesAreNeverMixed)
{
    struct Case
    {
        const char* name;
        float busVolume;
        const char* target;
        float outputVolume;
    };
    const Case cases[] = {
        { "bus volume 0", 0.0f, "MAIN_OUTPUT", 1.0f },
        { "output volume 0", 1.0f, "MAIN_OUTPUT", 0.0f },
        { "negative output volume", 1.0f, "AUX_STEREO_OUTPUT_1", -1.0f },
        { "no output", 1.0f, "NO_OUTPUT", 1.0f },
        { "bus names are not outputs of a bus", 1.0f, "BUS_2", 1.0f },
    };

    for (const auto& c : cases)
    {
        RoutingFixture fixture;
        fixture.addBus (c.busVolume, { { c.target, c.outputVolume } });

        // 34 channels hold the main pair and all 16 aux pairs, so a signal sent to the wrong
        // output would show up too.
        const auto output = fixture.render (34);

        for (int channel = 0; channel < output.getNumChannels(); ++channel)
            EXPECT_EQ (output.getMagnitude (channel, 0, blockSize), 0.0f) << c.name << ", channel " << channel;
    }
}

TEST (ZTOutputRoutingTest, EveryOutputOfABusReceivesTheWholeBusAndTargetsAreCaseBlind)
{
    RoutingFixture fixture;
    fixture.addBus (1.0f, { { "main_output", 0.5f }, { "MAIN_OUTPUT", 0.25f }, { "aux_stereo_output_16", 1.0f } });

    const auto output = fixture.render (34);

    // Two outputs with the same target add up: 0.5 + 0.25 = 0.75. Aux 16 lands on the last pair,
    // 32 and 33.
    EXPECT_FLOAT_EQ (levelOf (output, 0), 0.75f);
    EXPECT_FLOAT_EQ (levelOf (output, 32), 1.0f);
    EXPECT_FLOAT_EQ (levelOf (output, 33), 1.0f);
}

TEST (ZTOutputRoutingTest, OneCaptureServesBothStepsOfABlock)
{
    RoutingFixture fixture;
    auto& bus = fixture.addBus (1.0f, { { "MAIN_OUTPUT", 1.0f } });

    // The steps of render() are written out here so that the edit can fall between the capture and
    // the mixing. The level must stay 1; reading the live setting would give 0.
    fixture.routing.capture (&fixture.settings);
    bus.readProperty (ids::busVolume, 0.0f); // an edit arriving in the middle of the block

    juce::AudioBuffer<float> output (2, blockSize);
    output.clear();
    fixture.routing.routeBusesToMain (fixture.buses, blockSize);
    fixture.routing.mixBusesToOutputs (output, fixture.buses, blockSize);

    EXPECT_FLOAT_EQ (levelOf (output, 0), 1.0f);
}
