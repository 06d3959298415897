// The whole engine block: one 512-frame stereo block at 48 kHz with 0, 16, 64 and 256 busy wave
// players, from the files' in-memory copies and from the disk stream, against the bare inner
// loop those players run (a linear-interpolated stereo read and a gain ramp added into the
// block), measured in the same program.
//
// Reported per run: time_per_voice_frame (the block's time divided by players x frames) and
// realtime_factor (seconds of audio rendered per second of work on one core).
#include "engine/ZTMPESampler.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTGroup.h"
#include "model/ZTIdentifiers.h"
#include "model/ZTInstrument.h"

#include "ZTBenchModel.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
namespace ids = ZTIdentifiers;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int numFiles = 16;
constexpr int fileLength = (int) rate * 6;
constexpr int streamingBufferSize = 16384;
constexpr double blockSeconds = blockSize / rate;

using Services = ZTBenchGroupServices;

/** Sixteen stereo sine files of six seconds in a temporary folder. */
struct Files
{
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    Files()
    {
        folder.createDirectory();
        juce::AudioBuffer<float> audio (2, fileLength);

        for (int f = 0; f < numFiles; ++f)
        {
            const auto step = 0.03 + 0.002 * f;
            for (int i = 0; i < fileLength; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    audio.setSample (channel, i, 0.25f * (float) std::sin (step * i + channel));

            auto file = folder.getChildFile (name (f));
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
            stream.release();
            writer->writeFromAudioSampleBuffer (audio, 0, fileLength);
        }
    }

    ~Files() { folder.deleteRecursively(); }

    static juce::String name (int f) { return "Sine" + juce::String (f) + ".wav"; }
};

/** An engine whose one note starts `numPlayers` looping zones over the sixteen files, each at
    its own pitch. */
struct EngineSetup
{
    juce::ScopedJuceInitialiser_GUI juce;
    Files files;
    ZTBenchFolders folders;
    juce::ValueTree preset { "Zentaro" };
    ZTInstrument model { folders, nullptr, preset };
    ZTEngineCounts counts;
    ZTTuningState tuning;
    ZTTempoManager tempo;
    ZTMPESampler engine { model, counts, tuning, tempo };
    juce::ValueTree groups { ids::groups };
    juce::ValueTree groupTree { ids::group };
    ZTWaveCacheRegistry registry { folders, [this] { return preset; } };
    ZTBenchInstrument instrument;
    Services services { registry, instrument, folders };
    std::unique_ptr<ZTGroup> group;
    juce::AudioBuffer<float> output { 2, blockSize };
    juce::MidiBuffer noMidi, start;

    EngineSetup (int numPlayers, int mode)
    {
        folders.folder = files.folder;
        model.attachChildTrees();
        tempo.setSampleRate (rate);

        engine.setMaxVoices (juce::jmax (1, numPlayers));
        engine.setEngineMode (mode);
        engine.setPreloadBufferSize (streamingBufferSize);
        engine.setReadBufferSize (streamingBufferSize);
        engine.prepareToPlay (rate, blockSize);
        engine.rebuildBuffersIfNeeded();

        groups.appendChild (groupTree, nullptr);
        for (int i = 0; i < numPlayers; ++i)
            groupTree.appendChild (zoneElement (i), nullptr);
        group = std::make_unique<ZTGroup> (services, instrument, groupTree, groups, 0);

        for (auto* zone : group->getSampleSounds())
            static_cast<ZTSamplerSound*> (zone)->readAttribute (ids::path, true);

        waitForFileFacts();

        for (auto* zone : group->getSampleSounds())
            engine.addSound (static_cast<ZTSamplerSound*> (zone));

        start.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        render (start);
        for (int i = 0; i < 8; ++i)
            render (noMidi); // past the ramps; streams have their first chunks
    }

    /** The zones apply their files' facts (length, loop window) on the message thread. */
    void waitForFileFacts()
    {
        for (int waited = 0; waited < 10000; waited += 5)
        {
            bool ready = true;
            for (auto* zone : group->getSampleSounds())
                ready = ready && static_cast<ZTSamplerSound*> (zone)->isFileInfoReady();
            if (ready)
                return;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    static juce::ValueTree zoneElement (int i)
    {
        juce::ValueTree sample (ids::sample);
        sample.setProperty (ids::path, Files::name (i % numFiles), nullptr);
        sample.setProperty (ids::rootNote, 48 + i % 24, nullptr);
        sample.setProperty (ids::attack, 0.0, nullptr);
        sample.setProperty (ids::sustain, 1.0, nullptr);
        sample.setProperty (ids::loopEnabled, true, nullptr);
        sample.setProperty (ids::loopStart, 1000, nullptr);
        sample.setProperty (ids::loopEnd, fileLength - 1000, nullptr);
        return sample;
    }

    void render (const juce::MidiBuffer& midi)
    {
        output.clear();
        const ZTRenderEpoch::ScopedBlock block (model.getRenderEpoch());
        engine.renderNextBlock (output, midi, blockSize);
    }

    ~EngineSetup()
    {
        engine.turnOffAllVoices (false);
        engine.clearSounds();
        engine.dispatchPendingChanges();
    }
};

void report (benchmark::State& state, int numPlayers)
{
    const auto iterations = (double) state.iterations();
    state.counters["time_per_voice_frame"] = benchmark::Counter (iterations * blockSize * juce::jmax (1, numPlayers),
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (iterations * blockSeconds, benchmark::Counter::kIsRate);
}

void runEngine (benchmark::State& state, int mode)
{
    const auto numPlayers = (int) state.range (0);
    EngineSetup setup (numPlayers, mode);

    if (setup.counts.wavePlayersInUse.load() != numPlayers)
    {
        state.SkipWithError ("not every zone started");
        return;
    }

    for (auto* zone : setup.group->getSampleSounds())
        if (static_cast<ZTSamplerSound*> (zone)->getEffectiveLoopEnd() != fileLength - 1000)
        {
            state.SkipWithError ("a zone's loop is not in place");
            return;
        }

    for (auto _ : state)
    {
        setup.render (setup.noMidi);
        benchmark::DoNotOptimize (setup.output.getReadPointer (0));
    }

    report (state, numPlayers);
}

void engineBlockFromMemory (benchmark::State& state)
{
    runEngine (state, ZTPlayerHost::memoryMode);
}

void engineBlockFromStream (benchmark::State& state)
{
    runEngine (state, ZTPlayerHost::streamingMode);
}

/** The bare loop of one block for numVoices voices over sixteen stereo sources. */
void bareInnerLoop (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    std::vector<std::vector<float>> left (numFiles), right (numFiles);
    for (int f = 0; f < numFiles; ++f)
    {
        left[(size_t) f].resize ((size_t) fileLength + 4);
        right[(size_t) f].resize ((size_t) fileLength + 4);
        for (int i = 0; i < fileLength + 4; ++i)
        {
            left[(size_t) f][(size_t) i] = 0.25f * (float) std::sin (0.03 * i);
            right[(size_t) f][(size_t) i] = 0.25f * (float) std::sin (0.03 * i + 1.0);
        }
    }

    std::vector<double> positions ((size_t) numVoices, 1000.0);
    std::vector<float> increments ((size_t) numVoices);
    for (int v = 0; v < numVoices; ++v)
        increments[(size_t) v] = (float) std::pow (2.0, (60 - (48 + v % 24)) / 12.0);

    juce::AudioBuffer<float> block (2, blockSize);
    float gain = 0.0f;

    for (auto _ : state)
    {
        block.clear();
        auto* outLeft = block.getWritePointer (0);
        auto* outRight = block.getWritePointer (1);

        for (int v = 0; v < numVoices; ++v)
        {
            const auto* l = left[(size_t) (v % numFiles)].data();
            const auto* r = right[(size_t) (v % numFiles)].data();
            auto position = positions[(size_t) v];
            const auto increment = increments[(size_t) v];
            gain = 0.5f;
            const auto gainStep = 0.5f / blockSize;

            for (int j = 0; j < blockSize; ++j)
            {
                const auto index = (int) position;
                const auto fraction = (float) (position - index);
                outLeft[j] += (l[index] + fraction * (l[index + 1] - l[index])) * gain;
                outRight[j] += (r[index] + fraction * (r[index + 1] - r[index])) * gain;
                gain += gainStep;
                position += increment;
            }

            positions[(size_t) v] = position < fileLength - 2000 ? position : 1000.0;
        }

        benchmark::DoNotOptimize (outLeft);
        benchmark::DoNotOptimize (outRight);
    }

    report (state, numVoices);
}
} // namespace

BENCHMARK (engineBlockFromMemory)->Arg (0)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (engineBlockFromStream)->Arg (0)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareInnerLoop)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
