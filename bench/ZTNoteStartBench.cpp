// The cost of deciding what a note-on starts in a large preset: 2,000 zones (100 keys, each with
// five velocity layers of four round-robin steps, all carrying a tag with a voice limit) and a
// pool of 256 busy players that every started zone scans for tag silencing and polyphony.
// The whole decision must stay well under 50 microseconds.
#include "ZTBenchModel.h"

#include "engine/ZTPlayerPoolChoice.h"
#include "engine/ZTRoundRobinSteps.h"
#include "engine/ZTRoundRobinTable.h"
#include "engine/ZTTagSilencer.h"
#include "engine/ZTWaveCacheRegistry.h"
#include "engine/ZTZoneKeyIndex.h"
#include "engine/ZTZoneSelector.h"
#include "model/ZTIdentifiers.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
namespace ids = ZTIdentifiers;

using Table = ZTRoundRobinTable;

struct LargePreset
{
    static constexpr int numPlayers = 256;

    juce::ScopedJuceInitialiser_GUI juce;
    ZTBenchFolders folders;
    ZTBenchInstrument instrument; // every tag name is tag 0: each zone both carries and silences it
    ZTWaveCacheRegistry registry { folders, [] { return juce::ValueTree(); } };
    juce::ValueTree groups { ids::groups };
    juce::ValueTree group { ids::group };
    juce::ReferenceCountedArray<ZTSamplerSound> zones;
    ZTZoneKeyIndex index { [this] { return zones; } };
    ZTZoneSelector::Tags tags;
    Table table;
    ZTZoneSelector::TableRoundRobins<Table> roundRobins { table };
    std::array<int, 128> controllers {};
    ZTZoneSelector::HeldNotes held {};
    std::vector<ZTTagSilencer::PlayerView> players;
    std::vector<int> startCounters;
    ZTTagSilencer silencer;
    juce::Random random { 7 };

    LargePreset()
    {
        groups.appendChild (group, nullptr);
        for (int key = 21; key < 121; ++key)
            for (int layer = 0; layer < 5; ++layer)
                for (int step = 1; step <= 4; ++step)
                {
                    juce::ValueTree sample (ids::sample);
                    sample.setProperty (ids::loNote, key, nullptr);
                    sample.setProperty (ids::hiNote, key, nullptr);
                    sample.setProperty (ids::loVel, layer * 25 + 1, nullptr);
                    sample.setProperty (ids::hiVel, layer * 25 + 25 + (layer == 4 ? 2 : 0), nullptr);
                    sample.setProperty (ids::seqMode, "round_robin", nullptr);
                    sample.setProperty (ids::seqLength, 4, nullptr);
                    sample.setProperty (ids::seqPosition, step, nullptr);
                    sample.setProperty (ids::tags, "kit", nullptr);
                    sample.setProperty (ids::silencedByTags, "kit", nullptr);
                    sample.setProperty (ids::playbackMode, "memory", nullptr);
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
        ZTRoundRobinSteps::advance (table, ZTRoundRobinSteps::noteOnEvent, false, random);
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
        ZTRoundRobinSteps::advance (table, ZTRoundRobinSteps::noteOnEvent, false, random);
        const auto c = context();
        int started = 0;
        for (auto* zone : zones)
            started += ZTZoneSelector::isSoundTriggered (*zone, 1, note, velocity, ZTSamplerSound::attackTrigger, c) ? 1 : 0;
        return started;
    }
};

LargePreset& preset()
{
    static LargePreset p;
    return p;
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

void buildKeyIndex (benchmark::State& state)
{
    auto& p = preset();
    for (auto _ : state)
        benchmark::DoNotOptimize (ZTZoneKeyIndex::build (p.zones));
}
} // namespace

BENCHMARK (noteOnWithKeyIndex)->Unit (benchmark::kMicrosecond);
BENCHMARK (zoneTestsOfEveryZone)->Unit (benchmark::kMicrosecond);
BENCHMARK (buildKeyIndex)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
