// The whole engine block: one stereo block of 64 or 256 frames at 48 kHz with 0, 16, 64, 256 and
// 500 busy wave players (envelope and pan, no effects), from the files' in-memory copies and
// from the disk stream, against the bare reference loop (ZTReferenceLoop.h: a linear-interpolated
// stereo read with a gain ramp added into the block), measured in the same program.
//
// Reported per run: time_per_voice_frame (the block's time divided by players x frames),
// realtime_factor (seconds of audio rendered per second of work on one core), voices_per_core
// (players x realtime_factor: how many such players one core keeps up with at 48 kHz),
// reference_ratio (the engine's best time per voice-frame over the reference loop's, same players
// and block, timed in alternating rounds) and,
// when streaming, preload_bytes_per_zone (the memory each streamed zone keeps) and
// late_chunks_per_block (chunks the audio thread read itself because the pool was behind).
#include "engine/ZTMPESampler.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTTuningState.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrument.h"

#include "ZTBenchModel.h"
#include "ZTReferenceLoop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

namespace
{
namespace ids = ZTIdentifiers;
constexpr double rate = 48000.0;
constexpr int numFiles = 16;
constexpr int fileLength = (int) rate * 6;
constexpr int streamingBufferSize = 16384;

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
    const int blockSize;
    juce::AudioBuffer<float> output { 2, blockSize };
    juce::MidiBuffer noMidi, start;

    EngineSetup (int numPlayers, int mode, int frames) : blockSize (frames)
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
        for (int i = 0; i < 16; ++i)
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

void report (benchmark::State& state, int numPlayers, int blockSize)
{
    const auto iterations = (double) state.iterations();
    const auto voices = juce::jmax (1, numPlayers);
    state.counters["time_per_voice_frame"] = benchmark::Counter (iterations * blockSize * voices,
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor"] = benchmark::Counter (iterations * blockSize / rate, benchmark::Counter::kIsRate);
    if (numPlayers > 0)
        state.counters["voices_per_core"] = benchmark::Counter (iterations * blockSize / rate * numPlayers, benchmark::Counter::kIsRate);
}

/** The engine's time per voice-frame over the reference loop's: rounds of each in turn, the
    best round of each, so that a busy machine slows both alike and a round that waited for a
    core counts for nothing. */
void reportAgainstReference (benchmark::State& state, EngineSetup& setup, int numPlayers, int blockSize)
{
    if (numPlayers == 0)
        return;
    ZTReferenceLoop reference (fileLength);
    reference.setVoices (numPlayers);
    juce::AudioBuffer<float> block (2, blockSize);
    double engine = 1.0e9, bare = 1.0e9;
    for (int round = 0; round < 10; ++round)
    {
        engine = std::min (engine, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { setup.render (setup.noMidi); },
                                                                              numPlayers, blockSize, 0.01));
        bare = std::min (bare, ZTReferenceLoop::bestSecondsPerVoiceFrame ([&] { block.clear(); reference.render (block, blockSize); },
                                                                          numPlayers, blockSize, 0.01));
    }
    state.counters["reference_ratio"] = engine / bare;
}

/** What the streamed zones keep in memory, per zone: their preloaded heads. */
void reportPreloadMemory (benchmark::State& state, const EngineSetup& setup)
{
    double bytes = 0.0;
    int zones = 0;
    for (auto* zone : setup.group->getSampleSounds())
        if (auto* preload = static_cast<ZTSamplerSound*> (zone)->getPreloadBuffer())
        {
            bytes += (double) (preload->plainLength + preload->loopedLength) * 2 * sizeof (float);
            ++zones;
        }
    if (zones > 0)
        state.counters["preload_bytes_per_zone"] = bytes / zones;
}

void runEngine (benchmark::State& state, int mode)
{
    const auto numPlayers = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    EngineSetup setup (numPlayers, mode, blockSize);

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

    report (state, numPlayers, blockSize);
    reportAgainstReference (state, setup, numPlayers, blockSize);
    if (mode == ZTPlayerHost::streamingMode)
    {
        reportPreloadMemory (state, setup);
        // Chunks the audio thread had to read itself: the benchmark renders faster than real time.
        state.counters["late_chunks_per_block"] = benchmark::Counter ((double) setup.engine.getStreamingPool().getLateChunks(),
                                                                      benchmark::Counter::kAvgIterations);
    }
}

void engineBlockFromMemory (benchmark::State& state)
{
    runEngine (state, ZTPlayerHost::memoryMode);
}

void engineBlockFromStream (benchmark::State& state)
{
    runEngine (state, ZTPlayerHost::streamingMode);
}

/** The reference loop alone, for numVoices voices. */
void referenceLoop (benchmark::State& state)
{
    const auto numVoices = (int) state.range (0);
    const auto blockSize = (int) state.range (1);
    ZTReferenceLoop reference (fileLength);
    reference.setVoices (numVoices);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        block.clear();
        reference.render (block, blockSize);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::DoNotOptimize (block.getReadPointer (1));
    }

    report (state, numVoices, blockSize);
}

void voicesAndBlocks (benchmark::internal::Benchmark* b)
{
    for (int frames : { 64, 256 })
        for (int voices : { 0, 16, 64, 256, 500 })
            b->Args ({ voices, frames });
}
} // namespace

BENCHMARK (engineBlockFromMemory)->Apply (voicesAndBlocks)->ArgNames ({ "voices", "frames" })->Unit (benchmark::kMicrosecond);
BENCHMARK (engineBlockFromStream)->Apply (voicesAndBlocks)->ArgNames ({ "voices", "frames" })->Unit (benchmark::kMicrosecond);
BENCHMARK (referenceLoop)->Apply (voicesAndBlocks)->ArgNames ({ "voices", "frames" })->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN();
