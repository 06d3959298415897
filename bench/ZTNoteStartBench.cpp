// The cost of deciding what a note-on starts in a large preset: 2,000 zones (100 keys, each with
// five velocity layers of four round-robin steps, all carrying a tag with a voice limit) and a
// pool of 256 busy players that every started zone scans for tag silencing and polyphony.
// The whole decision must stay well under 50 microseconds. Measured twice: the selection and
// silencing pieces alone, and a note-on through an engine voice that also takes a player of a
// pool of 256 (mostly busy) and starts it.
#include "ZTBenchModel.h"

#include "engine/ZTMPESampler.h"
#include "engine/ZTMPESamplerVoice.h"
#include "engine/ZTTempoManager.h"
#include "engine/ZTTuningState.h"
#include "model/ZTInstrument.h"

#include "engine/ZTPlayerPoolChoice.h"
#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTRoundRobinTable.h"
#include "engine/ZTTagSilencer.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "engine/ZTZoneKeyIndex.h"
#include "engine/ZTZoneSelector.h"
#include "foundation/ZTIdentifiers.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <memory>

namespace
{
namespace ids = ZTIdentifiers;

using Table = ZTRoundRobinTable;

constexpr int numZones = 2000;

/** Zone i of 100 keys (21..120) x 5 velocity layers x 4 round-robin steps, from memory, tagged
    "kit" and, when asked, silenced by it too. */
juce::ValueTree zoneElement (int i, bool silencedByItsTag)
{
    const auto key = 21 + i / 20, layer = (i / 4) % 5, step = 1 + i % 4;
    juce::ValueTree sample (ids::sample);
    sample.setProperty (ids::loNote, key, nullptr);
    sample.setProperty (ids::hiNote, key, nullptr);
    sample.setProperty (ids::loVel, layer * 25 + 1, nullptr);
    sample.setProperty (ids::hiVel, layer * 25 + 25 + (layer == 4 ? 2 : 0), nullptr);
    sample.setProperty (ids::seqMode, "round_robin", nullptr);
    sample.setProperty (ids::seqLength, 4, nullptr);
    sample.setProperty (ids::seqPosition, step, nullptr);
    sample.setProperty (ids::tags, "kit", nullptr);
    if (silencedByItsTag)
        sample.setProperty (ids::silencedByTags, "kit", nullptr);
    sample.setProperty (ids::playbackMode, "memory", nullptr);
    return sample;
}

struct LargePreset
{
    static constexpr int numPlayers = 256;

    ZTBenchFolders folders;
    ZTBenchInstrument instrument; // every tag name is tag 0: each zone both carries and silences it
    ZTWaveCacheRegistry registry { folders, [] { return juce::ValueTree(); } };
    juce::ValueTree groups { ids::groups };
    juce::ValueTree group { ids::group };
    juce::ReferenceCountedArray<ZTSamplerSound> zones;
    ZTZoneKeyIndex index { [this] { return zones; } };
    ZTZoneSelector::Tags tags;
    Table table;
    juce::Random random { 7 };
    ZTZoneSelector::TableRoundRobins<Table> roundRobins { table, random };
    std::array<int, 128> controllers {};
    ZTZoneSelector::HeldNotes held {};
    std::vector<ZTTagSilencer::PlayerView> players;
    std::vector<int> startCounters;
    ZTTagSilencer silencer;

    LargePreset()
    {
        groups.appendChild (group, nullptr);
        for (int i = 0; i < numZones; ++i)
        {
            auto sample = zoneElement (i, true);
            group.appendChild (sample, nullptr);
            zones.add (new ZTSamplerSound (registry, instrument, nullptr, sample, group, groups));
        }

        juce::ValueTree tag (ids::tag);
        tag.setProperty (ids::name, "kit", nullptr);
        tag.setProperty (ids::polyphony, 400, nullptr);
        tags.push_back (std::make_shared<ZTSampleTag> (tag));
        index.rebuild();

        for (int i = 0; i < numPlayers; ++i)
        {
            ZTTagSilencer::PlayerView view;
            view.zone = zones.getObjectPointer ((i * 7) % zones.size());
            view.note = 21 + i % 100;
            players.push_back (view);
            startCounters.push_back (i + 1);
        }
    }

    ZTZoneSelector::Context context()
    {
        ZTZoneSelector::Context c;
        c.controllerValues = controllers.data();
        c.heldNotes = &held;
        c.tags = &tags;
        c.roundRobins = &roundRobins;
        c.engineMode = 1;
        return c;
    }

    /** What a voice does for a note-on, short of starting the players. */
    int noteOn (int note, int velocity)
    {
        ZTRoundRobinSteps::advance (table, ZTRoundRobinSteps::noteOnEvent, false);
        const ZTZoneKeyIndex::Reader reader = index.read();
        const auto c = context();
        int releases = 0;
        ZTZoneSelector::forEachTriggered (*reader.get(), { ZTRoundRobinSteps::noteOnEvent, 1, note, note, velocity, -1, -1 }, c,
                                          [&] (ZTSamplerSound& zone, const ZTZoneSelector::Start& start) {
                                              silencer.begin (zone, start.note, &tags);
                                              for (auto& player : players)
                                                  silencer.visit (player, [&] (ZTTagSilencer::Release) { ++releases; });
                                              releases += ZTPlayerPoolChoice::choose (numPlayers,
                                                                                       [&] (int i) { return players[(size_t) i].note; },
                                                                                       [&] (int i) { return startCounters[(size_t) i]; });
                                          });
        return releases;
    }

    /** The same decision testing every zone of the preset, as a walk without the key index would. */
    int noteOnTestingEveryZone (int note, int velocity)
    {
        ZTRoundRobinSteps::advance (table, ZTRoundRobinSteps::noteOnEvent, false);
        const auto c = context();
        int started = 0;
        for (auto* zone : zones)
            started += ZTZoneSelector::isSoundTriggered (*zone, 1, note, velocity, ZTSamplerSound::attackTrigger, c) ? 1 : 0;
        return started;
    }
};

/** The same zones in an engine with a pool of 256 players, most of them busy. */
struct LargeEngine
{
    static constexpr int numPlayers = 256;

    ZTBenchFolders folders;
    juce::ValueTree preset { "Zentaro" };
    ZTInstrument model { folders, nullptr, preset };
    ZTEngineCounts counts;
    ZTTuningState tuning;
    ZTTempoManager tempo;
    ZTMPESampler engine { model, counts, tuning, tempo };
    ZTWaveCacheRegistry registry { folders, [] { return juce::ValueTree(); } };
    ZTBenchInstrument instrument;
    juce::ValueTree groups { ids::groups };
    juce::ValueTree group { ids::group };

    LargeEngine()
    {
        model.attachChildTrees();
        tempo.setSampleRate (48000.0);
        engine.setMaxVoices (numPlayers);
        engine.setEngineMode (ZTPlayerHost::memoryMode);
        engine.prepareToPlay (48000.0, 512);
        engine.rebuildBuffersIfNeeded();

        groups.appendChild (group, nullptr);
        for (int i = 0; i < numZones; ++i)
        {
            auto sample = zoneElement (i, false);
            group.appendChild (sample, nullptr);
            engine.addSound (new ZTSamplerSound (registry, instrument, nullptr, sample, group, groups));
        }

        for (int i = 0; i < numPlayers; ++i)
            noteOn (i);
    }

    /** Counted here: the engine publishes its own counts only when it renders a block. */
    int busyPlayers() const
    {
        int busy = 0;
        for (auto* player : engine.getWavePlayers())
            busy += player->getNote() >= 0 ? 1 : 0;
        return busy;
    }

    ~LargeEngine()
    {
        engine.turnOffAllVoices (false);
        engine.clearSounds();
        engine.dispatchPendingChanges();
    }

    bool noteOn (int i)
    {
        const ZTRenderEpoch::ScopedBlock block (model.getRenderEpoch());
        return engine.getMpeVoice (0)->startSounds (ZTMPESamplerVoice::noteOnEvent, 1, 21 + i % 100,
                                                    (float) (1 + (i * 37) % 127) / 127.0f, -1, -1, 0.0, 0.0f);
    }
};

// Made on first use and destroyed by main while the framework is still up.
std::unique_ptr<LargePreset> sharedPreset;

LargePreset& preset()
{
    if (sharedPreset == nullptr)
        sharedPreset = std::make_unique<LargePreset>();
    return *sharedPreset;
}

void noteOnWithKeyIndex (benchmark::State& state)
{
    auto& p = preset();
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (p.noteOn (21 + i % 100, 1 + (i * 37) % 127));
        ++i;
    }
    state.SetItemsProcessed (state.iterations());
}

void zoneTestsOfEveryZone (benchmark::State& state)
{
    auto& p = preset();
    int i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (p.noteOnTestingEveryZone (21 + i % 100, 1 + (i * 37) % 127));
        ++i;
    }
    state.SetItemsProcessed (state.iterations());
}

void noteOnThroughAnEngineVoice (benchmark::State& state)
{
    LargeEngine setup;
    // A zone started again on its own note releases its earlier player, so a fifth or so of
    // the pool is free at any time; the rest is busy and scanned.
    if (setup.busyPlayers() < LargeEngine::numPlayers * 3 / 4)
    {
        state.SkipWithError ("the pool is not busy");
        return;
    }

    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (setup.noteOn (i++));
    state.SetItemsProcessed (state.iterations());
}

void buildKeyIndex (benchmark::State& state)
{
    auto& p = preset();
    for (auto _ : state)
        benchmark::DoNotOptimize (ZTZoneKeyIndex::build (p.zones));
}
} // namespace

BENCHMARK (noteOnWithKeyIndex)->Unit (benchmark::kMicrosecond);
BENCHMARK (zoneTestsOfEveryZone)->Unit (benchmark::kMicrosecond);
BENCHMARK (noteOnThroughAnEngineVoice)->Unit (benchmark::kMicrosecond);
BENCHMARK (buildKeyIndex)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The framework is started once for the whole run and shut down after the fixtures are
    // gone: shut down at exit by a static fixture, it ran after its own statics had been
    // destroyed and crashed.
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sharedPreset.reset();
    return 0;
}
