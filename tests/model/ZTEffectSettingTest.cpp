/*
 * Builds effect settings from XML-like elements and checks how their attributes become typed
 * fields. Two ways of reading are covered: construction, which takes the attributes in order and
 * then fills the type's defaults, and later changes to the element, which re-read one attribute
 * and notify listeners without applying defaults. A field of -1 means "not given" in the first
 * case. Most tests build a new setting for each check; the last one keeps a single setting and
 * counts its notifications across a sequence of edits.
 */
#include "model/ZTEffectSetting.h"

#include "foundation/ZTIdentifiers.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace ids = ZTIdentifiers;

namespace
{
using Attributes = std::vector<std::pair<juce::Identifier, juce::var>>;

// The properties are added in list order and the tree keeps that order. Tests rely on it, because
// for some attributes the result depends on which one is read first.
juce::ValueTree effectElement (const Attributes& attributes)
{
    juce::ValueTree element (ids::effect);
    for (const auto& a : attributes)
        element.setProperty (a.first, a.second, nullptr);
    return element;
}

// Counts notifications and keeps the last sender, so a test can check how often it was told and by
// which setting.
struct CountingListener : ZTEffectSetting::Listener
{
    void onSettingsChanged (ZTEffectSetting* setting) override
    {
        ++calls;
        last = setting;
    }

    int calls = 0;
    ZTEffectSetting* last = nullptr;
};

class ZTEffectSettingTest : public ::testing::Test
{
protected:
    // All attributes are in place before construction, so this covers the first reading with its
    // type defaults, not the re-reading of a changed element.
    std::unique_ptr<ZTEffectSetting> make (const Attributes& attributes)
    {
        return std::make_unique<ZTEffectSetting> (folders, effectElement (attributes));
    }

    ZTTestFolders folders;
};
} // namespace

TEST_F (ZTEffectSettingTest, TypeKeywordsToCodes)
{
    // Several keywords share a code, as lowpass and lowpass_4pl do with 6, or peak and notch with
    // 14. Matching is case-sensitive: "Lowpass" gives 0, the same as an unknown type.
    const std::pair<const char*, int> cases[] = {
        { "chorus", 1 },       { "convolution", 2 },  { "delay", 3 },          { "gain", 4 },
        { "lowpass", 6 },      { "lowpass_4pl", 6 },  { "lowpass_1pl", 7 },    { "bandpass", 8 },
        { "highpass", 9 },     { "phaser", 10 },      { "reverb", 11 },        { "wave_folder", 12 },
        { "wave_shaper", 13 }, { "peak", 14 },        { "notch", 14 },         { "pitch_shift", 16 },
        { "stereo_simulator", 17 }, { "bit_crusher", 18 }, { "Lowpass", 0 },   { "limiter", 0 }, { "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (make ({ { ids::type, c.first } })->type, c.second) << c.first;
}

TEST_F (ZTEffectSettingTest, TypeDefaultsFillOnlyWhatIsNotGiven)
{
    auto lowpass = make ({ { ids::type, "lowpass" } });
    EXPECT_FLOAT_EQ (lowpass->frequency, 22000.0f);
    EXPECT_FLOAT_EQ (lowpass->resonance, 0.70710677f);
    EXPECT_TRUE (lowpass->enabled);
    // These fields have no default for a lowpass and keep the -1 that stands for "not given".
    for (auto untouched : { lowpass->level, lowpass->mix, lowpass->q, lowpass->gain, lowpass->delayTime, lowpass->width })
        EXPECT_FLOAT_EQ (untouched, -1.0f);

    auto notch = make ({ { ids::type, "notch" } });
    EXPECT_FLOAT_EQ (notch->gain, 0.0f);
    EXPECT_FLOAT_EQ (notch->frequency, 22040.0f);
    EXPECT_FLOAT_EQ (notch->q, 0.70710677f);

    // The given feedback survives, but a delay time of -1 cannot be told from a missing one and is
    // replaced by the default 0.5.
    auto delay = make ({ { ids::type, "delay" }, { ids::feedback, 0.9 }, { ids::delayTime, -1 } });
    EXPECT_FLOAT_EQ (delay->feedback, 0.9f);
    EXPECT_FLOAT_EQ (delay->delayTime, 0.5f) << "-1 counts as not given";
    EXPECT_FLOAT_EQ (delay->stereoOffset, -0.02f);

    // Here -1 does not act as "not given": the width is limited to 0 while it is read, so the
    // defaults step finds a value and leaves it alone.
    auto simulator = make ({ { ids::type, "stereo_simulator" }, { ids::width, -1 } });
    EXPECT_FLOAT_EQ (simulator->width, 0.0f) << "clamped before the defaults";
    EXPECT_EQ (simulator->algorithm, 2);
    EXPECT_TRUE (simulator->highQuality);

    // Limits and defaults meet in one setting: the given reduction of 40 is cut to 32, and the
    // missing bit depth is filled with 24. The two lines at the end show the bit depth's own
    // range, with 0 raised to 1 and 30 lowered to 24.
    auto crusher = make ({ { ids::type, "bit_crusher" }, { ids::sampleRateReduction, 40 } });
    EXPECT_FLOAT_EQ (crusher->bitDepth, 24.0f);
    EXPECT_FLOAT_EQ (crusher->sampleRateReduction, 32.0f);
    EXPECT_FLOAT_EQ (make ({ { ids::type, "bit_crusher" }, { ids::bitDepth, 0 } })->bitDepth, 1.0f);
    EXPECT_FLOAT_EQ (make ({ { ids::type, "bit_crusher" }, { ids::bitDepth, 30 } })->bitDepth, 24.0f);
}

TEST_F (ZTEffectSettingTest, LevelOfTheGainEffectDependsOnAttributeOrder)
{
    struct Case
    {
        const char* what;
        Attributes attributes;
        float expected;
    };

    // Decibels become a factor by 10^(dB/20): -6 gives 0.501187, a bare 0.5 gives 1.059254, and 30
    // is first limited to 24, giving 15.848932. If the level is read before the type, the setting
    // does not yet know it is a gain, so a bare 0.5 stays 0.5, while a text with its unit is still
    // converted.
    const Case cases[] = {
        { "decibels", { { ids::type, "gain" }, { ids::level, "-6dB" } }, 0.501187f },
        { "a bare number is decibels", { { ids::type, "gain" }, { ids::level, "0.5" } }, 1.059254f },
        { "the unit in any case", { { ids::type, "gain" }, { ids::level, "-6DB" } }, 0.501187f },
        { "decibels limited to 24", { { ids::type, "gain" }, { ids::level, "30" } }, 15.848932f },
        { "-100 dB is silence", { { ids::type, "gain" }, { ids::level, "-120dB" } }, 0.0f },
        { "linear clamped to 8", { { ids::type, "gain" }, { ids::levelUnit, "Linear" }, { ids::level, "12" } }, 8.0f },
        { "unit after the level still counts", { { ids::type, "gain" }, { ids::level, "2" }, { ids::levelUnit, "linear" } }, 2.0f },
        { "level before type reads as a gain text", { { ids::level, "0.5" }, { ids::type, "gain" } }, 0.5f },
        { "level before type, with decibels", { { ids::level, "-6dB" }, { ids::type, "gain" } }, 0.501187f },
        { "no level: the gain default", { { ids::type, "gain" } }, 0.5f },
        { "another type takes a linear factor", { { ids::type, "reverb" }, { ids::level, "3" } }, 3.0f },
    };

    // The expected factors are rounded to six decimals, so they are compared with a small
    // tolerance, not for float equality.
    for (const auto& c : cases)
        EXPECT_NEAR (make (c.attributes)->level, c.expected, 1e-5) << c.what;
}

TEST_F (ZTEffectSettingTest, ClampsAndWords)
{
    EXPECT_FLOAT_EQ (make ({ { ids::dryWet, 1.5 } })->wetLevel, 1.0f);
    // Both attributes write the same field, so their order in the element decides.
    EXPECT_FLOAT_EQ (make ({ { ids::wetLevel, 0.3 }, { ids::dryWet, 0.6 } })->wetLevel, 0.6f) << "the later one wins";
    EXPECT_FLOAT_EQ (make ({ { ids::dryWet, 0.6 }, { ids::wetLevel, 0.3 } })->wetLevel, 0.3f);
    // The algorithm may be given as a word or as a number, and a word that is not known gives 0.
    // The time format below is stricter about case: "Musical_Time" is not recognised and gives 0.
    EXPECT_EQ (make ({ { ids::algorithm, "ADT" } })->algorithm, 2);
    EXPECT_EQ (make ({ { ids::algorithm, "schroeder" } })->algorithm, 1);
    EXPECT_EQ (make ({ { ids::algorithm, "1" } })->algorithm, 1);
    EXPECT_EQ (make ({ { ids::algorithm, "chorus" } })->algorithm, 0);
    EXPECT_EQ (make ({ { ids::delayTimeFormat, "musical_time" } })->delayTimeFormat, 1);
    EXPECT_EQ (make ({ { ids::delayTimeFormat, "Musical_Time" } })->delayTimeFormat, 0);
    EXPECT_FALSE (make ({ { ids::enabled, "no" } })->enabled);
    EXPECT_TRUE (make ({ { ids::highQuality, "YES" } })->highQuality);
    // Text without digits reads as 0, which is not the -1 for a missing value.
    EXPECT_FLOAT_EQ (make ({ { ids::frequency, "abc" } })->frequency, 0.0f);
}

TEST_F (ZTEffectSettingTest, ImpulseResponseIsFoundBesideThePreset)
{
    ZTScopedTempFolder presetFolder;
    presetFolder.get().getChildFile ("irs").createDirectory();
    auto ir = presetFolder.get().getChildFile ("irs/hall.wav");
    ir.replaceWithText ("not audio, only found");
    // The folder must be set before a setting is made, since a relative impulse response path is
    // looked up during construction.
    folders.presetFolder = presetFolder.get();

    // The backslash in the attribute is accepted as a folder separator, and the field holds the
    // full path. A file that does not exist leaves it empty, as the next line shows.
    EXPECT_EQ (make ({ { ids::type, "convolution" }, { ids::irFile, "irs\\hall.wav" } })->irFile, ir.getFullPathName());
    EXPECT_EQ (make ({ { ids::type, "convolution" }, { ids::irFile, "irs/missing.wav" } })->irFile, juce::String());
}

TEST_F (ZTEffectSettingTest, RereadingChangesOneAttributeAndTellsListenersOnce)
{
    // The element and the setting share the same tree data, so each edit below reaches the setting
    // without a further call.
    auto element = effectElement ({ { ids::type, "delay" }, { ids::algorithm, "schroeder" } });
    ZTEffectSetting setting (folders, element);
    CountingListener listener, other;
    setting.listeners.add (&listener);
    setting.listeners.add (&listener); // held once
    setting.listeners.add (&other);

    element.setProperty (ids::frequency, "no digits", nullptr);
    EXPECT_FLOAT_EQ (setting.frequency, 0.0f) << "no type default when re-read";
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (other.calls, 1);
    EXPECT_EQ (listener.last, &setting);

    // Removing a property that is not there changes nothing in the tree and sends nothing. Adding
    // enabled afterwards does count, although the field was already true, because the tree itself
    // changed.
    element.removeProperty (ids::enabled, nullptr); // absent before: no change, no call
    element.setProperty (ids::enabled, true, nullptr);
    element.removeProperty (ids::enabled, nullptr);
    // A removed attribute is re-read as an empty value, which is false; the field does not return
    // to its initial true.
    EXPECT_FALSE (setting.enabled);
    element.removeProperty (ids::algorithm, nullptr);
    EXPECT_EQ (setting.algorithm, 0) << "lauridsen, not the initial adt";

    element.setProperty (ids::type, "reverb", nullptr);
    EXPECT_EQ (setting.type, ZTEffectSetting::reverbType);
    EXPECT_FLOAT_EQ (setting.delayTime, 0.5f) << "the delay defaults stay";
    EXPECT_FLOAT_EQ (setting.roomSize, -1.0f) << "no reverb defaults";

    element.setProperty (ids::shape, "unrecognised", nullptr);
    // The six are: frequency set, enabled added, enabled removed, algorithm removed, type set,
    // shape set.
    EXPECT_EQ (listener.calls, 6) << "one call per change, recognised or not";

    auto sibling = effectElement ({ { ids::type, "gain" } });
    juce::ValueTree effects (ids::effects);
    effects.appendChild (element, nullptr);
    effects.appendChild (sibling, nullptr);
    // The sibling now shares a parent with the setting's element, but its change travels to itself
    // and its ancestors only. Adding both elements to the parent did not count as a change of
    // settings either.
    sibling.setProperty (ids::level, "0dB", nullptr);
    EXPECT_EQ (listener.calls, 6) << "another element is not this setting's";

    // The listeners are locals declared after the setting and are destroyed before it, so they are
    // taken out while their pointers are still valid.
    setting.listeners.remove (&listener);
    setting.listeners.remove (&other);
}
