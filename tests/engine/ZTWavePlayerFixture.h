#pragma once

// A wave player over real zones and generated sample files, with an engine side of the test's
// own making, and helpers that render whole stretches of audio block by block.

#include "ZTZoneTestFixture.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTVelocityBindingTable.h"
#include "engine/ZTWavePlayer.h"
#include "foundation/ZTRenderEpoch.h"
#include "support/ZTTestSignals.h"

#include <map>

/** The engine's side as the test sets it: equal temperament, values set directly. */
struct ZTTestPlayerHost : ZTPlayerHost
{
    double getTunedNote (int key) const noexcept override { return key; }
    float getGlobalPan() const noexcept override { return globalPan; }
    float getTagVolume (int) const noexcept override { return tagVolume; }
    int getEngineMode() const noexcept override { return engineMode; }
    const ZTVelocityBindingTable* getVelocityBindings() const noexcept override { return velocityBindings.get(); }

    float globalPan = 0.0f;
    float tagVolume = 1.0f;
    int engineMode = memoryMode;
    std::shared_ptr<const ZTVelocityBindingTable> velocityBindings;
};

/** A voice that only takes its players back. */
struct ZTTestVoice : ZTSoundPlayer::Voice
{
    void removePlayer (ZTSoundPlayer& player) override
    {
        ++removals;
        static_cast<ZTWavePlayer&> (player).reset();
    }

    int removals = 0;
};

/** Streams a zone that does not loop straight from its file, recording what it was asked. */
struct ZTRecordingStream : ZTStreamFrameSource
{
    struct Read { int destStart, count, position; };

    void start (ZTSamplerSound* zone) noexcept override
    {
        file = zone->getWaveCacheFile();
        ++starts;
    }

    void readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int position) noexcept override
    {
        reads.push_back ({ destStart, count, position });
        if (file != nullptr)
            file->readSamples (dest, destStart, count, position);
    }

    void stop() noexcept override
    {
        file = nullptr;
        ++stops;
    }

    ZTWaveCacheFile* file = nullptr;
    std::vector<Read> reads;
    int starts = 0, stops = 0;
};

struct ZTWavePlayerFixture : ZTZoneTestFixture
{
    static constexpr double rate = 44100.0;

    ZTTestPlayerHost host;
    ZTTempoManager tempo;
    ZTRenderEpoch epoch;
    ZTTestVoice voice;
    ZTRecordingStream stream;
    ZTWavePlayer player { host, tempo, epoch, 0 };

    ZTWavePlayerFixture()
    {
        tempo.setSampleRate (rate);
        player.prepareToPlay (rate, 512);
        player.setStreamSource (&stream);
    }

    /** A zone in a group of its own, playing a generated sine file from memory. */
    ZTSamplerSound& makeZone (const ZTTestSine& sine, const Attributes& attributes, const Attributes& groupAttributes = {},
                              std::initializer_list<juce::ValueTree> groupChildren = {})
    {
        // The group hears its attributes and children arrive, as it does while a preset is edited.
        auto& model = addGroup();
        auto group = model.getGroupTree();
        for (auto& [key, value] : groupAttributes)
            group.setProperty (key, value, nullptr);
        for (auto& child : groupChildren)
            group.appendChild (child, nullptr);
        group.appendChild (sineSample (sine, attributes), nullptr);

        loadSamples();
        auto& z = zone (model, 0);
        z.setHoldsMemoryCopy (true);
        return z;
    }

    /** The group effects of every group, as the engine hands them to its players. */
    std::vector<ZTPlayerEffectChains::GroupEffects> groupEffects() const
    {
        std::vector<ZTPlayerEffectChains::GroupEffects> list;
        for (auto* g : instrument.groups)
            list.push_back ({ g->getGroupIndex(), &g->getEffectSettings(), g->getTagIndices(), g->getTagCount() });
        return list;
    }

    void start (ZTSamplerSound& z, int note, float velocity = 1.0f, float heldSeconds = 0.0f)
    {
        player.setVoice (&voice);
        player.startNote (note, velocity, &z, 0.0, 1, heldSeconds);
    }

    /** Renders numSamples in blocks into the main output (bus 0) and returns that output. */
    juce::AudioBuffer<float> render (int numSamples, int blockSize = 64, const ZTModulationData* snapshot = nullptr)
    {
        return render (player, numSamples, blockSize, snapshot);
    }

    juce::AudioBuffer<float> render (ZTWavePlayer& which, int numSamples, int blockSize = 64,
                                     const ZTModulationData* snapshot = nullptr)
    {
        juce::AudioBuffer<float> result (2, numSamples);
        juce::AudioBuffer<float> output (2, blockSize), bus (2, blockSize);
        juce::AudioBuffer<float>* buses[] = { &bus };
        result.clear();

        for (int done = 0; done < numSamples; done += blockSize)
        {
            const auto n = juce::jmin (blockSize, numSamples - done);
            output.clear();
            bus.clear();
            ZTRenderEpoch::ScopedBlock block (epoch);
            which.renderNextBlock (output, buses, 1, 0, n, snapshot);
            for (int channel = 0; channel < 2; ++channel)
                result.copyFrom (channel, done, bus, channel, 0, n);
        }

        return result;
    }

    static double frequency (const juce::AudioBuffer<float>& audio, int startSample, int numSamples, int channel = 0)
    {
        return ZTTestSignals::zeroCrossingFrequency (audio, channel, startSample, numSamples, rate);
    }

    static double rms (const juce::AudioBuffer<float>& audio, int startSample, int numSamples, int channel = 0)
    {
        return ZTTestSignals::rms (audio, channel, startSample, numSamples);
    }
};
