// Effects on a group, on a bus and on the instrument's global chain, heard through processBlock
// as a host hears them: the stereo simulator's cancellation, and chains that meet a NaN or an
// infinite sample and sound again right after it.
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"
#include "support/ZTTestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
constexpr int blockSize = 512;
constexpr float sineAmplitude = 0.5f;

/** Where a case puts its effects in the preset. */
enum class Place
{
    group,
    bus,
    global
};

const char* nameOf (Place place)
{
    switch (place)
    {
        case Place::group: return "group";
        case Place::bus: return "bus";
        case Place::global: return "global";
    }
    return "";
}

class BusEffectsSoundTest : public ::testing::Test
{
protected:
    void prepare (double newRate)
    {
        rate = newRate;
        auto layout = processor.getBusesLayout();
        layout.outputBuses.getReference (1) = juce::AudioChannelSet::disabled();
        ASSERT_TRUE (processor.setBusesLayout (layout));
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    juce::File writeSine (const juce::String& name, double frequency, double fileRate = 0.0, int channels = 1)
    {
        ZTTestSine sine;
        sine.sampleRate = fileRate > 0.0 ? fileRate : rate;
        sine.numChannels = channels;
        sine.lengthInSamples = (int) sine.sampleRate * 5; // longer than any case plays
        sine.frequency = frequency;
        sine.amplitude = sineAmplitude;
        sine.bitsPerSample = 32;
        return writeSineFile (folder / name, sine);
    }

    /** A 32-bit float file of silence with one sample of the given value, a block in. */
    juce::File writeSpike (const juce::String& name, float value)
    {
        juce::AudioBuffer<float> samples (1, 4 * blockSize);
        samples.clear();
        samples.setSample (0, blockSize + 7, value);
        return writeFloatWavFile (folder / name, samples, rate);
    }

    /** A preset of the given groups' text; the effects go to the group (of every group), to a
        bus that every group plays into, or to the instrument's global chain. */
    void load (const juce::String& groupsText, Place place, const juce::String& modulators, const juce::String& effects)
    {
        const auto effectsElement = "<effects>" + effects + "</effects>";
        auto groups = groupsText;
        juce::String more = modulators;

        if (place == Place::group)
            groups = groups.replace ("</group>", effectsElement + "</group>");
        else if (place == Place::bus)
            more = "<buses><bus output1Target='MAIN_OUTPUT'>" + effectsElement + "</bus></buses>";
        else
            more = effectsElement;

        if (place == Place::bus)
            groups = groups.replace ("<group>", "<group output1Target='bus_1'>");

        const auto xml = "<Zentaro><groups>" + groups + "</groups>" + more
                         + "</Zentaro>";
        auto document = juce::parseXML (xml);
        ASSERT_NE (document, nullptr) << xml;
        ASSERT_TRUE (processor.getFileManager().loadStateFromXML (document, {}, {}, {}, "Effects",
                                                                        folder.get().getFullPathName(), 3));
        ASSERT_TRUE (ZTRunMessageLoopUntil ([this] { return ! processor.getFileManager().isLoadInProgress(); }));
    }

    static juce::String zone (const juce::File& file, int note)
    {
        return "<sample path='" + file.getFileName() + "' rootNote='" + juce::String (note) + "' loNote='"
               + juce::String (note) + "' hiNote='" + juce::String (note)
               + "' attack='0' release='0.01' sustain='1'/>";
    }

    /** Renders numBlocks blocks, each block's notes starting at its first sample. */
    juce::AudioBuffer<float> play (const std::vector<std::pair<int, int>>& blockAndNote, int numBlocks)
    {
        juce::AudioBuffer<float> recorded (processor.getTotalNumOutputChannels(), blockSize * numBlocks);
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            for (const auto& [at, note] : blockAndNote)
                if (at == b)
                    midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
            block.clear();
            processor.processBlock (block, midi);
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                recorded.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
        }
        return recorded;
    }

    void stopAll()
    {
        juce::AudioBuffer<float> block (processor.getTotalNumOutputChannels(), blockSize);
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            processor.processBlock (block, midi);
        }
    }

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder folder;
    ZTAudioProcessor processor;
    double rate = 48000.0;
};

using ZTTestSignals::rms;
} // namespace

TEST_F (BusEffectsSoundTest, StereoSimulatorAtFullWidthCancelsAToneDelayedByHalfItsPeriod)
{
    // A 100 Hz tone delayed by 5 ms is its own negative: "adt" at width 1 without a sweep leaves
    // the left side, (copy x width + tone) / 2, silent, wherever the effect sits.
    struct Case
    {
        double rate;
        Place place;
        const char* extra; // more attributes of the effect
        double fileRate = 0.0; // the sample file's rate, when it is not the host's
        int fileChannels = 1;
        const char* modulators = "";
    };

    const char* const rateLfo = "<modulators><lfo frequency='2' modAmount='1'><binding type='effect' level='group' groupIndex='0'"
                                " effectIndex='0' parameter='FX_MOD_RATE' modBehavior='add' translation='linear'"
                                " translationOutputMin='0' translationOutputMax='1'/></lfo></modulators>";
    const Case cases[] {
        { 48000.0, Place::group, "" },
        { 48000.0, Place::bus, "" },
        { 48000.0, Place::global, "" },
        { 44100.0, Place::group, "" }, // a delay of 220.5 samples, read between two
        { 96000.0, Place::bus, "" },
        { 48000.0, Place::group, " modRate='3'" }, // a rate without depth sweeps nothing
        { 48000.0, Place::group, "", 0.0, 1, rateLfo }, // and so does a modulated one
        { 48000.0, Place::group, "", 44100.0 },         // files played at another rate
        { 48000.0, Place::bus, "", 96000.0, 1 },
        { 48000.0, Place::group, "", 0.0, 2 }, // a stereo file, whose left side is read
        { 48000.0, Place::bus, "", 96000.0, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " " + nameOf (c.place) + c.extra + " file " + juce::String (c.fileRate) + " x"
                      + juce::String (c.fileChannels) + (c.modulators[0] != 0 ? " modulated" : ""));
        prepare (c.rate);
        const auto sine = writeSine ("sine100.wav", 100.0, c.fileRate, c.fileChannels);
        load ("<group>" + zone (sine, 60) + "</group>", c.place, c.modulators,
              "<effect type='stereo_simulator' algorithm='adt' width='1' modDepth='0' delayTime='0.005'"
                  + juce::String (c.extra) + "/>");

        // Three seconds: the effect's history of one second wraps twice.
        const auto out = play ({ { 0, 60 } }, (int) (3.0 * c.rate / blockSize));
        const auto from = out.getNumSamples() / 3, length = out.getNumSamples() - from;
        const auto right = rms (out, 1, from, length);
        EXPECT_GT (right, 0.05);
        EXPECT_LT (rms (out, 0, from, length), right * 1.0e-3);
        stopAll();
    }
}

TEST_F (BusEffectsSoundTest, ABusOrGlobalChainSoundsAgainTheBlockAfterANonFiniteSample)
{
    // Bus and global chains are never reset by note starts, so an effect that kept a NaN or an
    // infinity in its memory would stay silent or broken until the next prepare. Groups play one
    // sample of the largest float at once: their sum reaches the chain as infinity while a tone
    // plays through it.
    struct Case
    {
        Place place;
        const char* effects;
    };

    const Case cases[] {
        { Place::bus, "<effect type='gain' level='0dB'/>" }, // no memory to lose
        { Place::bus, "<effect type='delay' delayTime='0.05' feedback='0.7' wetLevel='0.5'/>" },
        { Place::bus, "<effect type='reverb' roomSize='0.9' wetLevel='0.3' dryLevel='0.7'/>" },
        { Place::bus, "<effect type='phaser' mix='0.5' feedback='0.9'/>" },
        { Place::bus, "<effect type='chorus' mix='0.5'/>" },
        { Place::bus, "<effect type='lowpass' frequency='2000' resonance='4'/>" },
        { Place::bus, "<effect type='gain' level='-6dB'/><effect type='delay' delayTime='0.02' feedback='0.5'/>"
                      "<effect type='reverb'/>" },
        { Place::global, "<effect type='delay' delayTime='0.05' feedback='0.7' wetLevel='0.5'/>" },
        { Place::global, "<effect type='reverb' roomSize='0.9' wetLevel='0.3' dryLevel='0.7'/>" },
        { Place::global, "<effect type='phaser' mix='0.5' feedback='0.9'/><effect type='lowpass' frequency='2000'/>" },
    };

    constexpr double toneFrequency = 750.0; // a whole number of cycles in a block at 48 kHz
    constexpr int spikeNoteBlock = 20;
    constexpr int spikeGroups = 8; // each sounds at less than half its file's level
    const auto spikeBlock = spikeNoteBlock + 1; // the file's spike is a block in
    const auto recoveredBlock = spikeBlock + 1;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (nameOf (c.place)) + " " + c.effects);
        prepare (48000.0);
        const auto tone = writeSine ("tone.wav", toneFrequency);
        const auto spike = writeSpike ("spike.wav", std::numeric_limits<float>::max());
        juce::String groups = "<group>" + zone (tone, 72) + "</group>";
        for (int i = 0; i < spikeGroups; ++i)
            groups << "<group>" << zone (spike, 60) << "</group>";
        load (groups, c.place, {}, c.effects);

        const auto out = play ({ { 0, 72 }, { spikeNoteBlock, 60 } }, recoveredBlock + 10);
        const auto before = ZTTestSignals::toneAmplitude (out, 1, (spikeBlock - 4) * blockSize, 4 * blockSize,
                                                          toneFrequency, rate);
        ASSERT_GT (before, 0.02);

        // Not one non-finite sample reaches the host, and the tone is back a block later.
        EXPECT_EQ (ZTTestSignals::findSampleFaults (out, 2).nonFinite, 0);
        const auto after = recoveredBlock * blockSize;
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_GT (ZTTestSignals::toneAmplitude (out, channel, after, blockSize, toneFrequency, rate), before * 0.3)
                << channel;
            EXPECT_LT (out.getMagnitude (channel, after, out.getNumSamples() - after), 4.0f) << channel;
        }
        stopAll();
    }
}
