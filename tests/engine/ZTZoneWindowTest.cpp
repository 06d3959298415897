/*
 * Feeds zones with extreme window attributes to the engine, then checks both the resulting frame
 * positions and the sound. The first test adds one zone per entry of a case table and runs the
 * table twice, in memory and streamed; the second loads three preset files through the model and
 * its group services. Both hand their zones to the same bounds check, which measures against the
 * length of the sine they write, and then play the same spread of notes. The engine and model
 * persist from round to round, so each round must stop the voices and clear the zones before the
 * next begins.
 */
#include "ZTEngineTestFixture.h"

#include "foundation/ZTLog.h"

#include <limits>

// A zone's window (start, end, loop start and end, loop crossfade) comes from preset text, which
// may hold anything: values at the ends of int and beyond must neither overflow the window
// arithmetic nor let a player read outside its file. Run under the undefined-behaviour
// sanitizer, these tests show that no window arithmetic overflows.

namespace
{
namespace ids = ZTIdentifiers;

constexpr int fileLength = 48000;

ZTTestSine oneSecondSine()
{
    ZTTestSine sine;
    sine.sampleRate = ZTEngineTestFixture::rate;
    sine.lengthInSamples = fileLength;
    sine.frequency = 480.0;
    return sine;
}

struct WindowCase
{
    const char* name;
    ZTEngineTestFixture::Attributes attributes;
};

const juce::String lowest = juce::String (std::numeric_limits<int>::min());
const juce::String highest = juce::String (std::numeric_limits<int>::max());

std::vector<WindowCase> windowCases()
{
    // The values are text, so they can lie outside int: 4294967296 is 2^32, which would become 0
    // if cut to 32 bits. In the case near the lowest int, the loop end lies 34362 below the loop
    // start, and taking the file length of 48000 from either would pass the lowest int.
    return {
        { "StartAtTheLowestInt", { { ids::start, lowest } } },
        { "StartAtTheHighestInt", { { ids::start, highest } } },
        { "EndAtBothEnds", { { ids::start, lowest }, { ids::end, highest } } },
        { "EndAtTheLowestInt", { { ids::end, lowest } } },
        { "LoopOverTheWholeRangeOfInt",
          { { ids::loopEnabled, true }, { ids::loopStart, lowest }, { ids::loopEnd, highest }, { ids::loopCrossfade, highest } } },
        { "LoopTurnedInsideOut", { { ids::loopEnabled, true }, { ids::loopStart, highest }, { ids::loopEnd, lowest } } },
        { "LoopNearTheLowestInt",
          { { ids::loopEnabled, true }, { ids::loopStart, "-2147448638" }, { ids::loopEnd, "-2147483000" } } },
        { "NumbersBeyondInt",
          { { ids::start, "-99999999999" }, { ids::end, "1e12" }, { ids::loopEnabled, true },
            { ids::loopStart, "99999999999999999999" }, { ids::loopEnd, "-1e300" }, { ids::loopCrossfade, "4294967296" } } },
    };
}

struct ZTZoneWindowTest : ZTEngineTestFixture
{
    /** Notes across the keyboard and velocities, held, then let go. */
    juce::AudioBuffer<float> playAcrossTheKeyboard()
    {
        // Twelve keys, 24 to 101, start at positions 960 to 4040 and are let go at 24960 to 28040,
        // so all note-ons precede the first note-off. Against root key 60, key 101 is 41 semitones
        // up, about 10.7 times the speed, and would cross 48000 frames in about 4500, long before
        // its release.
        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (int key = 24; key < 108; key += 7)
            events.push_back ({ key * 40, noteOn (key, 1 + key % 127) });
        for (int key = 24; key < 108; key += 7)
            events.push_back ({ 24000 + key * 40, noteOff (key) });
        return render (blockSize * 80, events);
    }

    /** Every frame position of the zone lies inside its file. */
    static void expectWindowInsideTheFile (const ZTSamplerSound& z)
    {
        // The end positions are inclusive frame indexes, so the highest one allowed is 47999, not
        // 48000. A window of a single frame, with start equal to end, passes.
        const auto lastFrame = fileLength - 1;
        EXPECT_GE (z.getEffectiveStart(), 0);
        EXPECT_LE (z.getEffectiveStart(), z.getEffectiveEnd());
        EXPECT_LE (z.getEffectiveEnd(), lastFrame);
        EXPECT_GE (z.getEffectiveLoopStart(), 0);
        EXPECT_LE (z.getEffectiveLoopStart(), z.getEffectiveLoopEnd());
        EXPECT_LE (z.getEffectiveLoopEnd(), lastFrame);
        // The plain loop getters are held to the file as well, but their order is not compared;
        // only the effective loop has to run forwards.
        for (const auto value : { z.getLoopStart(), z.getLoopEnd(), z.getLoopCrossfade() })
        {
            EXPECT_GE (value, 0);
            EXPECT_LE (value, lastFrame);
        }
    }
};
} // namespace

TEST_F (ZTZoneWindowTest, WindowsAtTheEndsOfIntAreClampedToTheFileAndPlayCleanly)
{
    for (const auto mode : { ZTPlayerHost::memoryMode, ZTPlayerHost::streamingMode })
    {
        // Mode and buffer sizes are set before the zones of this round are added, so the whole
        // table runs under one configuration.
        engine->setEngineMode (mode);
        engine->setPreloadBufferSize (4096);
        engine->setReadBufferSize (4096);
        engine->rebuildBuffersIfNeeded();

        for (const auto& c : windowCases())
        {
            SCOPED_TRACE (juce::String (c.name) + (mode == ZTPlayerHost::memoryMode ? " in memory" : " streamed"));

            // The table entry is const, so the root note goes into a copy.
            auto attributes = c.attributes;
            attributes.push_back ({ ids::rootNote, 60 });
            auto& z = addZone (oneSecondSine(), attributes);
            expectWindowInsideTheFile (z);

            const auto audio = playAcrossTheKeyboard();
            EXPECT_TRUE (isClean (audio));
            // Up to twelve notes can overlap, so the peak may exceed 1; the ceiling of 4 catches a
            // runaway level.
            EXPECT_LE (audio.getMagnitude (0, audio.getNumSamples()), 4.0f);

            engine->turnOffAllVoices (false);
            engine->clearSounds();
        }
    }
}

// The presets that showed the overflow: loaded as a preset load reads them, then played.
TEST_F (ZTZoneWindowTest, PresetsWithOverflowingWindowsLoadAndPlay)
{
    ZTEngineGroupServices services { registry, model, *engine };
    model.setGroupServices (&services);

    const auto samples = temp.get().getChildFile ("Samples");
    ASSERT_TRUE (samples.createDirectory());
    writeSineFile (samples.getChildFile ("tessaline-023-release.wav"), oneSecondSine());
    const juce::File fixtures (ZT_ENGINE_FIXTURES);

    // The second is damaged past its zone: the parser keeps its modulators and reads the zone
    // as text.
    const struct
    {
        const char* name;
        int zones;
    } presets[] = { { "preset-zone-window-overflow-1.xml", 2 },
                    { "preset-zone-window-overflow-2.xml", 0 },
                    { "preset-zone-window-overflow-3.xml", 2 } };

    for (const auto& [name, zones] : presets)
    {
        SCOPED_TRACE (name);
        const auto document = juce::parseXML (fixtures.getChildFile (name));
        ASSERT_NE (document, nullptr);

        const auto tree = juce::ValueTree::fromXml (*document);
        // The same tree node is emptied and refilled instead of being swapped for a new one, so
        // other handles to it see the new preset.
        preset.removeAllChildren (nullptr);
        preset.removeAllProperties (nullptr);
        preset.copyPropertiesAndChildrenFrom (tree, nullptr);
        model.clear();
        model.loadFromTree (preset);
        engine->rebuildEffectChains();
        services.beginSampleLoad();
        // The file information arrives while messages are dispatched. With no sounds the loop body
        // never runs and the wait ends at once, as the preset with 0 zones needs; the count is
        // therefore asserted separately below.
        ASSERT_TRUE (dispatchUntil ([this] {
            for (auto* sound : engine->copySounds())
                if (! sound->isFileInfoReady())
                    return false;
            return true;
        }));
        ASSERT_EQ (engine->getNumSounds(), zones);

        for (auto* sound : engine->copySounds())
            expectWindowInsideTheFile (*sound);

        EXPECT_TRUE (isClean (playAcrossTheKeyboard()));

        // Voices stop before their sounds go, and the epoch collects last, after the clears that
        // can leave something to collect.
        engine->turnOffAllVoices (false);
        engine->clearSounds();
        model.clear();
        registry.clear();
        model.getRenderEpoch().collect();
    }
}
