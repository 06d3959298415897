// Cost per sample of an effect chain on a stereo block and of the per-slice modulation: the
// banks writing their entries and the effects folding them, for a full set of voices.
#include "effects/ZTEffectChain.h"
#include "effects/ZTEffectFactory.h"
#include "effects/ZTFilterProcessor.h"
#include "model/ZTPresetFolders.h"
#include "modulation/ZTModulatorBank.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numVoices = 100;
constexpr int bindingsPerVoice = 10;

class NoFolders : public ZTPresetFolders
{
public:
    juce::File getPresetFolder() const override { return {}; }
    juce::File getSampleFolder() const override { return {}; }
    void setSampleFolder (const juce::File&) override {}
    juce::File getLibraryFile() const override { return {}; }
};

class NoTags : public ZTTagIndexSource
{
public:
    int getOrCreateTagIndex (const juce::String&) override { return 0; }
};

/*  A modulator that moves through a slow ramp, so that every slice gives new values. */
class RampModulator : public ZTModulator
{
public:
    using ZTModulator::ZTModulator;
    void advance() override { phase = std::fmod (phase + 1.0e-4f, 1.0f); }
    void skip (int n) override { phase = std::fmod (phase + 1.0e-4f * (float) n, 1.0f); }
    float getValue() const override { return phase; }

private:
    float phase = 0.0f;
};

class RampFactory : public ZTModulatorFactory
{
public:
    std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element, ZTTagIndexSource& tags,
                                                  ZTRenderEpoch& epoch) const override
    {
        return std::make_unique<RampModulator> (tags, epoch, element, element.getType().toString(), 0.0, 1.0);
    }
};

std::shared_ptr<ZTEffectSetting> makeSetting (const char* xml)
{
    static NoFolders folders;
    return std::make_shared<ZTEffectSetting> (folders, juce::ValueTree::fromXml (xml));
}

juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (3);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);
    return buffer;
}

/** A counter that Google Benchmark shows as the time per item (e.g. "64.1ns"). */
benchmark::Counter timePer (double itemsPerIteration)
{
    return benchmark::Counter (itemsPerIteration,
                               benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Ten bindings: filter frequency and resonance of the group's first effect, and others that
// the filter asks about but that address another slot or parameter.
juce::ValueTree voiceModulators()
{
    return juce::ValueTree::fromXml (R"(<modulators>
        <envelope scope="voice">
          <binding type="effect" level="group" groupIndex="0" effectIndex="0" parameter="FX_FILTER_FREQUENCY"
                   translation="linear" translationOutputMin="200" translationOutputMax="8000"/>
          <binding type="effect" level="group" groupIndex="0" effectIndex="0" parameter="FX_FILTER_RESONANCE"
                   modBehavior="add"/>
          <binding type="effect" level="group" groupIndex="0" effectIndex="0" parameter="FX_FILTER_FREQUENCY"
                   modBehavior="multiply" translation="linear" translationOutputMin="0.5" translationOutputMax="1.5"/>
          <binding type="effect" level="group" groupIndex="0" effectIndex="1" parameter="FX_FILTER_FREQUENCY"/>
          <binding type="effect" level="group" groupIndex="0" effectIndex="1" parameter="FX_FILTER_GAIN"/>
          <binding type="effect" level="group" groupIndex="0" effectIndex="2" parameter="LEVEL"/>
          <binding type="amp" level="group" groupIndex="0" parameter="AMP_VOLUME"/>
          <binding type="amp" level="group" groupIndex="0" parameter="PAN"/>
          <binding type="general" level="group" groupIndex="0" parameter="GROUP_TUNING"/>
          <binding type="effect" level="instrument" effectIndex="0" parameter="FX_REVERB_WET_LEVEL"/>
        </envelope>
      </modulators>)");
}

void chainOfLowpassEqAndReverb (benchmark::State& state)
{
    const bool modulated = state.range (0) != 0;
    ZTRenderEpoch epoch;
    ZTEffectChain chain (epoch);
    const ZTEffectChain::SettingsList settings {
        makeSetting (R"(<effect type="lowpass" frequency="3000" resonance="1.2"/>)"),
        makeSetting (R"(<effect type="peak" frequency="800" gain="2" q="1.5"/>)"),
        makeSetting (R"(<effect type="reverb" wetLevel="0.3" roomSize="0.8"/>)"),
    };
    chain.updateFromSettings (&settings);
    chain.prepare (sampleRate, blockSize, 2, false);

    ZTModulationData snapshot (blockSize / 64, 4);
    for (int row = 0; row < blockSize / 64; ++row)
    {
        ZTModulationEntry entry;
        entry.type = ZTBindingCodes::effectType;
        entry.level = ZTBindingCodes::instrumentLevel;
        entry.parameter = ZTBindingCodes::Parameter::FX_FILTER_FREQUENCY;
        entry.effectIndex = 0;
        entry.value = 1000.0 + 200.0 * row;
        snapshot.addEntry (row, entry);
    }

    const auto input = makeNoise();
    auto buffer = input;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        const ZTRenderEpoch::ScopedBlock block (epoch);
        chain.process (buffer, midi, modulated ? &snapshot : nullptr);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_sample"] = timePer (blockSize);
}

// Each effect as a preset would set it, clearly at work.
const char* const singleEffects[] {
    R"(<effect type="chorus" mix="0.5" modDepth="0.3" modRate="1"/>)",
    R"(<effect type="phaser" mix="0.8" modDepth="0.5" modRate="0.5" feedback="0.7"/>)",
    R"(<effect type="delay" delayTime="0.35" feedback="0.5" wetLevel="0.5"/>)",
    R"(<effect type="wave_folder" drive="4" threshold="0.25"/>)",
    R"(<effect type="wave_shaper" drive="8" outputLevel="0.5" highQuality="true"/>)",
    R"(<effect type="wave_shaper" drive="8" outputLevel="0.5" highQuality="false"/>)",
    R"(<effect type="bit_crusher" bitDepth="8" sampleRateReduction="4" mix="1"/>)",
    R"(<effect type="stereo_simulator" algorithm="lauridsen"/>)",
    R"(<effect type="stereo_simulator" algorithm="schroeder"/>)",
    R"(<effect type="stereo_simulator" algorithm="adt"/>)",
    R"(<effect type="pitch_shift" pitchShift="7" mix="1"/>)",
};

/*  One effect on a stereo block of noise at 48 kHz; the counter is the time per stereo sample
    (one frame of both channels). */
void singleEffect (benchmark::State& state)
{
    const auto* xml = singleEffects[state.range (0)];
    auto processor = ZTEffectFactory::createProcessor (makeSetting (xml), nullptr);
    processor->prepareToPlay (sampleRate, blockSize);
    state.SetLabel (xml);

    const auto input = makeNoise();
    auto buffer = input;
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // Copying the input keeps the signal alive (the silence tests never skip the work).
        buffer.makeCopyOf (input, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_sample"] = timePer (blockSize);
}

// What every effect pays per range for recovering from NaN and infinite samples: one pass over
// its output looking for them.
void nonFiniteCheck (benchmark::State& state)
{
    const auto buffer = makeNoise();

    for (auto _ : state)
        benchmark::DoNotOptimize (ZTModulatableProcessorBase::isBufferRangeFinite (buffer, 0, blockSize));

    state.counters["per_sample"] = timePer (blockSize);
}

void modulationOfAHundredVoices (benchmark::State& state)
{
    NoTags tags;
    ZTRenderEpoch epoch;
    RampFactory factory;
    const auto modulators = voiceModulators();

    struct Voice
    {
        std::unique_ptr<ZTModulatorBank> bank;
        std::unique_ptr<ZTModulationData> snapshot;
        std::unique_ptr<ZTFilterProcessor> filter;
    };

    std::vector<Voice> voices;
    for (int v = 0; v < numVoices; ++v)
    {
        Voice voice;
        voice.bank = std::make_unique<ZTModulatorBank> (tags, epoch, &factory);
        voice.bank->updateModulators (modulators, sampleRate, ZTModulatorBank::voiceScope);
        voice.snapshot = std::make_unique<ZTModulationData> (blockSize / 64, bindingsPerVoice);
        voice.filter = std::make_unique<ZTFilterProcessor> (makeSetting (R"(<effect type="lowpass" frequency="2000"/>)"));
        voice.filter->prepareToPlay (sampleRate, blockSize);
        voices.push_back (std::move (voice));
    }

    const auto input = makeNoise();
    auto buffer = input;
    juce::MidiBuffer midi;
    const bool withFilter = state.range (0) != 0;

    for (auto _ : state)
    {
        const ZTRenderEpoch::ScopedBlock block (epoch);

        for (auto& voice : voices)
        {
            voice.snapshot->reset();
            voice.bank->renderModulation (*voice.snapshot, blockSize);

            if (withFilter)
            {
                buffer.makeCopyOf (input, true);
                voice.filter->processWithModulation (buffer, midi, voice.snapshot.get(),
                                                     ZTBindingCodes::groupLevel, 0, 0, nullptr, 0);
            }
        }

        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Per sample of the block, all voices together, and per sample of one voice.
    state.counters["per_sample"] = timePer (blockSize);
    state.counters["per_voice_sample"] = timePer ((double) blockSize * numVoices);
}
} // namespace

// Argument: 0 unmodulated, 1 with the filter frequency modulated in every slice.
BENCHMARK (chainOfLowpassEqAndReverb)->Arg (0)->Arg (1);
// Argument: the index in singleEffects.
BENCHMARK (singleEffect)->DenseRange (0, (int) std::size (singleEffects) - 1);
// Argument: 0 the banks writing their entries only, 1 also a modulated filter per voice.
BENCHMARK (nonFiniteCheck);
BENCHMARK (modulationOfAHundredVoices)->Arg (0)->Arg (1);

BENCHMARK_MAIN();
