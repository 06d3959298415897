/*
 * Turns the attributes of one oscillator element into the values that a player reads while
 * rendering. The constructor sets defaults, reads every attribute once and then listens to the
 * groups element, so a later property change goes through readAttribute and updates just the
 * values behind that name. A chain of readers divides the names between voice, envelope, output,
 * timbre and FM operator values, and most of them limit what they store. Wavetables are loaded
 * here too and handed over through an epoch-based publisher. The getters combine the stored values
 * with those of the owning group and the instrument, applying a modulation row when one is given,
 * and fall back to neutral values once leaveGroup has cleared the group pointer.
 */
#include "engine/ZTOscillatorSound.h"

#include "engine/ZTSoundAttributeText.h"
#include "engine/ZTWavetableFile.h"
#include "model/ZTGroup.h"
#include "foundation/ZTIdentifiers.h"
#include "model/ZTInstrumentContext.h"
#include "model/ZTPresetFolders.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTTextParsing.h"
#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTOutputTargets.h"
#include "foundation/ZTLog.h"

#include <cmath>

namespace ids = ZTIdentifiers;
using namespace ZTSoundAttributeText;

namespace
{
// Goes through the value's text, so a number and a string in the tree are parsed by the same
// rules.
float toGain (const juce::var& value)
{
    return (float) gainTextToLinear (value.toString());
}

// The match is exact and case-sensitive. Any word not in the table, "sine" included, gives the
// sine, so a misspelt waveform still sounds.
int waveformCode (const juce::String& text)
{
    using W = ZTOscillatorSound::Waveform;
    // Several words may share one code: "noise" and "white_noise" are the same waveform, as are
    // "pluck" and "pluck1", and "fm6op" and "fm".
    static const std::pair<const char*, int> words[] = { { "saw", W::saw },          { "square", W::square },
                                                         { "triangle", W::triangle }, { "white_noise", W::whiteNoise },
                                                         { "noise", W::whiteNoise },  { "pluck", W::pluck },
                                                         { "pluck1", W::pluck },      { "wavetable", W::wavetable },
                                                         { "fm6op", W::fm },          { "fm", W::fm } };
    for (auto& [word, code] : words)
        if (text == word)
            return code;

    return W::sine;
}




/** The attributes of one FM operator, in the order the constructor reads them. */
enum OperatorField
{
    // These numbers index the suffix table in operatorNames, so both lists must keep the same
    // order. The four rates and four levels are named by their first entry only: rate1Field is 10,
    // level1Field is 14 and numOperatorFields is 18, which is the number of suffixes.
    ratioField, modeField, fixedFrequencyField, levelField, feedbackField, attackField, decayField, sustainField,
    releaseField, envelopeTypeField, rate1Field, level1Field = rate1Field + 4, numOperatorFields = level1Field + 4
};

using OperatorNames = std::array<std::array<juce::Identifier, numOperatorFields>, ZTOscillatorSound::numOperators>;

// The table is built on the first call and shared by all sounds, so the identifiers are not put
// together from strings again each time an attribute is looked up.
const OperatorNames& operatorNames()
{
    static const OperatorNames names = [] {
        static const char* suffixes[] = { "Ratio",  "Mode",    "FixedFreq", "Level",   "Feedback", "Attack",
                                          "Decay",  "Sustain", "Release",   "EgType",  "EgRate1",  "EgRate2",
                                          "EgRate3", "EgRate4", "EgLevel1", "EgLevel2", "EgLevel3", "EgLevel4" };
        OperatorNames table;
        // Operators count from 0 in the table but from 1 in the attribute names: operator 0 with
        // field 10 is "fmOp1EgRate1", and operator 5 with field 14 is "fmOp6EgLevel1".
        for (int op = 0; op < ZTOscillatorSound::numOperators; ++op)
            for (int field = 0; field < numOperatorFields; ++field)
                table[(size_t) op][(size_t) field] = juce::Identifier ("fmOp" + juce::String (op + 1) + suffixes[field]);
        return table;
    }();
    return names;
}

constexpr ZTCurvedADSR::Parameters operatorEnvelopeDefaults { 0.0f, 0.0f, 1.0f, -1.0f, -100.0f, 100.0f, 100.0f };
} // namespace

//==============================================================================
ZTOscillatorSound::ZTOscillatorSound (ZTInstrumentContext& instrumentToUse, ZTRenderEpoch& epoch,
                                      const ZTPresetFolders* folders, ZTGroup* owningGroup,
                                      const juce::ValueTree& oscillator, const juce::ValueTree& groupElement,
                                      const juce::ValueTree& groupsElement)
    : instrument (instrumentToUse), presetFolders (folders), group (owningGroup), oscillatorTree (oscillator),
      groupTree (groupElement), groupsTree (groupsElement), loadedWavetable (epoch)
{
    for (auto& key : keyRange)
        key = true;

    outputs[0].target = 1;

    for (auto& op : operators)
    {
        // Written in the index order of op.adsr, which getOperator relies on. The attribute reads
        // below replace only the first four entries. The three curves have no operator attribute,
        // so the values set here are the ones an operator keeps.
        const float defaults[] = { operatorEnvelopeDefaults.attack, operatorEnvelopeDefaults.decay,
                                   operatorEnvelopeDefaults.sustain, operatorEnvelopeDefaults.release,
                                   operatorEnvelopeDefaults.attackCurve, operatorEnvelopeDefaults.decayCurve,
                                   operatorEnvelopeDefaults.releaseCurve };
        for (size_t i = 0; i < op.adsr.size(); ++i)
            op.adsr[i] = defaults[i];
        for (auto& r : op.rates)
            r = 99;
        for (auto& l : op.levels)
            l = 99;
    }

    const float envelopeDefaults[] = { 0.0f, 0.0f, 1.0f, 0.0f, -100.0f, 100.0f, 100.0f };
    for (size_t i = 0; i < envelope.size(); ++i)
        envelope[i] = envelopeDefaults[i];

    for (auto* name : { &ids::enabled, &ids::waveform, &ids::pluckType, &ids::damping })
        readAttribute (*name, true);
    // The file and its frame size are taken from the oscillator element alone, never from the
    // group or the groups element.
    readAttribute (ids::wavetableFile, false);
    readAttribute (ids::fmAlgorithm, true);
    readAttribute (ids::fmFeedback, true);

    for (auto& op : operatorNames())
        for (auto& name : op)
            readAttribute (name, true);

    // This read loads the table again with the frame size that the element asks for, because the
    // read of the file name above ran before that size was known.
    readAttribute (ids::wavetableFrameSize, false);

    // hiNote and hiVel are missing on purpose: reading loNote or loVel reads both ends of its
    // range.
    for (auto* name : { &ids::wavetablePosition, &ids::randomPhase, &ids::wavetableFrameInterpolation, &ids::volume,
                        &ids::rootNote, &ids::loVel, &ids::tuning, &ids::pan, &ids::loNote, &ids::attack,
                        &ids::attackCurve, &ids::decay, &ids::decayCurve, &ids::sustain, &ids::release,
                        &ids::releaseCurve, &ids::releaseTriggerDecay, &ids::ampVelTrack, &ids::pitchKeyTrack,
                        &ids::glideTime, &ids::glideMode })
        readAttribute (*name, true);

    for (int i = 0; i < numOutputs; ++i)
    {
        readAttribute (outputTargetId (i), true);
        readAttribute (outputVolumeId (i), true);
    }

    // One listener is enough, since a ValueTree also reports property changes of the elements
    // below it. The registration belongs to this ValueTree object, so it has to be made on the
    // member and removed from the same member.
    groupsTree.addListener (this);
}

ZTOscillatorSound::~ZTOscillatorSound()
{
    groupsTree.removeListener (this);
}

//==============================================================================
juce::var ZTOscillatorSound::getAttributeWithFallback (const juce::Identifier& name, bool useGroup, bool useGroups,
                                                       const juce::var& defaultValue) const
{
    // The nearest value wins: the oscillator's own, then the group's, then the one on the groups
    // element, then the default. A property that is present counts even when its text is empty,
    // because the test is for the pointer and not for the content.
    if (auto* value = oscillatorTree.getPropertyPointer (name))
        return *value;

    // Without a group the groups element is skipped too, so a sound that has left its group sees
    // its own attributes and the defaults only.
    if (useGroup && getGroup() != nullptr)
    {
        if (auto* value = groupTree.getPropertyPointer (name))
            return *value;

        if (useGroups)
            if (auto* value = groupsTree.getPropertyPointer (name))
                return *value;
    }

    return defaultValue;
}

void ZTOscillatorSound::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& name)
{
    // The listener hears about every element below the groups element, including other groups and
    // their sounds, so changes that cannot concern this sound are dropped here. A change on the
    // group or the groups element re-reads the attribute instead of copying the new value, since a
    // nearer element may override it.
    if (tree == oscillatorTree || (getGroup() != nullptr && tree == groupTree) || tree == groupsTree)
        readAttribute (name, true);
}

void ZTOscillatorSound::readAttribute (const juce::Identifier& name, bool useFallback)
{
    // The || chain stops at the first reader that knows the name and returns true. A name that
    // none of them knows changes nothing.
    readVoiceAttribute (name, useFallback) || readEnvelopeAttribute (name, useFallback)
        || readOutputAttribute (name, useFallback) || readTimbreAttribute (name, useFallback)
        || readOperatorAttribute (name, useFallback);
}

bool ZTOscillatorSound::readVoiceAttribute (const juce::Identifier& name, bool useFallback)
{
    // Reads the attribute being handled as a number, with the default that its branch passes in.
    auto number = [&] (double fallback) { return (float) toNumber (get (name, useFallback, fallback)); };

    // Values are limited after conversion. Pan is written from -100 to 100 and stored from -1 to
    // 1: 50 becomes 0.5, while 250 becomes 2.5 and is cut to 1. Volume may amplify, up to a gain
    // of 16.
    if (name == ids::enabled)
        enabled = toBool (get (name, useFallback, true));
    else if (name == ids::rootNote)
        rootNote = juce::jlimit (0, 127, parseMidiNote (get (name, useFallback, 60).toString()));
    else if (name == ids::tuning)
        tuning = number (0.0);
    else if (name == ids::loNote || name == ids::hiNote)
        readKeyRange (useFallback);
    else if (name == ids::loVel || name == ids::hiVel)
        readVelocityRange (useFallback);
    else if (name == ids::volume)
        volume = juce::jlimit (0.0f, 16.0f, toGain (get (name, useFallback, "1.0")));
    else if (name == ids::pan)
        pan = juce::jlimit (-1.0f, 1.0f, number (0.0) / 100.0f);
    else if (name == ids::ampVelTrack)
        ampVelTrack = juce::jlimit (0.0f, 1.0f, number (1.0));
    else if (name == ids::releaseTriggerDecay)
        releaseTriggerDecay = releaseTriggerDecayFrom (get (name, useFallback, "0.0").toString());
    else if (name == ids::pitchKeyTrack)
        pitchKeyTrack = juce::jlimit (0.0f, 1.0f, number (1.0));
    else if (name == ids::glideTime)
        glideTime = juce::jlimit (0.0f, 10.0f, number (0.0));
    else if (name == ids::glideMode)
    {
        const auto text = get (name, useFallback, "legato").toString();
        // Anything other than "off" or "always" means legato, including a misspelt word.
        glideMode = text == "off" ? glideOff : text == "always" ? glideAlways : glideLegato;
    }
    else
        return false;

    return true;
}

bool ZTOscillatorSound::readEnvelopeAttribute (const juce::Identifier& name, bool useFallback)
{
    // The position in this table is the index into envelope, and getAmpEnvelopeParameters passes
    // the entries on by position. Reordering one without the other would swap, for example, decay
    // and sustain.
    static const std::array<std::pair<const juce::Identifier*, float>, 7> fields {
        { { &ids::attack, 0.0f },
          { &ids::decay, 0.0f },
          { &ids::sustain, 1.0f },
          { &ids::release, 0.0f },
          { &ids::attackCurve, -100.0f },
          { &ids::decayCurve, 100.0f },
          { &ids::releaseCurve, 100.0f } }
    };

    for (size_t i = 0; i < fields.size(); ++i)
        if (name == *fields[i].first)
        {
            envelope[i] = (float) toNumber (get (name, useFallback, fields[i].second));
            return true;
        }

    return false;
}

bool ZTOscillatorSound::readOutputAttribute (const juce::Identifier& name, bool useFallback)
{
    for (int i = 0; i < numOutputs; ++i)
    {
        if (name == outputTargetId (i))
        {
            // Only the first output is connected by default. The other outputs stay off until they
            // name a target.
            const auto fallback = i == 0 ? "MAIN_OUTPUT" : "NO_OUTPUT";
            outputs[(size_t) i].target = parseOutputTarget (get (name, useFallback, fallback).toString(), true);
            return true;
        }

        if (name == outputVolumeId (i))
        {
            outputs[(size_t) i].volume = toGain (get (name, useFallback, "1.0"));
            return true;
        }
    }

    return false;
}

bool ZTOscillatorSound::readTimbreAttribute (const juce::Identifier& name, bool useFallback)
{
    auto number = [&] (double fallback) { return (float) toNumber (get (name, useFallback, fallback)); };

    if (name == ids::waveform)
        waveform = waveformCode (get (name, useFallback, "sine").toString());
    else if (name == ids::pluckType)
        pluckType = juce::jlimit (0.0f, 1.0f, number (0.5));
    else if (name == ids::damping)
        damping = juce::jlimit (0.0f, 1.0f, number (0.5));
    else if (name == ids::wavetableFile)
    {
        // The useFallback argument is ignored here, so a change notification cannot make the sound
        // pick up a file name from its group.
        wavetableFile = getAttributeWithFallback (name, false, false, "").toString();
        loadWavetableFile();
    }
    else if (name == ids::wavetableFrameSize)
    {
        const auto size = toInt (getAttributeWithFallback (name, false, false, 2048));
        // A size below 1 cannot divide a file into frames, so it is replaced by 2048. The file is
        // then loaded again, because the published table was cut with the previous size.
        wavetableFrameSize = size < 1 ? 2048 : size;
        loadWavetableFile();
    }
    else if (name == ids::wavetablePosition)
        wavetablePosition = juce::jlimit (0.0f, 1.0f, number (0.0));
    else if (name == ids::randomPhase)
        randomPhase = toBool (get (name, useFallback, false));
    else if (name == ids::wavetableFrameInterpolation)
        wavetableFrameInterpolation = toBool (get (name, useFallback, true));
    else if (name == ids::fmAlgorithm)
        fmAlgorithm = juce::jlimit (1, FM6OperatorOscillator::numAlgorithms, toInt (get (name, useFallback, 1)));
    else if (name == ids::fmFeedback)
    {
        const auto feedback = juce::jlimit (0.0f, 1.0f, number (0.0));
        for (auto& op : operators)
            op.feedback = feedback;
    }
    else
        return false;

    return true;
}

bool ZTOscillatorSound::readOperatorAttribute (const juce::Identifier& name, bool useFallback)
{
    const auto& names = operatorNames();

    // Finds the operator and field by comparing the name with up to 6 × 18 identifiers if there
    // are six operators; this reader comes last in the chain, so the more general names are
    // settled before the search.
    for (int n = 0; n < numOperators; ++n)
        for (int field = 0; field < numOperatorFields; ++field)
        {
            if (name != names[(size_t) n][(size_t) field])
                continue;

            auto& op = operators[(size_t) n];
            auto value = [&] (const juce::var& fallback) { return get (name, useFallback, fallback); };
            auto number = [&] (double fallback) { return (float) toNumber (value (fallback)); };

            switch (field)
            {
                // The default ratio is the operator's own number, so operators without a ratio
                // form a harmonic series: 1 for the first, 2 for the second, 3 for the third.
                case ratioField: op.ratio = number (n + 1); break;
                case modeField: op.fixed = value ("ratio").toString() == "fixed"; break;
                case fixedFrequencyField: op.fixedFrequency = juce::jmax (0.0f, number (440.0)); break;
                case levelField: op.level = juce::jlimit (0.0f, 1.0f, number (1.0)); break;
                case feedbackField:
                {
                    // Without its own value an operator keeps the sound's shared feedback, which
                    // the constructor reads before the operators.
                    const auto shared = toNumber (get (ids::fmFeedback, useFallback, 0.0));
                    // The shared value is the fallback for the operator's own one: with fmFeedback
                    // at 0.4 and no feedback on the operator the result is 0.4, and an operator
                    // value of 0.7 gives 0.7.
                    op.feedback = juce::jlimit (0.0f, 1.0f, number (shared));
                    break;
                }
                case attackField: op.adsr[0] = number (0.0); break;
                case decayField: op.adsr[1] = number (0.0); break;
                case sustainField: op.adsr[2] = number (1.0); break;
                case releaseField: op.adsr[3] = number (-1.0); break;
                case envelopeTypeField: op.rateLevelMode = value ("adsr").toString().equalsIgnoreCase ("dx7"); break;
                default:
                {
                    // The default case handles the eight rates and levels. Field 12 is below
                    // level1Field (14) and goes to rates[2]; field 15 goes to levels[1].
                    const auto v = juce::jlimit (0, 99, toInt (value (99)));
                    if (field < level1Field)
                        op.rates[(size_t) (field - rate1Field)] = v;
                    else
                        op.levels[(size_t) (field - level1Field)] = v;
                }
            }
            return true;
        }

    return false;
}

void ZTOscillatorSound::readKeyRange (bool useFallback)
{
    const auto low = parseMidiNote (get (ids::loNote, useFallback, 0).toString());
    const auto high = parseMidiNote (get (ids::hiNote, useFallback, 127).toString());

    // All 128 keys are written, so keys outside a narrowed range are switched off again. If low is
    // above high, no key passes and the sound never applies to a note.
    for (int key = 0; key < 128; ++key)
        keyRange[(size_t) key] = key >= low && key <= high;

    // The ends are limited to 0 to 127 because the parsed notes are not limited before this loop.
    for (int key = juce::jmax (0, low); key <= juce::jmin (127, high); ++key)
        instrument.markMappedNote (key);
}

void ZTOscillatorSound::readVelocityRange (bool useFallback)
{
    // Velocities are stored on the 0 to 1 scale of the note's velocity: 64 becomes 64 / 127, about
    // 0.504.
    const auto low = (float) toInt (get (ids::loVel, useFallback, 0)) / 127.0f;
    const auto high = (float) toInt (get (ids::hiVel, useFallback, 127)) / 127.0f;
    loVel = low;
    // The upper end is never stored below the lower one. With loVel 100 and hiVel 20 both become
    // 100 / 127, which leaves a range one velocity step wide.
    hiVel = juce::jmax (low, high);
}

//==============================================================================
void ZTOscillatorSound::loadWavetableFile()
{
    // A sound without a wavetable passes through here twice during construction, and returning
    // early keeps it from logging a warning.
    if (wavetableFile.isEmpty())
        return;

    juce::File file;
    // An absolute path is used as it is. A relative one is resolved below the preset's folder, and
    // without preset folders the file stays empty and is reported as an error next.
    if (juce::File::isAbsolutePath (wavetableFile))
        file = juce::File (wavetableFile);
    else if (presetFolders != nullptr)
        file = ZTSafePath::descendantOf (presetFolders->getPresetFolder(), wavetableFile);

    if (file == juce::File())
    {
        lastWavetableError = "Wavetable file name does not lead to a file below the preset's folder: " + wavetableFile;
        ZTLog::getInstance()->logWarning (lastWavetableError);
        return;
    }

    auto result = ZTWavetableFile::load (file, wavetableFrameSize);
    // After a failed load the table published earlier stays in place, and the reason is kept in
    // lastWavetableError as well as logged.
    if (! result.wasLoaded())
    {
        lastWavetableError = result.error;
        ZTLog::getInstance()->logWarning (lastWavetableError);
        return;
    }

    lastWavetableError.clear();
    // The loader's frame size replaces the requested one, so the stored size describes the table
    // that is about to be published.
    wavetableFrameSize = result.frameSize;
    auto loaded = std::make_shared<LoadedWavetable>();
    loaded->levels = std::move (result.levels);
    // Each successful load gets a new number, which lets a player tell a new table from the one
    // its oscillator is reading.
    loaded->generation = ++wavetableLoads;
    // The table must be complete before this call, since a player may pick it up from here on.
    // Moving the pointer leaves this function with no reference of its own.
    loadedWavetable.publish (std::move (loaded));
}

//==============================================================================
bool ZTOscillatorSound::appliesToNote (int note)
{
    // The bounds are tested before the array is indexed. Relaxed order is enough because each key
    // is a flag of its own and no other data is read on the strength of it.
    return note >= 0 && note < 128 && keyRange[(size_t) note].load (std::memory_order_relaxed);
}

bool ZTOscillatorSound::appliesToVelocity (float velocity) const noexcept
{
    // The upper end is open and one step above hiVel, so neighbouring ranges leave no gap for
    // velocities between two steps. With ranges 0 to 63 and 64 to 127, a velocity of 63.5 / 127
    // belongs to the first, because its limit is about 64 / 127.
    return velocity >= loVel && velocity < hiVel + 1.0f / 127.0f;
}

FM6OperatorOscillator::Operator ZTOscillatorSound::getOperator (int op) const noexcept
{
    FM6OperatorOscillator::Operator values;
    // An operator number outside the range gives a default-constructed operator instead of reading
    // past the array.
    if (op < 0 || op >= numOperators)
        return values;

    const auto& s = operators[(size_t) op];
    values.ratio = s.ratio;
    values.level = s.level;
    values.feedback = s.feedback;
    values.fixed = s.fixed;
    values.fixedFrequency = s.fixedFrequency;
    values.rateLevelMode = s.rateLevelMode;
    // Filled by position, in the order attack, decay, sustain, release, attack curve, decay curve,
    // release curve.
    values.adsr = { s.adsr[0], s.adsr[1], s.adsr[2], s.adsr[3], s.adsr[4], s.adsr[5], s.adsr[6] };
    for (size_t i = 0; i < 4; ++i)
    {
        values.rates[i] = s.rates[i];
        values.levels[i] = s.levels[i];
    }
    return values;
}

ZTCurvedADSR::Parameters ZTOscillatorSound::getAmpEnvelopeParameters() const noexcept
{
    return { envelope[0], envelope[1], envelope[2], envelope[3], envelope[4], envelope[5], envelope[6] };
}

int ZTOscillatorSound::getOutputTarget (int output) const noexcept
{
    // Outputs are numbered from 1 here, while the array and the attribute readers count from 0. A
    // number outside the range gives target 1, the value the constructor first sets for output 1.
    return output >= 1 && output <= numOutputs ? outputs[(size_t) output - 1].target.load() : 1;
}

float ZTOscillatorSound::getOutputVolume (int output) const noexcept
{
    // Uses the same numbering from 1. A number outside the range gives unity gain.
    return output >= 1 && output <= numOutputs ? outputs[(size_t) output - 1].volume.load() : 1.0f;
}

//==============================================================================
float ZTOscillatorSound::getTuning (const ZTModulationData::Row* row) const noexcept
{
    using namespace ZTBindingCodes;

    // The group pointer is read once and kept for the whole call, because leaveGroup may store
    // null in between.
    const auto* owner = getGroup();
    double groupTuning = owner != nullptr ? owner->getTuning() : 0.0;
    double globalTuning = instrument.getGlobalTuning();

    if (row != nullptr)
        for (auto& entry : *row)
        {
            // Entries are applied one after the other, each to the result of the one before, so
            // their order in the row can matter. An entry counts for the group tuning when it
            // matches the group's index or tags; the global tuning needs no group.
            if (owner != nullptr
                && entry.matches (ampType, groupLevel, Parameter::GROUP_TUNING, owner->getGroupIndex(), -1,
                                  owner->getTagIndices(), owner->getTagCount()))
                groupTuning = entry.applyTo (groupTuning);
            else if (entry.level == instrumentLevel && entry.type == ampType && entry.parameter == Parameter::GLOBAL_TUNING)
                globalTuning = entry.applyTo (globalTuning);
        }

    // Modulation reaches the group and global parts only; the sound's own tuning is added
    // unchanged. A group at 0.5, a global tuning of -1 and a sound at 12 give 11.5.
    return (float) (groupTuning + globalTuning) + tuning;
}

float ZTOscillatorSound::getVolume (const ZTModulationData::Row* row) const noexcept
{
    using namespace ZTBindingCodes;

    const auto* owner = getGroup();
    double groupGain = owner != nullptr ? owner->getGain() : 1.0;

    // Volume bindings act on the group's gain, so a sound without a group skips the row and plays
    // at its own volume.
    if (row != nullptr && owner != nullptr)
        for (auto& entry : *row)
            if (entry.matches (ampType, groupLevel, Parameter::AMP_VOLUME, owner->getGroupIndex(), -1,
                               owner->getTagIndices(), owner->getTagCount()))
                groupGain = entry.applyTo (groupGain);

    // The two gains multiply: a group at 0.5 and a sound at 0.8 give 0.4.
    return (float) groupGain * volume;
}

int ZTOscillatorSound::getGroupIndex() const noexcept
{
    // The index is asked of the group on each call and not stored here, because it changes when
    // groups are added, removed or moved. Without a group it is -1.
    const auto* owner = getGroup();
    return owner != nullptr ? owner->getGroupIndex() : -1;
}

const int* ZTOscillatorSound::getGroupTags() const noexcept
{
    const auto* owner = getGroup();
    // Null without a group, which goes with the count of 0 that getGroupTagCount then returns.
    return owner != nullptr ? owner->getTagIndices() : nullptr;
}

int ZTOscillatorSound::getGroupTagCount() const noexcept
{
    const auto* owner = getGroup();
    return owner != nullptr ? owner->getTagCount() : 0;
}

float ZTOscillatorSound::getGroupPan() const noexcept
{
    // Without a group the pan is 0, the centre, so the sound's own pan is left as it is.
    const auto* owner = getGroup();
    return owner != nullptr ? owner->getPan() : 0.0f;
}

void ZTOscillatorSound::leaveGroup()
{
    // The group goes through the render epoch after this; nothing here may reach it any more.
    group.store (nullptr, std::memory_order_release);
    // Attribute changes no longer arrive after this, so a note that is still fading out keeps the
    // last values read. The destructor removes the listener again, which does nothing when it is
    // already gone.
    groupsTree.removeListener (this);
}
