#pragma once

// An engine over a preset of the test's own making: the instrument model built from an inline
// tree, zones over generated sine files, and helpers that play MIDI through whole blocks.

#include "ZTZoneTestFixture.h"
#include "engine/ZTMPESampler.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTInstrument.h"
#include "support/ZTTestSignals.h"

/** Builds a modulator that holds the value 1 for every element, so that a binding's translation
    alone decides what a test modulates. */
struct ZTConstantModulatorFactory : ZTModulatorFactory
{
    std::unique_ptr<ZTModulator> createModulator (const juce::ValueTree& element, ZTTagIndexSource& instrument,
                                                  ZTRenderEpoch& renderEpoch) const override
    {
        const auto kind = element.getType().toString();
        const auto range = getInputRange (kind);
        return std::make_unique<ZTModulator> (instrument, renderEpoch, element, kind, range.getStart(), range.getEnd());
    }
};

/** Group services as the processor's: zones are real sounds, a removed zone leaves the engine,
    a removed file leaves the registry, and a sample load opens the waiting zones and adds them. */
struct ZTEngineGroupServices : ZTGroupServices
{
    ZTEngineGroupServices (ZTWaveCacheRegistry& r, ZTInstrument& m, ZTMPESampler& e) : registry (r), model (m), engine (e) {}

    ZTSampleZone::Ptr createSampleZone (ZTGroup& group, const juce::ValueTree& sample, const juce::ValueTree& groupTree,
                                        const juce::ValueTree& groupsTree) override
    {
        return new ZTSamplerSound (registry, model, &group, sample, groupTree, groupsTree);
    }

    void removeSoundFromEngine (ZTSampleZone& zone) override { engine.removeSound (static_cast<ZTSamplerSound*> (&zone)); }
    void removeSampleFile (ZTWaveCacheFile* file) override { registry.remove (file); }

    void beginSampleLoad() override
    {
        for (auto* zone : juce::ReferenceCountedArray<ZTSampleZone> (model.getSamplesToLoad()))
        {
            auto* sound = static_cast<ZTSamplerSound*> (zone);
            sound->readAttribute (ZTIdentifiers::path, true);
            if (auto* file = sound->getWaveCacheFile(); file != nullptr && file->isOpened())
            {
                engine.addSound (sound);
                model.removeSampleToLoad (zone);
            }
        }
    }

    const ZTPresetFolders& getPresetFolders() const override { return registry.getFolders(); }

    ZTWaveCacheRegistry& registry;
    ZTInstrument& model;
    ZTMPESampler& engine;
};

struct ZTEngineTestFixture : ZTZoneTestFixture
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;

    juce::ValueTree preset { "Zentaro" };
    ZTInstrument model { folders, nullptr, preset };
    ZTEngineCounts counts;
    ZTTuningState tuning;
    ZTTempoManager tempo;
    ZTConstantModulatorFactory modulatorFactory;
    std::unique_ptr<ZTMPESampler> engine;

    /** With programModulators the engine builds the program's own modulators; otherwise each
        modulator holds 1. */
    explicit ZTEngineTestFixture (int engineMode = ZTPlayerHost::memoryMode, bool programModulators = false)
    {
        model.attachChildTrees();
        engine = std::make_unique<ZTMPESampler> (model, counts, tuning, tempo,
                                                 programModulators ? nullptr : &modulatorFactory);
        tempo.setSampleRate (rate);
        engine->setEngineMode (engineMode);
        engine->prepareToPlay (rate, blockSize);
        engine->rebuildBuffersIfNeeded();
    }

    ~ZTEngineTestFixture() override
    {
        engine.reset();
        model.getRenderEpoch().collect();
    }

    /** Children of the preset root, read into the model as a preset load does; the engine's
        chains follow. */
    void loadPreset (std::initializer_list<juce::ValueTree> children)
    {
        for (auto& child : children)
        {
            preset.removeChild (preset.getChildWithName (child.getType()), nullptr);
            preset.appendChild (child, nullptr);
        }

        model.clear();
        model.loadFromTree (preset);
        engine->rebuildEffectChains();
    }

    /** A zone over a generated sine file, in a group of its own, added to the engine. */
    ZTSamplerSound& addZone (const ZTTestSine& sine, const Attributes& attributes)
    {
        auto& group = addGroup();
        auto groupTree = group.getGroupTree();
        groupTree.appendChild (sineSample (sine, attributes), nullptr);
        loadSamples();

        auto& z = zone (group, (int) group.getSampleSounds().size() - 1);
        engine->addSound (&z);
        return z;
    }

    /** Renders numSamples in host blocks of blockSize, applying the events at their sample
        positions within the whole stretch, into an output of numChannels channels. */
    juce::AudioBuffer<float> render (int numSamples, const std::vector<std::pair<int, juce::MidiMessage>>& events = {},
                                     int numChannels = 2, int hostBlock = blockSize)
    {
        juce::AudioBuffer<float> result (numChannels, numSamples);
        juce::AudioBuffer<float> output (numChannels, hostBlock);
        juce::MidiBuffer midi;
        result.clear();

        for (int done = 0; done < numSamples; done += hostBlock)
        {
            const auto n = juce::jmin (hostBlock, numSamples - done);
            output.clear();
            midi.clear();
            for (auto& [position, message] : events)
                if (position >= done && position < done + n)
                    midi.addEvent (message, position - done);

            renderBlock (output, midi, n);
            for (int channel = 0; channel < numChannels; ++channel)
                result.copyFrom (channel, done, output, channel, 0, n);
        }

        return result;
    }

    void renderBlock (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int n)
    {
        const ZTRenderEpoch::ScopedBlock block (model.getRenderEpoch());
        engine->renderNextBlock (output, midi, n);
    }

    static juce::MidiMessage noteOn (int note, int velocity = 127, int channel = 1)
    {
        return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
    }

    static juce::MidiMessage noteOff (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

    static juce::MidiMessage controller (int number, int value, int channel = 1)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }

    static double frequency (const juce::AudioBuffer<float>& audio, int startSample, int numSamples, int channel = 0)
    {
        return ZTTestSignals::zeroCrossingFrequency (audio, channel, startSample, numSamples, rate);
    }

    static double rms (const juce::AudioBuffer<float>& audio, int startSample, int numSamples, int channel = 0)
    {
        return ZTTestSignals::rms (audio, channel, startSample, numSamples);
    }

    /** Every sample is a finite number and none is a denormal. */
    static bool isClean (const juce::AudioBuffer<float>& audio)
    {
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto x = audio.getSample (channel, i);
                if (! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL)
                    return false;
            }

        return true;
    }
};
