// Tag silencing as it is heard: a closed hi-hat's start releases the playing open hi-hat on
// its wave player, by the open zone's silencing mode and decay.
#include "ZTWavePlayerFixture.h"

#include "engine/ZTTagSilencer.h"

namespace ids = ZTIdentifiers;

using SilencingHeard = ZTWavePlayerFixture;

namespace
{
    ZTTagSilencer::Tags tagsOf (const ZTTestInstrument& instrument, int polyphony = -1)
    {
        ZTTagSilencer::Tags tags;
        for (auto& name : instrument.tagNames)
        {
            juce::ValueTree tag (ids::tag);
            tag.setProperty (ids::name, name, nullptr);
            tag.setProperty (ids::polyphony, polyphony, nullptr);
            tags.push_back (std::make_shared<ZTSampleTag> (tag));
        }
        return tags;
    }
}

TEST_F (SilencingHeard, TheOpenHiHatStopsAtOnceOrReleasesByItsMode)
{
    // The level in the first 10 ms after the closed hi-hat starts, as a share of the level before.
    struct Case { const char* mode; double decay; double levelAfter10ms; };
    const Case cases[] = {
        { "fast", 0.0, 0.0 },     // cut at once
        { "normal", 0.0, 0.5 },   // its own release of 0.2 s: still sounding 10 ms later, silent after it
        { "fast", 0.05, 0.2 },    // released over the silencing decay
    };

    for (auto& c : cases)
    {
        ZTSamplerSound& open = makeZone ({ 44100.0, 1, 88200, 441.0, 0.5f },
                                         { { ids::silencedByTags, "hihat" }, { ids::silencingMode, c.mode },
                                           { ids::silencingDecay, c.decay }, { ids::release, 0.2 } });
        ZTSamplerSound& closed = makeZone ({ 44100.0, 1, 88200, 882.0, 0.5f }, { { ids::tags, "hihat" } });

        const auto tags = tagsOf (instrument);

        start (open, 46);
        const auto before = render (4410);
        const auto level = rms (before, 2205, 2205);
        ASSERT_GT (level, 0.05) << c.mode;

        ZTTagSilencer silencer;
        silencer.begin (closed, 42, &tags);
        silencer.visit (ZTTagSilencer::viewOf (player), [this] (ZTTagSilencer::Release r) {
            player.stopNote (r.allowTailOff, r.releaseTime);
        });

        const auto after = render (13230);
        if (c.levelAfter10ms > 0.0)
            EXPECT_GT (rms (after, 0, 441), c.levelAfter10ms * level) << c.mode << " " << c.decay;
        else
            EXPECT_LT (rms (after, 128, 441), 1.0e-4) << c.mode << " " << c.decay;
        EXPECT_LT (rms (after, 13230 - 2205, 2205), 1.0e-4) << c.mode << " " << c.decay;
        EXPECT_TRUE (ZTTagSilencer::viewOf (player).zone == nullptr) << "the player is free again";
        player.reset();
    }
}

TEST_F (SilencingHeard, ATagLimitOfTwoLeavesTwoOfThreeNotesSounding)
{
    ZTSamplerSound& pad = makeZone ({ 44100.0, 1, 88200, 441.0, 0.5f }, { { ids::tags, "pad" } });
    const auto tags = tagsOf (instrument, 2);

    juce::ReferenceCountedArray<ZTWavePlayer> pool;
    for (int i = 0; i < 3; ++i)
    {
        pool.add (new ZTWavePlayer (host, tempo, epoch, i + 1));
        pool.getLast()->prepareToPlay (rate, 512);
    }

    ZTTagSilencer silencer;
    for (int i = 0; i < 3; ++i)
    {
        const auto note = 60 + i;
        silencer.silencePool (pad, note, &tags, pool);
        pool[i]->setVoice (&voice);
        pool[i]->startNote (note, 1.0f, &pad, 0.0, i + 1, 0.0f);
        render (*pool[i], 2205);
    }

    // The third note kept itself and the first player of the pool; the second was cut.
    int sounding = 0;
    for (auto* p : pool)
        sounding += rms (render (*p, 1024), 512, 512) > 0.01 ? 1 : 0;
    EXPECT_EQ (sounding, 2);
    EXPECT_TRUE (pool[1]->isFree());
}
