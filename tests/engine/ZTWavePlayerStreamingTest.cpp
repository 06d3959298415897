// Frames from the stream against frames from memory, the group effect chains a note plays
// through, velocity bindings on group filters, and the render path's allocations.

#include "ZTWavePlayerFixture.h"
#include "effects/ZTFilterProcessor.h"
#include "effects/ZTOnePoleLowPassFilterProcessor.h"
#include "support/allocation/ZTAllocationCounter.h"

#include <cmath>

namespace ids = ZTIdentifiers;

namespace
{
// Both players share one host, tempo manager and epoch. The engine mode sits on that host, so a
// test has to set it before it starts a note on either player.
struct PlayerStreamFixture : ZTWavePlayerFixture
{
    // Gets neither a stream source nor a thread pool, so its notes have to start while the host is
    // in memory mode. In streaming mode it would have nothing to read from.
    ZTWavePlayer memoryPlayer { host, tempo, epoch, 1 };

    PlayerStreamFixture() { memoryPlayer.prepareToPlay (rate, 512); }

    /** Plays the same note on a memory player and a streaming player and returns both outputs. */
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> renderBothWays (ZTSamplerSound& z, int note,
                                                                                  int numSamples, int blockSize,
                                                                                  int glideFrom = -1)
    {
        // The memory pass is rendered to its end before the host is switched, since the mode is
        // shared and the two passes must not overlap.
        host.engineMode = ZTPlayerHost::memoryMode;
        memoryPlayer.setGlide (glideFrom, 0.3f);
        memoryPlayer.startNote (note, 0.8f, &z, 0.0, 1, 0.0f);
        auto fromMemory = render (memoryPlayer, numSamples, blockSize);

        host.engineMode = ZTPlayerHost::streamingMode;
        // The glide belongs to a player and is set before the start that uses it, so both players
        // get the same value here. Cases without a glide pass -1.
        player.setGlide (glideFrom, 0.3f);
        start (z, note, 0.8f);
        // Without this check a player that fell back to memory would match the first pass bit for
        // bit, and the comparison would prove nothing about the stream.
        EXPECT_EQ (player.getPlaybackMode(), ZTPlayerHost::streamingMode);
        auto fromStream = render (player, numSamples, blockSize);

        return { std::move (fromMemory), std::move (fromStream) };
    }
};

// Note and root are both 60, so a block of 64 output frames moves the read position by 64. Each
// block also needs the five frames behind its end, which makes 64 + 5 = 69 for the first read and
// 64 new ones for each later read.
TEST_F (PlayerStreamFixture, RatioOneReadsSixtyNineFramesAndKeepsFiveAsHistory)
{
    host.engineMode = ZTPlayerHost::streamingMode;
    auto& z = makeZone ({}, { { ids::rootNote, 60 } });
    start (z, 60);
    render (64 * 3);

    ASSERT_EQ (stream.starts, 1);
    // An assertion rather than an expectation, because the lines below index the first three reads
    // and would run past the vector if a block had not asked for frames.
    ASSERT_EQ (stream.reads.size(), 3u);
    // The first block needs frames 0 .. 68; the next starts at frame 64, whose five frames
    // 64 .. 68 come from the history, so the stream continues at 69.
    EXPECT_EQ (stream.reads[0].destStart, 0);
    EXPECT_EQ (stream.reads[0].count, 69);
    EXPECT_EQ (stream.reads[0].position, 0);
    // The five kept frames sit at the front of the read buffer, so new frames go in behind them,
    // from index 5.
    EXPECT_EQ (stream.reads[1].destStart, 5);
    EXPECT_EQ (stream.reads[1].count, 64);
    EXPECT_EQ (stream.reads[1].position, 69);
    // 69 + 64 = 133: the stream is read on without a gap and without reading a frame twice.
    EXPECT_EQ (stream.reads[2].position, 133);
}

TEST_F (PlayerStreamFixture, StreamedAndInMemoryPlayersRenderTheSame)
{
    struct Case { int channels; double seconds; int note, blockSize, glideFrom; };
    const Case cases[] = {
        { 1, 1.0, 60, 64, -1 },
        { 2, 1.0, 67, 100, -1 },   // a fifth up, blocks that are not whole slices
        { 2, 1.0, 36, 512, -1 },   // two octaves down
        { 1, 1.0, 72, 64, 60 },    // gliding
        { 2, 0.2, 62, 128, -1 },   // the zone ends while rendering
        { 1, 8.0, 124, 512, -1 },  // ratio 16: a block reads more than a preload-sized stretch
    };

    for (auto& c : cases)
    {
        ZTTestSine sine;
        sine.numChannels = c.channels;
        sine.lengthInSamples = (int) (c.seconds * 44100);
        // Pan and attack are set so that the comparison also runs through gains that differ per
        // channel and an envelope that is still moving, not just through the copied frames.
        auto& z = makeZone (sine, { { ids::rootNote, 60 }, { ids::pan, 30 }, { ids::attack, 0.01 } });
        // The recording stream serves all cases. Reads left from an earlier zone would be held
        // against this zone's end further down.
        stream.reads.clear();

        auto [fromMemory, fromStream] = renderBothWays (z, c.note, 22050, c.blockSize, c.glideFrom);
        // Two silent outputs would be bit-identical too, so the memory pass has to be audible
        // first.
        EXPECT_GT (rms (fromMemory, 0, 8000), 0.01) << c.note;
        EXPECT_TRUE (ZTTestSignals::bitIdentical (fromMemory, fromStream)) << c.note << " in blocks of " << c.blockSize;

        // The effective end is the last frame that may be read, so it counts as inside: a read of
        // 69 frames at position 0 ends on frame 68, hence the - 1.
        for (auto& read : stream.reads)
            EXPECT_LE (read.position + read.count - 1, z.getEffectiveEnd()) << c.note;

        // The short zone has 8820 frames. Two semitones up the ratio is about 1.122, so it lasts
        // some 7860 output frames, well inside the 22050 rendered, and both players must have
        // freed themselves by then.
        if (c.seconds < 0.5)
        {
            EXPECT_TRUE (player.isFree() && memoryPlayer.isFree());
        }

        player.reset();
        memoryPlayer.reset();
    }
}

// The same comparison with the player's own loader in place of the recording stream. Chunks arrive
// from two pool threads while blocks are rendered, and the result still has to equal the memory
// player's.
TEST_F (PlayerStreamFixture, PlayerStreamsThroughItsOwnLoaderLikeMemory)
{
    auto pool = std::make_shared<ZTStreamingThreadPool> (2);
    // No stream source is set on this player. Being given a pool is what gives it a loader to take
    // its frames from.
    ZTWavePlayer streaming { host, tempo, epoch, 2, pool };
    streaming.prepareToPlay (rate, 512);
    streaming.setReadBufferSize (2048);
    ASSERT_NE (streaming.getLoader(), nullptr);

    struct Case { bool looping; int note, blockSize; };
    for (auto c : { Case { false, 60, 64 }, Case { false, 67, 512 }, Case { true, 60, 128 }, Case { true, 60, 100 } })
    {
        ZTTestSine sine;
        sine.numChannels = 2;
        sine.lengthInSamples = 30000;
        auto& z = makeZone (sine, { { ids::rootNote, 60 }, { ids::loopEnabled, c.looping }, { ids::loopStart, 6000 },
                                    { ids::loopEnd, 9000 }, { ids::loopCrossfade, 1500 }, { ids::release, 0.05 } });
        // Far shorter than the 30000 samples of the file, so the note cannot be played from the
        // preload alone and depends on chunks the loader brings.
        z.setPreloadSize (4096);

        host.engineMode = ZTPlayerHost::memoryMode;
        memoryPlayer.startNote (c.note, 1.0f, &z, 0.0, 1, 0.0f);
        // 40000 frames go past the end of the file. A note without a loop ends on the way, at
        // about frame 20000 for note 67, while a looping one must still sound.
        const auto fromMemory = render (memoryPlayer, 40000, c.blockSize);

        host.engineMode = ZTPlayerHost::streamingMode;
        streaming.startNote (c.note, 1.0f, &z, 0.0, 1, 0.0f);
        const auto fromStream = render (streaming, 40000, c.blockSize);

        // Samples 30000 to 34000 lie behind the end of the unlooped file, so sound there comes
        // from the loop. An rms is never negative, so the bound of -1 switches the check off for
        // the other cases.
        EXPECT_GT (rms (fromStream, 30000, 4000), c.looping ? 0.05 : -1.0);
        // The largest difference is taken instead of a bit comparison because the looping cases
        // are allowed 1.0e-6. The others are held to 0, which still means equal samples.
        auto largest = 0.0f;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 40000; ++i)
                largest = juce::jmax (largest, std::abs (fromMemory.getSample (channel, i) - fromStream.getSample (channel, i)));
        // The loop crossfade is computed by the zone for the stream and by the player in memory.
        EXPECT_LE (largest, c.looping ? 1.0e-6f : 0.0f) << c.note << (c.looping ? " looping" : "");

        memoryPlayer.reset();
        streaming.reset();
        // The reset does not wait for a chunk that is still being read, so the loader has to
        // become idle before the next case starts a note on this player.
        while (streaming.getLoader()->isBusy())
            juce::Thread::sleep (1);
        render (streaming, 1); // a free player lets the loader drop a chunk that landed late
    }
}

// Follows the zone's reference count through a note. A player takes one reference at the start and
// gives it up only when released sounds are collected, and not even then while its loader still
// has a request open on the zone.
TEST_F (PlayerStreamFixture, ZoneOutlivesTheChunkItsLoaderStillReads)
{
    ZTTestSine sine;
    auto& z = makeZone (sine, {});
    z.setPreloadSize (2048);
    // The group and others may hold references of their own, so the checks count from this value
    // and not from zero.
    const auto before = z.getReferenceCount();

    // Memory mode: the reference goes as soon as the engine collects.
    start (z, 60);
    EXPECT_EQ (z.getReferenceCount(), before + 1);
    player.reset();
    // The reset frees the player but keeps the reference. It takes the separate collecting call
    // below to let go of it.
    EXPECT_EQ (z.getReferenceCount(), before + 1);
    player.collectReleasedSounds();
    EXPECT_EQ (z.getReferenceCount(), before);

    // A pool without threads never loads the chunk requested at the start.
    auto streaming = std::make_unique<ZTWavePlayer> (host, tempo, epoch, 3, std::make_shared<ZTStreamingThreadPool> (0));
    streaming->prepareToPlay (rate, 512);
    streaming->setReadBufferSize (2048);
    host.engineMode = ZTPlayerHost::streamingMode;
    streaming->startNote (60, 1.0f, &z, 0.0, 1, 0.0f);
    // 4096 frames reach beyond the preload of 2048, and the chunk that would follow never comes.
    // The player has to get through these blocks without waiting for it.
    render (*streaming, 4096, 512);
    ASSERT_TRUE (streaming->getLoader()->isBusy());

    streaming->reset();
    // Collecting is tried directly after the reset and again after a block rendered by the free
    // player. Neither may drop the reference, because the request on the zone is still open.
    streaming->collectReleasedSounds();
    render (*streaming, 512, 512);
    streaming->collectReleasedSounds();
    EXPECT_EQ (z.getReferenceCount(), before + 1);

    // Destroying the player ends the open request as well, and only then does the count return to
    // its starting value.
    streaming.reset();
    EXPECT_EQ (z.getReferenceCount(), before);
}

TEST_F (PlayerStreamFixture, StreamingNoteWithoutSourcePlaysSilence)
{
    host.engineMode = ZTPlayerHost::streamingMode;
    player.setStreamSource (nullptr);
    auto& z = makeZone ({}, {});
    start (z, 60);
    EXPECT_EQ (render (1024).getMagnitude (0, 1024), 0.0f);
    // The note keeps its player although it has nothing to play. A zone whose file is missing
    // behaves differently: there the player frees itself while rendering.
    EXPECT_FALSE (player.isFree());
}

//==============================================================================
juce::ValueTree effect (const ZTZoneTestFixture::Attributes& attributes)
{
    return ZTZoneTestFixture::element (ids::effect, attributes);
}

juce::ValueTree effects (std::initializer_list<juce::ValueTree> list)
{
    return ZTZoneTestFixture::element (ids::effects, {}, list);
}

// Passes names on to the test instrument, so a tag named by a binding gets the same index as the
// same tag named by a group. It holds a reference, so the instrument has to outlive it.
struct TagSource : ZTTagIndexSource
{
    explicit TagSource (ZTTestInstrument& i) : instrument (i) {}
    int getOrCreateTagIndex (const juce::String& name) override { return instrument.getOrCreateTagIndex (name); }
    ZTTestInstrument& instrument;
};

TEST_F (PlayerStreamFixture, NotePlaysThroughItsGroupsPreparedChain)
{
    ZTTestSine sine;
    auto& plain = makeZone (sine, { { ids::ampEnvEnabled, false } });
    auto& halved = makeZone (sine, { { ids::ampEnvEnabled, false } }, {},
                             { effects ({ effect ({ { ids::type, "gain" }, { ids::levelUnit, "linear" }, { ids::level, 0.5 } }),
                                          effect ({ { ids::type, "lowpass" }, { ids::frequency, 20000 } }) }) });
    // The list describes the groups that exist at the moment of the call and points into their
    // settings, so it is built after both zones and has to be handed over again when groups
    // change.
    player.setGroupEffects (groupEffects());

    // A group without effects gets no entry at all, so whoever looks up a chain has to be ready
    // for null.
    EXPECT_EQ (player.getEffectChains().getEntry (plain.getGroupIndex()), nullptr);
    auto* entry = player.getEffectChains().getEntry (halved.getGroupIndex());
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->chain->getNumActive(), 2);
    // The chain is ready before a note has started, which leaves no preparing to be done at note
    // start.
    EXPECT_TRUE (entry->chain->isPrepared());

    start (plain, 48);
    const auto reference = rms (render (8192), 2048, 6144);
    player.reset();

    start (halved, 48);
    // The first 2048 samples are left out because the note ramps up and the filter settles there.
    // With the lowpass at 20 kHz the level ratio is the gain's 0.5, within 0.01.
    const auto level = rms (render (8192), 2048, 6144);
    EXPECT_NEAR (level / reference, 0.5, 0.01);
}

/** A velocity binding on the first effect of a group (of any group for -1), without translation. */
ZTBinding velocityBinding (ZTTagIndexSource& tags, const char* parameter, int groupIndex = -1)
{
    juce::ValueTree element (ids::binding);
    element.setProperty (ids::level, "group", nullptr);
    element.setProperty (ids::type, "effect", nullptr);
    element.setProperty (ids::effectIndex, 0, nullptr);
    element.setProperty (ids::parameter, parameter, nullptr);
    // The property is left out for -1, and its absence is what makes the binding apply to any
    // group.
    if (groupIndex >= 0)
        element.setProperty (ids::groupIndex, groupIndex, nullptr);

    ZTBinding binding (tags);
    binding.setTree (element);
    return ZTBinding (binding);
}

TEST_F (PlayerStreamFixture, VelocityBindingsSetTheGroupFilterForTheNote)
{
    // The resonance flag says which value of the filter is compared with expected: the resonance,
    // or else the cutoff in Hz. The gain case has no filter, so its -1 is never compared.
    struct Case { const char* type; const char* parameter; int bindingGroup; float velocity; bool resonance; double expected; };
    const Case cases[] = {
        { "lowpass", "FX_FILTER_FREQUENCY", -1, 0.5f, false, 1100.0 },
        { "lowpass", "FX_FILTER_FREQUENCY", -1, 0.7f, false, 4100.0 },
        { "highpass", "FX_FILTER_FREQUENCY", -1, 0.0f, false, 140.0 },
        { "lowpass_1pl", "FX_FILTER_FREQUENCY", -1, 0.5f, false, 1100.0 },
        { "lowpass_1pl", "FX_FILTER_FREQUENCY", -1, 0.0f, false, 60.0 },   // 33 Hz, held at 60
        { "lowpass", "FX_FILTER_RESONANCE", -1, 1.0f, true, 5.0 },
        { "lowpass", "FX_FILTER_FREQUENCY", 7, 0.5f, false, 3000.0 },     // names another group: the setting plays
        { "gain", "FX_FILTER_FREQUENCY", -1, 0.5f, false, -1.0 },          // not a filter: nothing
    };

    TagSource tags (instrument);

    for (auto& c : cases)
    {
        auto& z = makeZone ({}, {}, {},
                            { effects ({ effect ({ { ids::type, c.type }, { ids::frequency, 3000 }, { ids::resonance, 1.0 } }) }) });

        auto binding = velocityBinding (tags, c.parameter, c.bindingGroup);

        // The table takes a pointer to the binding and resolves it against the groups as they are
        // now, so it is built after makeZone and before the note that will use it.
        host.velocityBindings = ZTVelocityBindingTable::build ({ &binding }, groupEffects());
        player.setGroupEffects (groupEffects());
        start (z, 48, c.velocity);

        // Nothing has been rendered since the start, so the values read here show that the binding
        // takes effect in startNote itself.
        auto* processor = player.getEffectChains().getEntry (z.getGroupIndex())->chain->getProcessor (0);
        if (auto* filter = dynamic_cast<ZTFilterProcessor*> (processor))
            EXPECT_NEAR (c.resonance ? filter->getCurrentResonance() : filter->getCurrentCutoff(), c.expected,
                         c.expected * 1.0e-4) << c.type << " " << c.velocity;
        else if (auto* onePole = dynamic_cast<ZTOnePoleLowPassFilterProcessor*> (processor))
            EXPECT_NEAR (onePole->getCurrentCutoff(), c.expected, 1.0e-2) << c.type << " " << c.velocity;
        else
            EXPECT_TRUE (host.velocityBindings->getEntries().empty()) << c.type;

        // The instrument's binding is left as it was.
        EXPECT_EQ (binding.translationKind, ZTBindingCodes::noTranslation);
        // The player lets go of its zone before the groups are removed. Both the group objects and
        // their trees are cleared, so the next case again finds a single group.
        player.reset();
        instrument.groups.clear();
        groups.removeAllChildren (nullptr);
    }
}

TEST_F (PlayerStreamFixture, VelocityCutoffIsHeardAndEachNoteStartsFromTheSetting)
{
    TagSource tags (instrument);
    ZTTestSine sine;
    // 4 kHz lies well below the setting of 20 kHz and well above the 1100 Hz that velocity 0.5
    // gives, so the level tells which cutoff was in use. With ampVelTrack at 0 the velocity has no
    // other way to change it.
    sine.frequency = 4000.0;
    auto& z = makeZone (sine, { { ids::rootNote, 60 }, { ids::ampEnvEnabled, false }, { ids::ampVelTrack, 0 } }, {},
                        { effects ({ effect ({ { ids::type, "lowpass" }, { ids::frequency, 20000 } }) }) });
    auto binding = velocityBinding (tags, "FX_FILTER_FREQUENCY");
    host.velocityBindings = ZTVelocityBindingTable::build ({ &binding }, groupEffects());
    player.setGroupEffects (groupEffects());

    double levels[3];
    // The third note repeats the first, so a cutoff left behind by the soft note in between would
    // show as a lower level.
    const float velocities[] = { 1.0f, 0.5f, 1.0f };
    for (int i = 0; i < 3; ++i)
    {
        start (z, 60, velocities[i]);
        levels[i] = rms (render (8192), 4096, 4096);
        player.reset();
    }

    // 4000 / 1100 is about 3.6, and two poles attenuate by roughly its square, about 13, so a
    // tenth is a bound with some room.
    EXPECT_LT (levels[1], levels[0] * 0.1);  // 4 kHz through 1100 Hz, two poles
    EXPECT_NEAR (levels[2], levels[0], levels[0] * 1.0e-3);

    // Without the binding the next note plays the setting's cutoff again.
    start (z, 60, 0.5f);
    // A block with the binding in force puts the low cutoff into the filter, so the note after it
    // would reveal anything that carried over.
    render (64);
    player.reset();
    host.velocityBindings = nullptr;
    start (z, 60, 0.5f);
    EXPECT_NEAR (rms (render (8192), 4096, 4096), levels[0], levels[0] * 1.0e-3);
}

//==============================================================================
/** Streams from the zone's in-memory copy; records nothing, so it allocates nothing. */
struct MemoryStream : ZTStreamFrameSource
{
    void start (ZTSamplerSound* zone) noexcept override { file = zone->getWaveCacheFile(); }
    void stop() noexcept override { file = nullptr; }

    void readFrames (juce::AudioBuffer<float>& dest, int destStart, int count, int position) noexcept override
    {
        // The file is used without a null check, so reads may come only between start and stop,
        // and the zone must hold its memory copy, which makeZone sees to.
        const auto* copy = file->getMemoryCopy();
        // Two channels are written whatever the file has: a mono file gives its one channel to
        // both, and frames past the end of the copy are zero.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < count; ++i)
                dest.setSample (channel, destStart + i,
                                position + i < file->getMemoryCopyLength()
                                    ? copy->getSample (juce::jmin (channel, copy->getNumChannels() - 1), position + i)
                                    : 0.0f);
    }

    ZTWaveCacheFile* file = nullptr;
};

TEST_F (PlayerStreamFixture, NoteStartsAndRendersWithoutAllocating)
{
    TagSource tags (instrument);
    MemoryStream memoryStream;
    player.setStreamSource (&memoryStream);

    ZTTestSine sine;
    sine.numChannels = 2;
    sine.lengthInSamples = 200000;
    // The zone asks for memory itself while the host is in streaming mode, so the loop below
    // covers both ways of getting frames.
    auto& looped = makeZone (sine, { { ids::loopEnabled, true }, { ids::loopStart, 1000 }, { ids::loopEnd, 3000 },
                                     { ids::loopCrossfade, 500 }, { ids::playbackMode, "memory" } });
    auto& filtered = makeZone (sine, { { ids::rootNote, 0 } }, {},
                               { effects ({ effect ({ { ids::type, "lowpass" }, { ids::frequency, 2000 } }),
                                            effect ({ { ids::type, "gain" }, { ids::level, "-3 dB" } }) }) });
    auto binding = velocityBinding (tags, "FX_FILTER_FREQUENCY");
    host.velocityBindings = ZTVelocityBindingTable::build ({ &binding }, groupEffects());
    player.setGroupEffects (groupEffects());
    host.engineMode = ZTPlayerHost::streamingMode;

    // Buffers, like the zones, the binding table and the chains, are made before the first
    // counter, since what they allocate would otherwise be counted.
    juce::AudioBuffer<float> output (2, 512), bus (2, 512);
    juce::AudioBuffer<float>* buses[] = { &bus };
    struct Note { ZTSamplerSound* zone; int note; int blockSize; };

    for (auto n : { Note { &looped, 67, 512 }, Note { &filtered, 127, 512 }, Note { &filtered, 30, 100 },
                    Note { &looped, 40, 37 } })
    {
        // Counts from before the glide is set until after the release, so start, sounding blocks,
        // stop and release blocks are all covered.
        ZTAllocationCounter counter;
        player.setGlide (50, 0.1f);
        player.setVoice (&voice);
        player.startNote (n.note, 0.6f, n.zone, 0.5, 2, 0.0f);
        for (int block = 0; block < 200; ++block)
        {
            ZTRenderEpoch::ScopedBlock scoped (epoch);
            player.renderNextBlock (output, buses, 1, 0, n.blockSize, nullptr);
        }
        // The stop allows a tail, so the 20 blocks after it run through the release.
        player.stopNote (true, 0.0f);
        for (int block = 0; block < 20; ++block)
            player.renderNextBlock (output, buses, 1, 0, n.blockSize, nullptr);
        EXPECT_EQ (counter.getCount(), 0u) << n.note;
        EXPECT_GT (bus.getMagnitude (0, n.blockSize), 0.0f);
        player.reset();
    }

    // The player's own disk streamer, chunks read on the pool's threads.
    ZTWavePlayer streaming { host, tempo, epoch, 2, std::make_shared<ZTStreamingThreadPool> (1) };
    streaming.prepareToPlay (rate, 512);
    streaming.setReadBufferSize (4096);
    filtered.setPreloadSize (4096);
    streaming.setGroupEffects (groupEffects());
    {
        ZTAllocationCounter counter;
        streaming.startNote (60, 0.6f, &filtered, 0.0, 3, 0.0f);
        for (int block = 0; block < 100; ++block)
        {
            ZTRenderEpoch::ScopedBlock scoped (epoch);
            streaming.renderNextBlock (output, buses, 1, 0, 512, nullptr);
        }
        // The reset stays inside the counted stretch, as it too has to work without allocating.
        streaming.reset();
        EXPECT_EQ (counter.getCount(), 0u);
    }
    while (streaming.getLoader()->isBusy())
        juce::Thread::sleep (1);
    // The memory stream is local to this test while the player belongs to the fixture, so the
    // player is pointed back at the fixture's stream before the local one goes away.
    player.setStreamSource (&stream);
}
} // namespace
