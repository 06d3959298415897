// Effects of a preset played by the engine in each kind of chain: a group's (per player), an
// output bus's and the instrument's global chain, measured on the rendered note.

#include "ZTEngineTestFixture.h"

#include "support/ZTTestSignals.h"

#include <cmath>

namespace
{
namespace ids = ZTIdentifiers;

struct ZTEffectChainsPlayTest : ZTEngineTestFixture
{
    /** The pitch of a held note on the main output, searched within a semitone of `near`. */
    double playedPitch (double near)
    {
        const auto audio = render (blockSize * 48, { { 0, noteOn (60) }, { blockSize * 46, noteOff (60) } });
        render (blockSize * 4);
        return ZTTestSignals::strongestFrequency (audio, 0, blockSize * 8, blockSize * 32, near / 1.06, near * 1.06, rate);
    }
};

juce::ValueTree effects (double semitones)
{
    juce::ValueTree list (ids::effects);
    juce::ValueTree effect (ids::effect);
    effect.setProperty (ids::type, "pitch_shift", nullptr);
    effect.setProperty (ids::pitchShift, semitones, nullptr);
    list.appendChild (effect, nullptr);
    return list;
}
} // namespace

TEST_F (ZTEffectChainsPlayTest, PitchShiftPlaysInGroupBusAndGlobalChains)
{
    struct Case
    {
        const char* chain;
        double semitones;
    };

    // 480 Hz is a whole 50 periods of the shifter's 5000-sample line at 48 kHz, so the shifted
    // pitch is exact.
    for (const auto& c : { Case { "group", 7.0 }, Case { "bus", -12.0 }, Case { "global", 12.0 } })
    {
        engine->clearSounds();
        const bool viaBus = juce::String (c.chain) == "bus";
        ZTEngineTestFixture::Attributes attributes { { ids::rootNote, 60 }, { ids::attack, 0.0 }, { ids::release, 0.0 }, { ids::sustain, 1.0 } };
        if (viaBus)
            attributes.push_back ({ ids::output1Target, "BUS_1" });

        ZTTestSine sine;
        sine.sampleRate = rate;
        sine.lengthInSamples = (int) rate;
        sine.frequency = 480.0;
        addZone (sine, attributes);

        const auto inChain = [&] (const char* chain) { return juce::String (c.chain) == chain ? effects (c.semitones) : juce::ValueTree (ids::effects); };
        juce::ValueTree bus (ids::bus, { { ids::output1Target, "MAIN_OUTPUT" }, { ids::output1Volume, 1.0 } });
        bus.appendChild (inChain ("bus"), nullptr);
        juce::ValueTree group (ids::group);
        group.appendChild (inChain ("group"), nullptr);

        model.setGroupServices (&services);
        loadPreset ({ juce::ValueTree (ids::buses, {}, { bus }), juce::ValueTree (ids::groups, {}, { group }), inChain ("global") });

        const auto expected = 480.0 * std::pow (2.0, c.semitones / 12.0);
        EXPECT_NEAR (1200.0 * std::log2 (playedPitch (expected) / expected), 0.0, 5.0) << c.chain;
        model.setGroupServices (nullptr);
    }
}
