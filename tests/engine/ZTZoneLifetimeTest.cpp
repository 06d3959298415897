#include "ZTEngineTestFixture.h"

#include "engine/ZTSampleLoader.h"
#include "engine/ZTStreamingThreadPool.h"
#include "model/ZTGroup.h"
#include "foundation/ZTLog.h"
#include "support/ZTMessageLoop.h"

#include <atomic>
#include <thread>

// Zones, their groups and their files go away while notes play them: a preset unloads, the sample
// editor deletes a zone or a group, undo brings it back. Nothing that a block or a chunk job can
// still read may be freed by then. Run under the address and thread sanitizers, these tests show
// it; in every build they check that removed zones fall silent and restored ones sound again.

namespace
{
namespace ids = ZTIdentifiers;

/** A looping sine, long enough that its notes stream from disk past the preload. */
ZTTestSine loopingSine (int index)
{
    ZTTestSine sine;
    sine.sampleRate = ZTEngineTestFixture::rate;
    sine.lengthInSamples = 2 * (int) ZTEngineTestFixture::rate;
    sine.frequency = 220.0 + 55.0 * index;
    sine.bitsPerSample = 16;
    return sine;
}

struct ZoneLifetimeCase
{
    const char* name;
    int engineMode;
};

class ZTZoneLifetimeTest : public ZTEngineTestFixture, public ::testing::WithParamInterface<ZoneLifetimeCase>
{
protected:
    static constexpr int numGroups = 4;
    static constexpr int zonesPerGroup = 3;

    ZTZoneLifetimeTest() : ZTEngineTestFixture (GetParam().engineMode)
    {
        for (int i = 0; i < numGroups * zonesPerGroup; ++i)
            writeSineFile (temp / fileName (i), loopingSine (i));

        model.setGroupServices (&engineServices);
        engine->setPreloadBufferSize (4096);
        engine->setReadBufferSize (4096);
        engine->rebuildBuffersIfNeeded();
    }

    ~ZTZoneLifetimeTest() override
    {
        engine->turnOffAllVoices (false);
        engine->clearSounds();
        model.clear();
        registry.clear();
    }

    /** A preset of numGroups groups of looping zones over their own files, built and loaded. */
    void loadLoopingPreset()
    {
        juce::ValueTree groupsTree (ids::groups);
        for (int g = 0; g < numGroups; ++g)
        {
            juce::ValueTree group (ids::group);
            for (int z = 0; z < zonesPerGroup; ++z)
            {
                const auto length = loopingSine (0).lengthInSamples;
                group.appendChild (sample ({ { ids::path, fileName (g * zonesPerGroup + z) }, { ids::rootNote, 60 },
                                             { ids::attack, 0.0 }, { ids::release, 0.0 }, { ids::sustain, 1.0 },
                                             { ids::loopEnabled, true }, { ids::loopStart, length / 3 },
                                             { ids::loopEnd, length - 100 } }),
                                   nullptr);
            }
            groupsTree.appendChild (group, nullptr);
        }

        loadPreset ({ groupsTree });
        engineServices.beginSampleLoad();
        ASSERT_TRUE (dispatchUntil ([this] { return allZonesReady(); }));
        engine->rebuildBuffersIfNeeded();
        engine->getZoneIndex().rebuild();
    }

    static juce::String fileName (int index) { return "Loop" + juce::String (index) + ".wav"; }

    bool allZonesReady() const
    {
        for (const auto& group : model.getGroups())
            for (auto* z : group->getSampleSounds())
                if (! static_cast<ZTSamplerSound*> (z)->isFileInfoReady())
                    return false;
        return true;
    }

    juce::ValueTree groupsElement() { return preset.getChildWithName (ids::groups); }

    /** Everything an unload does to the engine, the model and the files, in the file manager's
        order. */
    void unloadPreset()
    {
        engine->turnOffAllVoices (false);
        engine->clearSounds();
        model.clear();
        registry.clear();
        model.getRenderEpoch().collect();
    }

    bool noLoaderIsBusy() const
    {
        for (auto* player : engine->getWavePlayers())
            if (auto* loader = player->getLoader(); loader != nullptr && loader->isBusy())
                return false;
        return true;
    }

    /** Renders blocks on a thread of its own, as the host's audio thread does, holding notes
        60, 64 and 67 from the first block on. */
    struct AudioThread
    {
        explicit AudioThread (ZTZoneLifetimeTest& t) : test (t), thread ([this] { run(); }) {}

        ~AudioThread()
        {
            running = false;
            thread.join();
        }

        void run()
        {
            const ZTLog::RealtimeScope realtime;
            juce::AudioBuffer<float> output (2, blockSize);
            juce::MidiBuffer chord, none;
            for (auto note : { 60, 64, 67 })
                chord.addEvent (noteOn (note, 100), 0);

            for (bool first = true; running; first = false)
            {
                output.clear();
                test.renderBlock (output, first ? chord : none, blockSize);
                if (output.getMagnitude (0, 0, blockSize) > 0.01f)
                    ++audibleBlocks;
                ++blocks;
            }
        }

        ZTZoneLifetimeTest& test;
        std::atomic<bool> running { true };
        std::atomic<int> blocks { 0 }, audibleBlocks { 0 };
        std::thread thread;
    };

    /** Waits (running the message loop) until the audio thread has rendered a few more blocks. */
    static void letBlocksRun (AudioThread& audio, int count)
    {
        const auto target = audio.blocks.load() + count;
        dispatchUntil ([&] { return audio.blocks.load() >= target; });
    }

    /** Peak of the main output over a few blocks rendered here, with notes 60, 64 and 67 held. */
    float peakOfHeldChord()
    {
        const auto audio = render (8 * blockSize, { { 0, noteOn (60, 100) }, { 0, noteOn (64, 100) }, { 0, noteOn (67, 100) } });
        const auto peak = audio.getMagnitude (0, 2 * blockSize, 6 * blockSize);
        render (2 * blockSize, { { 0, noteOff (60) }, { 0, noteOff (64) }, { 0, noteOff (67) } });
        return peak;
    }

    ZTEngineGroupServices engineServices { registry, model, *engine };
    juce::UndoManager undo;
};

const ZoneLifetimeCase lifetimeCases[] = {
    { "Streamed", ZTPlayerHost::streamingMode },
    { "InMemory", ZTPlayerHost::memoryMode },
};

INSTANTIATE_TEST_SUITE_P (Modes, ZTZoneLifetimeTest, ::testing::ValuesIn (lifetimeCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

// Chunk jobs held back in the pool when the preset goes: clearing the engine waits for every one
// of them, so the files the registry deletes next are read by nobody.
TEST_P (ZTZoneLifetimeTest, ClearingTheEngineLeavesNoChunkJobInFlight)
{
    loadLoopingPreset();
    render (4 * blockSize, { { 0, noteOn (60) }, { 0, noteOn (64) } });

    auto& pool = engine->getStreamingPool();
    pool.setPaused (true);
    render (blockSize, { { 0, noteOn (67) }, { 0, noteOn (72) } }); // new streams ask for chunks now

    engine->turnOffAllVoices (false);
    engine->clearSounds();
    EXPECT_TRUE (noLoaderIsBusy());

    pool.setPaused (false);
    unloadPreset();
}

// Waking a sleeping pool thread is a system call, so the audio thread makes at most one per
// block, however many chunks the block's players ask for; every chunk is still read by the
// pool and the notes go on sounding past their preloads.
TEST_P (ZTZoneLifetimeTest, ABlockWakesThePoolAtMostOnceAndEveryChunkIsRead)
{
    loadLoopingPreset();
    auto& pool = engine->getStreamingPool();
    const auto wakeUpsBefore = pool.getWakeUpsByCallers();
    const auto chunksBefore = pool.getJobsRun();

    render (blockSize, { { 0, noteOn (60) }, { 0, noteOn (64) }, { 0, noteOn (67) }, { 0, noteOn (72) } });
    EXPECT_LE (pool.getWakeUpsByCallers() - wakeUpsBefore, 1);

    const auto start = juce::Time::getMillisecondCounter();
    while (! noLoaderIsBusy() && juce::Time::getMillisecondCounter() - start < (juce::uint32) ZTHungAfterMs)
        std::this_thread::yield();
    ASSERT_TRUE (noLoaderIsBusy());

    const auto streamed = GetParam().engineMode == ZTPlayerHost::streamingMode;
    EXPECT_EQ (pool.getJobsRun() - chunksBefore >= 4, streamed);

    constexpr int blocks = 32;
    const auto audio = render (blocks * blockSize);
    EXPECT_LE (pool.getWakeUpsByCallers() - wakeUpsBefore, 1 + blocks);
    EXPECT_TRUE (isClean (audio));
    EXPECT_GT (rms (audio, audio.getNumSamples() - 4096, 4096), 0.01); // well past the 4,096-frame preload

    engine->turnOffAllVoices (false);
    unloadPreset();
}

// Presets of streamed zones load and unload in a loop while their notes play and stream; each
// unload comes a random number of blocks after the notes started, so it meets chunk jobs at every
// stage: queued, reading, landed.
TEST_P (ZTZoneLifetimeTest, PresetsUnloadWhileTheirNotesStream)
{
    juce::Random random (20261219);
    for (int round = 0; round < 24; ++round)
    {
        loadLoopingPreset();
        const auto blocks = 1 + random.nextInt (6);
        std::vector<std::pair<int, juce::MidiMessage>> notes;
        for (int n = 0; n < 4; ++n)
            notes.push_back ({ random.nextInt (blocks * blockSize), noteOn (48 + random.nextInt (36)) });
        const auto audio = render (blocks * blockSize, notes);
        EXPECT_TRUE (isClean (audio));

        unloadPreset();
        EXPECT_TRUE (noLoaderIsBusy());
        EXPECT_EQ (registry.size(), 0);
    }
}

// The sample editor deletes zones and groups of a playing preset and undo brings them back, while
// another thread renders the held chord all the time.
TEST_P (ZTZoneLifetimeTest, ZonesAndGroupsComeAndGoThroughThePresetTreeWhileTheyPlay)
{
    loadLoopingPreset();
    ASSERT_GT (peakOfHeldChord(), 0.05f);

    {
        AudioThread audio (*this);
        letBlocksRun (audio, 4);

        juce::Random random (43);
        for (int round = 0; round < 12; ++round)
        {
            auto groups = groupsElement();
            auto group = groups.getChild (random.nextInt (groups.getNumChildren()));

            // One zone goes and comes back, then the whole group does.
            undo.beginNewTransaction();
            group.removeChild (random.nextInt (group.getNumChildren() - 1), &undo); // the last child is `effects`
            letBlocksRun (audio, 2);
            undo.undo();
            engineServices.beginSampleLoad();
            letBlocksRun (audio, 2);

            undo.beginNewTransaction();
            groups.removeChild (group, &undo);
            letBlocksRun (audio, 2);
            undo.undo();
            engineServices.beginSampleLoad();
            letBlocksRun (audio, 2);

            model.getRenderEpoch().collect();
        }

        EXPECT_GT (audio.audibleBlocks.load(), 0);
    }

    ASSERT_TRUE (dispatchUntil ([this] { return allZonesReady(); }));
    EXPECT_EQ (engine->getNumSounds(), numGroups * zonesPerGroup) << "every zone is back in the engine";
    engine->turnOffAllVoices (false); // the audio thread's chord is still held
    render (4 * blockSize);
    EXPECT_GT (peakOfHeldChord(), 0.05f) << "the restored preset plays";

    // Without its groups the preset is silent at once: no player keeps a removed zone.
    undo.beginNewTransaction();
    auto groups = groupsElement();
    while (groups.getNumChildren() > 0)
        groups.removeChild (0, &undo);
    EXPECT_EQ (engine->getNumSounds(), 0);
    EXPECT_EQ (registry.size(), 0) << "no file is kept for a zone that is gone";
    EXPECT_EQ (peakOfHeldChord(), 0.0f);
}
