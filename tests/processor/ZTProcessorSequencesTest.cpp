// Note sequences across preset loads, as a host drives the processor: every load ends with all
// sequence players idle, while a key pressed in the first block after it still starts its own.
#include "processor/ZTAudioProcessor.h"

#include "support/ZTMessageLoop.h"
#include "support/ZTScopedTemporaryHome.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

// Key 60 starts the first sequence, which loops for as long as the key is held.
const char* const presetXml = R"(
<Zentaro>
  <groups><group><sample path="sine.wav" rootNote="60" loNote="0" hiNote="127"/></group></groups>
  <midi>
    <note note="60"><binding level="instrument" type="note_sequence" seqIndex="0" seqLoopMode="forward"/></note>
  </midi>
  <noteSequences>
    <sequence length="2"><note position="0" note="64"/><note position="1" note="67"/></sequence>
  </noteSequences>
</Zentaro>)";

struct SequencesAcrossLoads : ::testing::Test
{
    const ZTScopedTemporaryHome home;
    juce::File folder = home.getTemporaryFolder().getChildFile ("preset");
    ZTAudioProcessor processor;
    const ZTSequenceName keySequence = ZTSequenceName::forNote (60, 0);

    SequencesAcrossLoads()
    {
        folder.createDirectory();
        writeSineFile (folder.getChildFile ("sine.wav"), {});
        processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    /** Loads the preset and waits until its samples have loaded and the audio plays again. */
    bool loadPreset()
    {
        auto preset = juce::parseXML (presetXml);
        auto& files = processor.getFileManager();
        return files.loadStateFromXML (preset, {}, {}, {}, "Sequences", folder.getFullPathName(), 3)
               && ZTRunMessageLoopUntil ([&] { return ! files.isLoadInProgress(); });
    }

    void renderBlock (bool pressKey)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        if (pressKey)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        processor.processBlock (buffer, midi);
    }

    int numPlayersNotIdle()
    {
        auto& sequences = processor.getSequenceManager();
        int count = 0;
        for (int i = 0; i < ZTSequenceManager::numPlayers; ++i)
            count += sequences.getPlayer (i).getState() != ZTSequencePlayer::idle ? 1 : 0;
        return count;
    }

    int keySequencePlayer() { return processor.getSequenceManager().findPlayerIndex (keySequence); }
};
} // namespace

TEST_F (SequencesAcrossLoads, ALoadResetsEveryPlayerAndForgetsTheirNames)
{
    ASSERT_TRUE (loadPreset());
    renderBlock (true);
    processor.getSequenceManager().postSequencePlaying ({ 0, true, ZTSequenceName::fromText ("control") });
    renderBlock (false);
    ASSERT_GE (keySequencePlayer(), 0);
    ASSERT_EQ (numPlayersNotIdle(), 2);

    // The held key would keep its sequence looping; the next load ends it all the same.
    ASSERT_TRUE (loadPreset());
    renderBlock (false);
    EXPECT_EQ (numPlayersNotIdle(), 0);
    EXPECT_EQ (keySequencePlayer(), -1);
    EXPECT_EQ (processor.getSequenceManager().findPlayerIndex (ZTSequenceName::fromText ("control")), -1);
}

TEST_F (SequencesAcrossLoads, AKeyOfTheFirstBlockAfterALoadKeepsItsSequence)
{
    ASSERT_TRUE (loadPreset());
    renderBlock (true);
    ASSERT_GE (keySequencePlayer(), 0);

    ASSERT_TRUE (loadPreset());
    renderBlock (true);
    EXPECT_GE (keySequencePlayer(), 0);
    EXPECT_EQ (numPlayersNotIdle(), 1);
}
