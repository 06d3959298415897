/*
 * Parses the attributes of one effect element into typed members and keeps them current as the
 * element is edited. The constructor reads the unit, then the attributes in element order, then
 * fills in the type's defaults, and starts listening last, so no change callback meets a half-read
 * setting. Later edits go through the same readAttribute, one attribute at a time, and end in a
 * call to the listeners. Defaults are applied once, at construction.
 */
#include "model/ZTEffectSetting.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"

#include <cmath>

namespace ids = ZTIdentifiers;

namespace
{
// Must stay exactly equal to the initial value of the float members in the header, because
// setWhenNotGiven compares with == and no tolerance.
constexpr float notGiven = -1.0f;
// About 1/sqrt(2), the Q at which a second-order low-pass or high-pass has no peak and lies 3 dB
// down at its cutoff.
constexpr float halfPowerQ = 0.70710677f;

float numberOf (const juce::var& value)
{
    // Text converts by its leading number: "0.5" gives 0.5. Text without a number gives 0, which
    // counts as given and so blocks the default.
    return (float) (double) value;
}

/** A gain effect's decibel level: the text before the first "dB" in any case, -100 .. 24 dB,
    where -100 dB is silence. */
float gainEffectDecibelsToLinear (const juce::String& text)
{
    const auto unitAt = text.indexOfIgnoreCase ("dB");
    // Text without the unit is parsed whole, so "-6" and "-6 dB" mean the same. "30dB" is limited
    // to 24, and empty text reads as 0 dB, which is gain 1.
    const auto decibels = juce::jlimit (-100.0, 24.0, (unitAt >= 0 ? text.substring (0, unitAt) : text).getDoubleValue());
    // At -100 dB the formula would still give 0.00001, so the bottom of the range is mapped to an
    // exact zero. -6 dB gives 10^-0.3, about 0.501.
    return decibels <= -100.0 ? 0.0f : (float) std::pow (10.0, decibels * 0.05);
}

int algorithmFromText (const juce::String& text)
{
    const auto lower = text.toLowerCase();

    if (lower == "lauridsen") return 0;
    if (lower == "schroeder") return 1;
    if (lower == "adt") return 2;

    // Other text is taken as the code itself: "1" selects the same algorithm as "schroeder", and
    // text without a leading number gives 0.
    return text.getIntValue();
}

void setWhenNotGiven (float& member, float defaultValue)
{
    if (member == notGiven)
        member = defaultValue;
}
} // namespace

ZTEffectSetting::ZTEffectSetting (const ZTPresetFolders& folders, const juce::ValueTree& effectElement)
    : presetFolders (folders), effectTree (effectElement)
{
    // The unit first, so that `level` takes the gain rules whatever the attribute order says of
    // the unit; `type` still has to come before `level` in the element.
    if (effectTree.hasProperty (ids::levelUnit))
        readAttribute (ids::levelUnit, effectTree[ids::levelUnit]);

    // The unit comes round a second time here and gives the same result. Attribute order still
    // matters where two names share a member.
    for (int i = 0; i < effectTree.getNumProperties(); ++i)
    {
        const auto name = effectTree.getPropertyName (i);
        readAttribute (name, effectTree[name]);
    }

    // Has to follow the whole loop: the type must be known, and a default written earlier could
    // not be told from a given value.
    applyTypeDefaults();
    effectTree.addListener (this);
}

ZTEffectSetting::~ZTEffectSetting()
{
    effectTree.removeListener (this);
}

int ZTEffectSetting::typeFromKeyword (const juce::String& keyword)
{
    struct Keyword
    {
        const char* text;
        int code;
    };

    // Some keywords share a code: "lowpass_4pl" reads as "lowpass" and "notch" as "peak", so the
    // code does not tell which word the element holds.
    static const Keyword keywords[] = {
        { "chorus", chorusType },          { "convolution", convolutionType },    { "delay", delayType },
        { "gain", gainType },              { "lowpass", lowpassType },            { "lowpass_4pl", lowpassType },
        { "lowpass_1pl", onePoleLowpassType }, { "bandpass", bandpassType },      { "highpass", highpassType },
        { "phaser", phaserType },          { "reverb", reverbType },              { "wave_folder", waveFolderType },
        { "wave_shaper", waveShaperType }, { "peak", peakType },                  { "notch", peakType },
        { "pitch_shift", pitchShiftType }, { "stereo_simulator", stereoSimulatorType }, { "bit_crusher", bitCrusherType }
    };

    for (const auto& k : keywords)
        if (keyword == k.text)
            return k.code;

    return noType;
}

// Returns the address of the member inside this object that an attribute fills without any range
// limit, or null when the name needs its own treatment in readAttribute.
float* ZTEffectSetting::plainNumberMember (const juce::Identifier& name) noexcept
{
    struct Member
    {
        const juce::Identifier& name;
        float ZTEffectSetting::*member;
    };

    // Built once and shared by every setting, which works because it holds pointers to members,
    // not addresses in one object. It keeps references to the identifiers, so those must outlive
    // it.
    static const Member members[] = {
        { ids::frequency, &ZTEffectSetting::frequency },     { ids::resonance, &ZTEffectSetting::resonance },
        { ids::threshold, &ZTEffectSetting::threshold },     { ids::release, &ZTEffectSetting::release },
        { ids::damping, &ZTEffectSetting::damping },         { ids::roomSize, &ZTEffectSetting::roomSize },
        { ids::wetLevel, &ZTEffectSetting::wetLevel },       { ids::mix, &ZTEffectSetting::mix },
        { ids::modDepth, &ZTEffectSetting::modDepth },       { ids::modRate, &ZTEffectSetting::modRate },
        { ids::centerFrequency, &ZTEffectSetting::centerFrequency }, { ids::feedback, &ZTEffectSetting::feedback },
        { ids::delayTime, &ZTEffectSetting::delayTime },     { ids::stereoOffset, &ZTEffectSetting::stereoOffset },
        { ids::drive, &ZTEffectSetting::drive },             { ids::outputLevel, &ZTEffectSetting::outputLevel },
        { ids::driveBoost, &ZTEffectSetting::driveBoost },   { ids::gain, &ZTEffectSetting::gain },
        { ids::q, &ZTEffectSetting::q },                     { ids::pitchShift, &ZTEffectSetting::pitchShift }
    };

    for (const auto& m : members)
        if (name == m.name)
            return &(this->*(m.member));

    return nullptr;
}

float ZTEffectSetting::readLevel (const juce::var& value) const
{
    // Uses the type known at this moment. While the type is still noType, a level is parsed by
    // this general rule and not by the gain rules.
    if (type != gainType)
        return (float) gainTextToLinear (value.toString());

    // With the linear unit "10" is limited to 8. With decibels "6" gives about 1.995, so `level`
    // holds a linear gain either way.
    if (levelUnit == 1)
        return juce::jlimit (0.0f, 8.0f, numberOf (value));

    return gainEffectDecibelsToLinear (value.toString());
}

void ZTEffectSetting::readAttribute (const juce::Identifier& name, const juce::var& value)
{
    // Names that match no branch are ignored. dryWet and wetLevel both write wetLevel, so when an
    // element has both, the later one wins; only dryWet is limited to 0 .. 1.
    if (auto* member = plainNumberMember (name))
        *member = numberOf (value);
    else if (name == ids::type)
        type = typeFromKeyword (value.toString());
    else if (name == ids::enabled)
        enabled = (bool) value;
    else if (name == ids::irFile)
        irFile = presetFolders.getFileRelativeToPreset (value.toString());
    else if (name == ids::levelUnit)
        levelUnit = value.toString().toLowerCase() == "linear" ? 1 : 0;
    else if (name == ids::level)
        level = readLevel (value);
    else if (name == ids::dryWet)
        wetLevel = juce::jlimit (0.0f, 1.0f, numberOf (value));
    else if (name == ids::width)
        width = juce::jlimit (0.0f, 1.0f, numberOf (value));
    else if (name == ids::bitDepth)
        bitDepth = juce::jlimit (1.0f, 24.0f, numberOf (value));
    else if (name == ids::sampleRateReduction)
        sampleRateReduction = juce::jlimit (1.0f, 32.0f, numberOf (value));
    else if (name == ids::delayTimeFormat)
        delayTimeFormat = value.toString() == "musical_time" ? 1 : 0;
    else if (name == ids::highQuality)
        highQuality = (bool) value;
    else if (name == ids::algorithm)
        algorithm = algorithmFromText (value.toString());
}

// Fills only members that still hold -1.0. A delay that gives just feedback 0.3 keeps it and gets
// wetLevel 0.5, delayTime 0.5 and stereoOffset -0.02. Types without a case keep their -1.0 values.
void ZTEffectSetting::applyTypeDefaults()
{
    switch (type)
    {
        case chorusType:
            setWhenNotGiven (mix, 0.5f); setWhenNotGiven (modDepth, 0.2f); setWhenNotGiven (modRate, 0.2f);
            break;
        case convolutionType:
            setWhenNotGiven (mix, 0.5f);
            break;
        case delayType:
            setWhenNotGiven (wetLevel, 0.5f); setWhenNotGiven (delayTime, 0.5f);
            setWhenNotGiven (stereoOffset, -0.02f); setWhenNotGiven (feedback, 0.5f);
            break;
        case gainType:
            // A linear gain, about -6 dB, because readLevel has already turned given levels into
            // linear ones.
            setWhenNotGiven (level, 0.5f);
            break;
        case lowpassType:
            setWhenNotGiven (frequency, 22000.0f); setWhenNotGiven (resonance, halfPowerQ);
            break;
        case bandpassType:
            setWhenNotGiven (frequency, 3000.0f); setWhenNotGiven (resonance, halfPowerQ);
            break;
        case highpassType:
            setWhenNotGiven (frequency, 60.0f); setWhenNotGiven (resonance, halfPowerQ);
            break;
        case phaserType:
            setWhenNotGiven (mix, 0.8f); setWhenNotGiven (modDepth, 0.2f); setWhenNotGiven (modRate, 0.2f);
            setWhenNotGiven (centerFrequency, 400.0f); setWhenNotGiven (feedback, 0.7f);
            break;
        case reverbType:
            setWhenNotGiven (damping, 0.3f); setWhenNotGiven (roomSize, 0.7f); setWhenNotGiven (wetLevel, 0.0f);
            break;
        case waveFolderType:
            setWhenNotGiven (drive, 1.0f); setWhenNotGiven (threshold, 0.25f);
            break;
        case waveShaperType:
            setWhenNotGiven (drive, 1.0f); setWhenNotGiven (outputLevel, 0.1f); setWhenNotGiven (driveBoost, 0.0f);
            break;
        case peakType:
            setWhenNotGiven (gain, 0.0f); setWhenNotGiven (frequency, 22040.0f); setWhenNotGiven (q, halfPowerQ);
            break;
        case pitchShiftType:
            setWhenNotGiven (pitchShift, 0.0f); setWhenNotGiven (mix, 1.0f);
            break;
        case stereoSimulatorType:
            setWhenNotGiven (delayTime, 0.005f); setWhenNotGiven (width, 0.5f);
            setWhenNotGiven (modRate, 0.5f); setWhenNotGiven (modDepth, 0.3f);
            break;
        case bitCrusherType:
            // 24 and 1 are the ends of the ranges that readAttribute allows for these two: the
            // highest bit depth and the lowest rate reduction.
            setWhenNotGiven (bitDepth, 24.0f); setWhenNotGiven (sampleRateReduction, 1.0f); setWhenNotGiven (mix, 1.0f);
            break;
        default:
            break;
    }
}

void ZTEffectSetting::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in elements below its own. The comparison is by
    // shared node, not by content.
    if (changedTree != effectTree)
        return;

    readAttribute (property, effectTree[property]);

    // GCC 12 mistakes the list's own iterator bookkeeping for a dangling pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
    listeners.call ([this] (Listener& l) { l.onSettingsChanged (this); });
#pragma GCC diagnostic pop
}
