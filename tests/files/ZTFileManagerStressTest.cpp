#include "ZTFileManagerTestSupport.h"

#include <thread>

// Loads and unloads follow each other while a render thread plays whatever the engine holds.
// Under the thread sanitizer this shows that the loading threads, the message thread and the
// audio thread never touch the engine, the model or the sample files at the same time; in any
// build, that no block plays a preset whose samples are only partly loaded.
TEST (ZTFileManagerStress, LoadsAndUnloadsWhileTheAudioThreadRenders)
{
    constexpr int numZones = 32;
    constexpr int numLoads = 200;

    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    ZTTestFileManagerHost host;
    auto& files = host.fileManager;
    host.expectedSounds = numZones;
    const auto preset = ZTTestPresetWriter::makePreset (temp.get(), numZones, {}, 0.02);

    std::atomic<bool> rendering { true };
    std::atomic<int> audibleBlocks { 0 };
    std::thread audioThread ([&] {
        const ZTLog::RealtimeScope realtime;
        juce::AudioBuffer<float> buffer (2, 256);
        while (rendering)
        {
            if (host.renderBlock (buffer) > 0.0f)
                ++audibleBlocks;
            std::this_thread::yield();
        }
    });

    juce::Random random (7);
    for (int i = 0; i < numLoads; ++i)
    {
        auto document = std::make_unique<juce::XmlElement> (*preset);
        ASSERT_TRUE (files.loadStateFromXML (document, {}, {}, {}, "Stress", temp.get().getFullPathName(), 3));

        // Let some loads finish and play, cut others short by the next load or an unload.
        if (i % 10 == 0)
        {
            const auto heardBefore = audibleBlocks.load();
            ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return audibleBlocks > heardBefore; }));
        }
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (random.nextInt (3));
        }

        if (random.nextBool())
            files.unloadPreset (random.nextBool(), true);
    }

    rendering = false;
    audioThread.join();

    EXPECT_EQ (host.halfLoadedBlocks.load(), 0) << "sounds in the engine: " << host.lastHalfLoadedCount.load();
    EXPECT_GT (audibleBlocks.load(), 0);
}
