// Real playing through the whole processor, as a host drives it: a synthetic instrument of 24
// keys x 3 velocity layers (4 s stereo 48 kHz zones written here, decay and release envelopes,
// streamed by default or from memory) and four kinds of MIDI, rendered by
// ZTAudioProcessor::processBlock at 64-, 256- and 1024-frame blocks:
//
//   dense     chords and runs that keep about 64 wave players busy
//   storm     256 notes struck and released every second, evenly spread
//   piano     a piano-like part with the sustain pedal (60 s in the full run)
//   long      8 long notes, struck again as their zones end
//   bursts    every half second one block that releases 256 notes and strikes 256 new ones
//
// Unlike ZTEngineBench, whose players hold their level, the envelopes here move: attacks, decays
// and releases keep the gain ramps moving, notes start and end all the time.
//
// Reported per run: ns_per_voice_frame (the blocks' own CPU time over the frames of the players
// busy in them), reference_ratio (that over the reference loop, ZTReferenceLoop.h, timed in the
// same program for the same number of voices and block size), voices_per_core, mean_players,
// worst_block_cpu_us and worst_cpu_budget_fraction (the slowest block by the thread's CPU time),
// and for the storm and the bursts the burst_block_cpu_us / burst_budget_fraction of the slowest
// block that releases 256 notes and strikes 256 new ones; output_hash, a hash of every output
// bit, equal in two builds when their output is the same bit for bit.
//
// The default run renders a few seconds of each; `--full` renders 60 s of each (as the figures in
// docs/performance.md were taken). Other arguments go to Google Benchmark (e.g. --benchmark_filter).
#include "engine/ZTPlayerHost.h"
#include "processor/ZTAudioProcessor.h"

#include "ZTReferenceLoop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace
{
constexpr double rate = 48000.0;
constexpr int zoneSeconds = 4;
constexpr int numKeys = 24;
constexpr int numLayers = 3;
constexpr int lowestKey = 36;
constexpr int keySpan = 2; // each zone covers two keys: 36 .. 83
constexpr int maxPlayers = 500;
double renderSeconds = 6.0;

double threadSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

using Events = std::vector<std::pair<double, juce::MidiMessage>>;

void addNote (Events& events, double start, double length, int key, int velocity, int channel = 1)
{
    events.push_back ({ start, juce::MidiMessage::noteOn (channel, key, (juce::uint8) velocity) });
    events.push_back ({ start + length, juce::MidiMessage::noteOff (channel, key) });
}

void sortByTime (Events& events)
{
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
}

int keyOf (int index)
{
    return lowestKey + index % (numKeys * keySpan);
}

/** Chords of eight notes every 0.15 s over fast runs: about 64 players busy. */
Events densePlaying (double seconds)
{
    Events events;
    juce::Random random (31);
    for (double t = 0.0; t < seconds - 1.0; t += 0.15)
    {
        const auto root = 36 + random.nextInt (16);
        for (int interval : { 0, 7, 12, 16, 19, 24, 28, 31 })
            addNote (events, t, 0.13, root + interval, 40 + random.nextInt (87));
        for (int i = 0; i < 4; ++i)
            addNote (events, t + i * 0.0375, 0.035, 60 + random.nextInt (24), 30 + random.nextInt (97));
    }
    sortByTime (events);
    return events;
}

/** 256 notes a second, one every 1/256 s, each held 0.1 s. */
Events noteStorm (double seconds)
{
    Events events;
    juce::Random random (7);
    for (int i = 0; i < (int) (seconds * 256.0) - 256; ++i)
        addNote (events, i / 256.0, 0.1, keyOf (i * 7), 1 + random.nextInt (127));
    sortByTime (events);
    return events;
}

/** Two hands over the keyboard with the sustain pedal, as a pianist plays. */
Events pianoPart (double seconds)
{
    Events events;
    juce::Random random (2718);
    const int roots[] = { 36, 41, 43, 38, 45, 40, 48, 33 };
    for (int bar = 0; bar * 2.0 < seconds - 2.0; ++bar)
    {
        const double t = bar * 2.0;
        const int root = roots[bar % 8];
        for (double half : { 0.0, 1.0 })
            for (int interval : { 0, 7, 12, 16, 19 })
                addNote (events, t + half + 0.01 * (interval % 3), 0.9, root + interval + 4, 50 + random.nextInt (77));
        for (int i = 0; i < 16; ++i)
            addNote (events, t + i * 0.125, 0.12, 64 + (root % 12) + (i % 4 == 0 ? 7 : 0), 30 + random.nextInt (97));
        events.push_back ({ t + 0.05, juce::MidiMessage::controllerEvent (1, 64, 127) });
        events.push_back ({ t + 1.95, juce::MidiMessage::controllerEvent (1, 64, 0) });
    }
    sortByTime (events);
    return events;
}

/** Eight notes held as long as their zones last, struck again as they end. */
Events longNotes (double seconds)
{
    Events events;
    for (double t = 0.0; t < seconds - 1.0; t += zoneSeconds - 0.2)
        for (int i = 0; i < 8; ++i)
            addNote (events, t, zoneSeconds - 0.3, 40 + 5 * i, 100);
    sortByTime (events);
    return events;
}

/** The 72 zone files and the preset that maps them, in a private HOME. */
struct Instrument
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zentaro-real-playing-" + juce::Uuid().toString());
    juce::File folder = root.getChildFile ("samples");
    std::unique_ptr<juce::XmlElement> preset;

    Instrument()
    {
        root.getChildFile ("home").createDirectory();
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        folder.createDirectory();

        juce::String xml = "<Zentaro><groups><group>";
        const auto length = (int) rate * zoneSeconds;
        juce::AudioBuffer<float> audio (2, length);
        for (int key = 0; key < numKeys; ++key)
            for (int layer = 0; layer < numLayers; ++layer)
            {
                const auto rootNote = lowestKey + key * keySpan;
                const auto frequency = 440.0 * std::pow (2.0, (rootNote - 69) / 12.0);
                const auto amplitude = 0.15f + 0.1f * (float) layer;
                for (int i = 0; i < length; ++i)
                {
                    const auto phase = juce::MathConstants<double>::twoPi * frequency * i / rate;
                    const auto fade = (float) std::exp (-1.2 * i / rate);
                    for (int channel = 0; channel < 2; ++channel)
                        audio.setSample (channel, i, amplitude * fade
                                                         * (float) (std::sin (phase + channel) + 0.3 * std::sin (2.0 * phase)
                                                                    + 0.1 * std::sin (3.0 * phase + layer)));
                }

                const auto name = "zone_" + juce::String (key) + "_" + juce::String (layer) + ".wav";
                auto stream = folder.getChildFile (name).createOutputStream();
                std::unique_ptr<juce::AudioFormatWriter> writer (
                    juce::WavAudioFormat().createWriterFor (stream.get(), rate, 2, 24, {}, 0));
                stream.release();
                writer->writeFromAudioSampleBuffer (audio, 0, length);

                xml << "<sample path='" << name << "' rootNote='" << rootNote << "' loNote='" << rootNote
                    << "' hiNote='" << rootNote + keySpan - 1 << "' loVel='" << 1 + layer * 43 << "' hiVel='"
                    << juce::jmin (127, 43 + layer * 43)
                    << "' attack='0.003' decay='1.5' sustain='0.4' release='0.6'/>";
            }
        xml << "</group></groups></Zentaro>";
        preset = juce::parseXML (xml);
    }

    ~Instrument() { root.deleteRecursively(); }
};

/** Blocks of one kind of MIDI through processBlock, and what they cost. */
struct Run
{
    double cpuSeconds = 0.0;
    double playerFrames = 0.0;
    double worstBlock = 0.0;
    double burstBlock = 0.0;
    std::vector<double> burstBlocks; // every burst block's CPU, for the median
    double meanPlayers = 0.0;
    int peakPlayers = 0;
    float peakLevel = 0.0f;
    juce::uint32 outputHash = 2166136261u; // of every output bit, in order (FNV-1a)

    void hashOutput (const juce::AudioBuffer<float>& buffer, int numFrames) noexcept
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            const auto* samples = buffer.getReadPointer (channel);
            for (int i = 0; i < numFrames; ++i)
            {
                juce::uint32 bits;
                std::memcpy (&bits, samples + i, sizeof (bits));
                outputHash = (outputHash ^ bits) * 16777619u;
            }
        }
    }
};

class RealPlaying
{
public:
    RealPlaying (int mode, int frames) : blockSize (frames)
    {
        instrument(); // HOME is set before the processor reads its settings
        processor = std::make_unique<ZTAudioProcessor>();
        processor->getProgramSettings().setEngineSettings (maxPlayers, mode == ZTPlayerHost::streamingMode, mode,
                                                           16384, 16384);
        processor->setPlayConfigDetails (0, 2, rate, blockSize);
        processor->prepareToPlay (rate, blockSize);

        auto& files = processor->getFileManager();
        auto document = std::make_unique<juce::XmlElement> (*instrument().preset);
        loaded = files.loadStateFromXML (document, {}, {}, {}, "Real playing", instrument().folder.getFullPathName(), 3);
        for (int waited = 0; waited < 60000 && files.isLoadInProgress(); waited += 10)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        loaded = loaded && ! files.isLoadInProgress() && processor->getSampler().getNumSounds() == numKeys * numLayers;
        // Memory copies and preloads are made on other threads: give them time to land.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    }

    ~RealPlaying()
    {
        processor->releaseResources();
        processor.reset();
    }

    bool isLoaded() const { return loaded; }

    /** Renders the events; withBurst adds one block that releases 256 notes and strikes 256
        new ones 1.5 s before the end, burstsOnly such a block every half second instead. */
    Run play (const Events& events, double seconds, bool withBurst, bool burstsOnly)
    {
        Run run;
        const auto numBlocks = (int) (seconds * rate / blockSize);
        const auto burstBlock = withBurst ? numBlocks - (int) (1.5 * rate / blockSize) : -1;
        const auto burstPeriod = juce::jmax (1, (int) (0.5 * rate / blockSize));
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        size_t next = 0;
        double playerBlocks = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            midi.clear();
            const auto blockStart = (juce::int64) b * blockSize;
            while (next < events.size() && (juce::int64) std::llround (events[next].first * rate) < blockStart + blockSize)
            {
                const auto at = (juce::int64) std::llround (events[next].first * rate) - blockStart;
                midi.addEvent (events[next].second, (int) juce::jlimit ((juce::int64) 0, (juce::int64) blockSize - 1, at));
                ++next;
            }
            if (b == burstBlock - 4)
                addBurst (midi, true, false);
            if (b == burstBlock || (burstsOnly && b % burstPeriod == 0 && b > 0))
                addBurst (midi, true, true);

            buffer.clear();
            const auto started = threadSeconds();
            processor->processBlock (buffer, midi);
            const auto cpu = threadSeconds() - started;

            const auto players = processor->getEngineStatus().wavePlayersInUse.load();
            run.cpuSeconds += cpu;
            run.playerFrames += (double) players * blockSize;
            playerBlocks += players;
            run.peakPlayers = std::max (run.peakPlayers, players);
            run.worstBlock = std::max (run.worstBlock, cpu);
            run.peakLevel = std::max (run.peakLevel, buffer.getMagnitude (0, 0, blockSize));
            if (b == burstBlock || (burstsOnly && b % burstPeriod == 0 && b > 0))
            {
                run.burstBlock = std::max (run.burstBlock, cpu);
                run.burstBlocks.push_back (cpu);
            }
            run.hashOutput (buffer, blockSize);

            if (b % 64 == 0)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        run.meanPlayers = playerBlocks / juce::jmax (1, numBlocks);
        silence();
        return run;
    }

    int getBlockSize() const { return blockSize; }

private:
    static Instrument& instrument()
    {
        static Instrument shared;
        return shared;
    }

    /** 256 note-ons (16 keys on each of 16 channels), with the note-offs of the last burst first. */
    void addBurst (juce::MidiBuffer& midi, bool strike, bool releaseFirst)
    {
        for (int channel = 1; channel <= 16 && releaseFirst; ++channel)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (channel, keyOf (k * 3)), 0);
        for (int channel = 1; channel <= 16 && strike; ++channel)
            for (int k = 0; k < 16; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (channel, keyOf (k * 3), (juce::uint8) (20 + 6 * k)), 0);
    }

    /** Every note off and the tails rendered away, so that the next run starts from silence. */
    void silence()
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::allNotesOff (channel), 0);
        for (int b = 0; b < (int) (3.0 * rate / blockSize) && (b == 0 || processor->getEngineStatus().wavePlayersInUse.load() > 0); ++b)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const int blockSize;
    std::unique_ptr<ZTAudioProcessor> processor;
    bool loaded = false;
};

Events noEvents (double)
{
    return {};
}

struct Scenario
{
    const char* name;
    Events (*make) (double seconds);
    bool withBurst, burstsOnly;
};

const Scenario scenarios[] = { { "dense", densePlaying, false, false },
                               { "storm", noteStorm, true, false },
                               { "piano", pianoPart, false, false },
                               { "long", longNotes, false, false },
                               { "bursts", noEvents, false, true } };

void realPlaying (benchmark::State& state, const Scenario& scenario, int mode, int blockSize)
{
    juce::ScopedJuceInitialiser_GUI juce;
    RealPlaying playing (mode, blockSize);
    if (! playing.isLoaded())
    {
        state.SkipWithError ("the instrument did not load");
        return;
    }

    const auto events = scenario.make (renderSeconds);
    Run run;
    for (auto _ : state)
        run = playing.play (events, renderSeconds, scenario.withBurst, scenario.burstsOnly);

    if (run.peakLevel <= 0.0f || run.playerFrames <= 0.0)
    {
        state.SkipWithError ("nothing sounded");
        return;
    }

    const auto perVoiceFrame = run.cpuSeconds / run.playerFrames;
    const auto voices = juce::jmax (1, (int) std::lround (run.meanPlayers));
    ZTReferenceLoop reference (zoneSeconds * (int) rate);
    const auto bare = reference.secondsPerVoiceFrame (voices, blockSize);
    const auto budget = blockSize / rate;

    state.counters["ns_per_voice_frame"] = perVoiceFrame * 1.0e9;
    state.counters["reference_ratio"] = perVoiceFrame / bare;
    state.counters["reference_ns"] = bare * 1.0e9;
    state.counters["voices_per_core"] = 1.0 / (perVoiceFrame * rate);
    state.counters["mean_players"] = run.meanPlayers;
    state.counters["peak_players"] = run.peakPlayers;
    state.counters["worst_block_cpu_us"] = run.worstBlock * 1.0e6;
    state.counters["output_hash"] = (double) run.outputHash; // equal in two builds: the same output bit for bit
    state.counters["worst_cpu_budget_fraction"] = run.worstBlock / budget;
    if (scenario.withBurst || scenario.burstsOnly)
    {
        state.counters["burst_block_cpu_us"] = run.burstBlock * 1.0e6;
        state.counters["burst_budget_fraction"] = run.burstBlock / budget;
        // The worst burst carries the machine's noise (a shared machine's worst block); the
        // median says what a burst usually costs.
        auto& bursts = run.burstBlocks;
        if (! bursts.empty())
        {
            std::nth_element (bursts.begin(), bursts.begin() + (long) bursts.size() / 2, bursts.end());
            state.counters["burst_block_median_us"] = bursts[bursts.size() / 2] * 1.0e6;
        }
    }
}

void registerRuns()
{
    for (int mode : { ZTPlayerHost::streamingMode, ZTPlayerHost::memoryMode })
        for (const auto& scenario : scenarios)
            for (int blockSize : { 64, 256, 1024 })
            {
                const auto name = juce::String ("realPlaying/") + scenario.name + "/"
                                  + (mode == ZTPlayerHost::streamingMode ? "stream" : "memory") + "/"
                                  + juce::String (blockSize);
                benchmark::RegisterBenchmark (name.toRawUTF8(), [&scenario, mode, blockSize] (benchmark::State& state) {
                    realPlaying (state, scenario, mode, blockSize);
                })->Iterations (1)->UseRealTime()->Unit (benchmark::kMillisecond);
            }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--full") == 0)
            renderSeconds = 60.0;
        else
            arguments.push_back (argv[i]);
    }
    auto count = (int) arguments.size();

    registerRuns();
    benchmark::Initialize (&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
