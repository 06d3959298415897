/*
 * Carries out a binding: an incoming value is translated and ends up as an attribute in the preset
 * tree or as a request to the sequence control. applyBinding picks a method by the binding's
 * level, that method finds the target elements, and a table of rows turns the parameter code into
 * an attribute name. All tree changes but two go through write, which gives them an undo step; the
 * exceptions are a new effects element and the cached control positions. applyWithoutTree is tried
 * for work that needs no tree, and its false result means that applyBinding is still needed.
 */
#include "model/ZTBindingApplier.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTValueTreeHelpers.h"
#include "modulation/ZTBindingCodes.h"
#include "foundation/ZTLog.h"

#include <cmath>
#include <vector>

namespace id = ZTIdentifiers;
namespace P = ZTBindingCodes::Parameter;
using namespace ZTBindingCodes;

namespace
{
/** How a translated value is stored: as it came, as its truth value, its integer value or its
    number rounded to single precision. */
enum class Conversion
{
    unchanged,
    asBool,
    asInt,
    // The detour through float drops the digits beyond single precision: 0.1 is stored as about
    // 0.10000000149.
    asNumber,
    asLoopModeWord, // a binding element reads its loop mode and trigger by their words
    asTriggerWord
};

// One table entry, from a parameter code to an attribute. The tables fill it by position, so the
// member order matters; entries that leave out the last two members get no conversion and apply to
// all selected groups.
struct Row
{
    int parameter;
    juce::Identifier attribute;
    Conversion conversion = Conversion::unchanged;
    // Makes applyGroupBinding stop after its first write, so that a tag matching several groups
    // changes the first of them alone.
    bool firstGroupOnly = false;
};

using Rows = std::vector<Row>;

// Returns the first row with the code, or null when the element has no such attribute, which
// callers treat as nothing to do. The pointer stays usable because the tables passed in are
// static.
const Row* findRow (const Rows& rows, int parameter)
{
    for (const auto& row : rows)
        if (row.parameter == parameter)
            return &row;

    return nullptr;
}

juce::var convert (const juce::var& value, Conversion conversion)
{
    switch (conversion)
    {
        case Conversion::asBool: return (bool) value;
        // A fraction is cut off, not rounded: 60.9 becomes 60.
        case Conversion::asInt: return (int) value;
        case Conversion::asNumber: return (double) (float) (double) value;
        // The value is made an integer code first and then replaced by its word, so the attribute
        // holds the word and not the number.
        case Conversion::asLoopModeWord: return ZTBindingCodes::loopModeWord ((int) value);
        case Conversion::asTriggerWord: return ZTBindingCodes::triggerBehaviourWord ((int) value);
        case Conversion::unchanged: break;
    }

    return value;
}

// Shared by groups, the instrument and envelope modulators, so a row added here reaches all three
// tables.
void addEnvelopeRows (Rows& rows)
{
    rows.push_back ({ P::ENV_ATTACK, id::attack });
    rows.push_back ({ P::ENV_ATTACK_CURVE, id::attackCurve });
    rows.push_back ({ P::ENV_DECAY, id::decay });
    rows.push_back ({ P::ENV_DECAY_CURVE, id::decayCurve });
    rows.push_back ({ P::ENV_SUSTAIN, id::sustain });
    rows.push_back ({ P::ENV_RELEASE, id::release });
    rows.push_back ({ P::ENV_RELEASE_CURVE, id::releaseCurve });
}

void addOutputRows (Rows& rows)
{
    for (int n = 1; n <= 8; ++n)
    {
        // Volume and target codes alternate, starting at OUTPUT_1_VOLUME: output 3 has its volume
        // at offset 4 and its target at offset 5. The constants must keep this interleaved order,
        // or the rows would point at the wrong attributes.
        const auto volumeCode = P::OUTPUT_1_VOLUME + 2 * (n - 1);
        rows.push_back ({ volumeCode, juce::Identifier ("output" + juce::String (n) + "Volume") });
        rows.push_back ({ volumeCode + 1, juce::Identifier ("output" + juce::String (n) + "Target") });
    }
}

/** Group attributes (types amp and general at group level). */
const Rows& groupRows()
{
    // Built on the first call and then reused, so the attribute names made from text below are
    // created once.
    static const Rows rows = [] {
        Rows r {
            { P::AMP_VEL_TRACK, id::ampVelTrack },
            { P::AMP_VOLUME, id::modVolume },
            { P::AMP_ENV_ENABLED, id::ampEnvEnabled, Conversion::asBool },
            { P::ENABLED, id::enabled, Conversion::asBool },
            { P::GLIDE_TIME, id::glideTime },
            { P::PAN, id::groupPan },
            { P::GROUP_TUNING, id::groupTuning },
            { P::PITCH_KEY_TRACK, id::pitchKeyTrack },
            { P::SILENCING_DECAY, id::silencingDecay },
            { P::SILENCING_MODE, id::silencingMode },
            { P::LO_VEL, id::loVel, Conversion::asInt },
            { P::HI_VEL, id::hiVel, Conversion::asInt },
            { P::LO_NOTE, id::loNote, Conversion::asInt, true },
            { P::HI_NOTE, id::hiNote, Conversion::asInt, true },
            { P::ROOT_NOTE, id::rootNote, Conversion::asInt, true },
            { P::LOOP_START, id::loopStart, Conversion::unchanged, true },
            { P::LOOP_END, id::loopEnd, Conversion::unchanged, true },
            { P::SAMPLE_START, id::start, Conversion::unchanged, true },
            { P::SAMPLE_END, id::end, Conversion::unchanged, true },
            { P::OSCILLATOR_WAVEFORM, id::waveform },
            { P::OSCILLATOR_DAMPING, id::damping },
            { P::OSCILLATOR_PLUCK_TYPE, id::pluckType },
            { P::OSCILLATOR_WAVETABLE_POSITION, id::wavetablePosition },
            { P::OSCILLATOR_FM_ALGORITHM, id::fmAlgorithm, Conversion::asInt },
            { P::OSCILLATOR_FM_FEEDBACK, id::fmFeedback },
        };

        // Levels, ratios and feedbacks each need six consecutive codes. Operator 3, for example,
        // has its level at OSCILLATOR_FM_OP1_LEVEL + 2 and writes fmOp3Level.
        for (int op = 1; op <= 6; ++op)
        {
            const auto prefix = "fmOp" + juce::String (op);
            r.push_back ({ P::OSCILLATOR_FM_OP1_LEVEL + op - 1, juce::Identifier (prefix + "Level") });
            r.push_back ({ P::OSCILLATOR_FM_OP1_RATIO + op - 1, juce::Identifier (prefix + "Ratio") });
            r.push_back ({ P::OSCILLATOR_FM_OP1_FEEDBACK + op - 1, juce::Identifier (prefix + "Feedback") });
        }

        addEnvelopeRows (r);
        addOutputRows (r);
        return r;
    }();

    return rows;
}

/** Attributes of `groups`, the instrument-wide values and defaults (types amp and general at
    instrument level). */
const Rows& instrumentRows()
{
    // The same code can name another attribute than in a group: AMP_VOLUME writes volume here but
    // modVolume there, and PAN writes globalPan instead of groupPan. No row needs the first-group
    // limit, since there is one target element.
    static const Rows rows = [] {
        Rows r {
            { P::AMP_VEL_TRACK, id::ampVelTrack },
            { P::AMP_VOLUME, id::volume },
            { P::GLIDE_TIME, id::glideTime },
            { P::GLOBAL_TUNING, id::globalTuning },
            { P::PAN, id::globalPan },
            { P::PITCH_KEY_TRACK, id::pitchKeyTrack },
            { P::SILENCING_DECAY, id::silencingDecay },
            { P::SILENCING_MODE, id::silencingMode },
            { P::LOOP_START, id::loopStart },
            { P::LOOP_END, id::loopEnd },
            { P::SAMPLE_START, id::start },
            { P::SAMPLE_END, id::end },
            { P::LO_NOTE, id::loNote, Conversion::asInt },
            { P::HI_NOTE, id::hiNote, Conversion::asInt },
            { P::LO_VEL, id::loVel, Conversion::asInt },
            { P::HI_VEL, id::hiVel, Conversion::asInt },
            { P::ROOT_NOTE, id::rootNote, Conversion::asInt },
        };
        addEnvelopeRows (r);
        return r;
    }();

    return rows;
}

const Rows& busRows()
{
    static const Rows rows = [] {
        Rows r { { P::BUS_VOLUME, id::busVolume } };
        addOutputRows (r);
        return r;
    }();

    return rows;
}

/** Effect attributes by the effect's `type`; ENABLED applies to every type. */
const Rows* effectRows (const juce::String& effectType)
{
    // Several effect types may share one set of rows, as the low-pass, high-pass and band-pass
    // filters do.
    struct TypeRows
    {
        std::vector<const char*> types;
        Rows rows;
    };

    // A code takes effect just on types that list it: FX_MIX on a delay finds no row and is
    // dropped, because the delay has a wet level instead. setEffectParameter stores the value as
    // it came, so a conversion given in this table would have no effect.
    static const std::vector<TypeRows> table {
        { { "chorus" }, { { P::FX_MIX, id::mix }, { P::FX_MOD_DEPTH, id::modDepth }, { P::FX_MOD_RATE, id::modRate } } },
        { { "convolution" }, { { P::FX_MIX, id::mix }, { P::FX_IR_FILE, id::irFile } } },
        { { "delay" },
          { { P::FX_DELAY_TIME, id::delayTime },
            { P::FX_DELAY_TIME_FORMAT, id::delayTimeFormat },
            { P::FX_FEEDBACK, id::feedback },
            { P::FX_STEREO_OFFSET, id::stereoOffset },
            { P::FX_WET_LEVEL, id::wetLevel } } },
        { { "lowpass", "lowpass_1pl", "lowpass_4pl", "highpass", "bandpass" },
          { { P::FX_FILTER_FREQUENCY, id::frequency }, { P::FX_FILTER_RESONANCE, id::resonance } } },
        { { "peak", "notch" },
          { { P::FX_FILTER_FREQUENCY, id::frequency }, { P::FX_FILTER_Q, id::q }, { P::FX_FILTER_GAIN, id::gain } } },
        { { "gain" }, { { P::LEVEL, id::level } } },
        { { "limiter" }, { { P::FX_THRESHOLD, id::threshold } } },
        { { "phaser" },
          { { P::FX_CENTER_FREQUENCY, id::centerFrequency },
            { P::FX_FEEDBACK, id::feedback },
            { P::FX_MIX, id::mix },
            { P::FX_MOD_DEPTH, id::modDepth },
            { P::FX_MOD_RATE, id::modRate } } },
        { { "pitch_shift" }, { { P::FX_MIX, id::mix }, { P::FX_PITCH_SHIFT, id::pitchShift } } },
        { { "reverb" },
          { { P::FX_REVERB_WET_LEVEL, id::wetLevel },
            { P::FX_REVERB_ROOM_SIZE, id::roomSize },
            { P::FX_REVERB_DAMPING, id::damping } } },
        { { "wave_folder" }, { { P::FX_DRIVE, id::drive }, { P::FX_THRESHOLD, id::threshold } } },
        { { "wave_shaper" },
          { { P::FX_DRIVE, id::drive }, { P::FX_OUTPUT_LEVEL, id::outputLevel }, { P::FX_DRIVE_BOOST, id::driveBoost } } },
        { { "stereo_simulator" },
          { { P::FX_DELAY_TIME, id::delayTime },
            { P::FX_MOD_DEPTH, id::modDepth },
            { P::FX_MOD_RATE, id::modRate },
            { P::FX_WIDTH, id::width } } },
        { { "bit_crusher" },
          { { P::FX_MIX, id::mix },
            { P::FX_BIT_DEPTH, id::bitDepth },
            { P::FX_SAMPLE_RATE_REDUCTION, id::sampleRateReduction } } },
    };

    // The type text must match exactly, including case. An unknown type gives null, and then no
    // attribute but enabled can be set.
    for (const auto& entry : table)
        for (const auto* type : entry.types)
            if (effectType == type)
                return &entry.rows;

    return nullptr;
}

/** Modulator attributes by the modulator's element type. */
const Rows* modulatorRows (const juce::ValueTree& modulator)
{
    static const Rows lfo { { P::FREQUENCY, id::frequency },
                            { P::MOD_AMOUNT, id::modAmount },
                            { P::MOD_DELAY_TIME, id::delayTime },
                            { P::SHAPE, id::shape } };
    static const Rows random { { P::FREQUENCY, id::frequency }, { P::MOD_AMOUNT, id::modAmount } };
    // The modulation amount and delay come on top of the shared envelope rows, so an envelope
    // modulator's attack or release can be bound like a group's.
    static const Rows envelope = [] {
        Rows r { { P::MOD_AMOUNT, id::modAmount }, { P::MOD_DELAY_TIME, id::delayTime } };
        addEnvelopeRows (r);
        return r;
    }();
    static const Rows amountOnly { { P::MOD_AMOUNT, id::modAmount } };

    if (modulator.hasType (id::lfo))
        return &lfo;
    if (modulator.hasType (id::random))
        return &random;
    if (modulator.hasType (id::envelope))
        return &envelope;
    if (modulator.hasType (id::midiCC) || modulator.hasType (id::midiVelocity) || modulator.hasType (id::mpeTimbre)
        || modulator.hasType (id::mpePressure))
        return &amountOnly;

    // An invalid tree has none of the types above and ends here too, which is why
    // setModulatorParameter needs no validity test of its own.
    return nullptr;
}

/** Attributes of a `binding` element. The loop mode and trigger behaviour are written as their
    codes, which the binding reads back as well as the words. */
const Rows& bindingRows()
{
    static const Rows rows {
        { P::ENABLED, id::enabled, Conversion::asBool },
        { P::SEQ_INDEX, id::seqIndex, Conversion::asNumber },
        { P::SEQ_PLAYBACK_RATE, id::seqPlaybackRate, Conversion::asNumber },
        { P::SEQ_TRACK_MIDI_INPUT_VELOCITY, id::seqTrackMidiInputVelocity, Conversion::asNumber },
        { P::SEQ_TRANSPOSE, id::seqTranspose, Conversion::asInt },
        { P::SEQ_TRANSPOSE_WITH_ROOT_NOTE, id::seqTransposeWithRootNote },
        { P::SEQ_LOOP_MODE, id::seqLoopMode, Conversion::asLoopModeWord },
        { P::SEQ_TRIGGER_BEHAVIOR, id::seqTriggerBehavior, Conversion::asTriggerWord },
    };

    return rows;
}

/** Control attributes by the control's element type; VISIBLE applies to every element. */
const Rows* controlRows (const juce::ValueTree& control)
{
    static const Rows button { { P::ENABLED, id::enabled, Conversion::asBool }, { P::VALUE, id::value } };
    static const Rows image { { P::PATH, id::path }, { P::OPACITY, id::opacity } };
    // Serves both spellings of the labelled knob and the plain control, so these three cannot
    // differ in what a binding may change.
    static const Rows knob { { P::MAX_VALUE, id::maxValue },
                             { P::MIN_VALUE, id::minValue },
                             { P::VALUE_TYPE, id::valueType },
                             { P::VALUE, id::value },
                             { P::ENABLED, id::enabled, Conversion::asBool } };
    static const Rows label { { P::TEXT, id::text } };
    static const Rows menu { { P::VALUE, id::value },
                             { P::ENABLED, id::enabled, Conversion::asBool },
                             { P::TEXT_COLOR, id::textColor },
                             { P::BACKGROUND_COLOR, id::backgroundColor },
                             { P::HIGHLIGHTED_TEXT_COLOR, id::highlightedTextColor },
                             { P::HIGHLIGHTED_BACKGROUND_COLOR, id::highlightedBackgroundColor } };
    static const Rows multiFrameImage { { P::PATH, id::path },
                                        { P::CURRENT_FRAME, id::currentFrame },
                                        { P::FRAME_RATE, id::frameRate },
                                        { P::OPACITY, id::opacity },
                                        { P::PLAYBACK_MODE, id::playbackMode } };
    // Has two values and no VALUE row, so a binding must name the axis; VALUE on this element
    // writes nothing.
    static const Rows xyPad { { P::X_VALUE, id::xValue },
                              { P::Y_VALUE, id::yValue },
                              { P::ENABLED, id::enabled, Conversion::asBool } };
    static const Rows rectangle { { P::X, id::x }, { P::Y, id::y }, { P::WIDTH, id::width }, { P::HEIGHT, id::height } };
    static const Rows line { { P::X1, id::x1 }, { P::Y1, id::y1 }, { P::X2, id::x2 }, { P::Y2, id::y2 } };

    if (control.hasType (id::button))
        return &button;
    if (control.hasType (id::image))
        return &image;
    if (control.hasType (id::labeledKnob) || control.hasType (id::labeledKnobHyphenated) || control.hasType (id::control))
        return &knob;
    if (control.hasType (id::label))
        return &label;
    if (control.hasType (id::menu))
        return &menu;
    if (control.hasType (id::multiFrameImage))
        return &multiFrameImage;
    if (control.hasType (id::xyPad))
        return &xyPad;
    if (control.hasType (id::rectangle))
        return &rectangle;
    if (control.hasType (id::line))
        return &line;

    // Null leaves VISIBLE as the one parameter that still works, since setControlParameter handles
    // it before asking for rows.
    return nullptr;
}

// applyUiBinding writes these values as they came and does not look at the conversion of a row.
const Rows& keyboardColorRows()
{
    static const Rows rows { { P::LO_NOTE, id::loNote },
                             { P::HI_NOTE, id::hiNote },
                             { P::COLOR, id::color },
                             { P::ENABLED, id::enabled } };
    return rows;
}

/** The child at a position, when it has the type; else an invalid tree. */
juce::ValueTree childOfTypeAt (const juce::ValueTree& parent, int position, const juce::Identifier& type)
{
    // The position counts children of all types, unlike getNthChildOfType. With children cc, note,
    // cc, position 2 is the second cc, while asking for a cc at position 1 gives an invalid tree.
    // An invalid parent gives an invalid child, so calls can be chained without tests in between.
    const auto child = position >= 0 ? parent.getChild (position) : juce::ValueTree();
    return child.hasType (type) ? child : juce::ValueTree();
}

/** Logs at the detail level; the message is only made when that level is written. */
template <typename MakeMessage>
void logDetail (MakeMessage&& makeMessage)
{
    auto log = ZTLog::getInstance();
    if (log != nullptr && log->passesLevel (ZTLog::levelDetail))
        log->log (ZTLog::levelDetail, makeMessage());
}
} // namespace

// The undo manager may be null; changes are then made without history. It is not owned here and
// must outlive this object.
ZTBindingApplier::ZTBindingApplier (ZTBindingTargets& t, juce::UndoManager* um) : targets (t), undoManager (um) {}

// Looks among the direct children of the preset's root on each call, so an element that was
// replaced is found again. A missing one gives an invalid tree, which the lookups and write
// accept.
juce::ValueTree ZTBindingApplier::child (const juce::Identifier& type) const
{
    return targets.getPresetTree().getChildWithName (type);
}

// The element is taken by value, but a tree object is a handle to a shared node, so the change
// reaches the preset.
void ZTBindingApplier::write (juce::ValueTree element, const juce::Identifier& attribute, const juce::var& value)
{
    // Leaving before the transaction starts means a binding without a target adds nothing to the
    // undo history.
    if (! element.isValid())
        return;

    // Each write is one step of the undo history.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    element.setProperty (attribute, value, undoManager);
}

// The full path, which may change the tree. The value is read as a number before translation,
// while the result may be of another kind, such as text for a path or a label.
void ZTBindingApplier::applyBinding (const ZTBinding& binding, const juce::var& value, double inputMin,
                                     double inputMax, int eventKind, int note, int sampleOffset)
{
    if (! binding.enabled)
        return;

    const auto translated = binding.translate ((double) value, inputMin, inputMax);
    logDetail ([&] { return "Translation: " + value.toString() + " ----> " + translated.toString(); });

    // Keeps infinities and not-a-number out of the preset's attributes. Just numeric results are
    // tested, because text would be turned into a number by the cast and not checked for what it
    // is.
    if ((translated.isDouble() || translated.isInt() || translated.isInt64()) && ! std::isfinite ((double) translated))
        return;

    switch (binding.level)
    {
        case busLevel: applyBusBinding (binding, translated); break;
        case groupLevel: applyGroupBinding (binding, translated); break;
        case instrumentLevel: applyInstrumentBinding (binding, translated, eventKind, note, sampleOffset); break;
        case midiLevel: applyMidiBinding (binding, translated); break;
        case tagLevel: applyTagBinding (binding, translated); break;
        case uiLevel: applyUiBinding (binding, translated); break;
        default: break;
    }
}

// Returns true when the binding is finished, including when there was nothing to do, and false
// when it has to go through applyBinding. Work that would read or write the tree must keep
// returning false.
bool ZTBindingApplier::applyWithoutTree (const ZTBinding& binding, double value, double inputMin, double inputMax,
                                         int eventKind, int note, int sampleOffset) const noexcept
{
    // A disabled binding counts as finished, so the caller does not try it again on the other
    // path.
    if (! binding.enabled)
        return true;

    if (binding.level != instrumentLevel)
        return false;

    const bool ampOrGeneral = binding.type == ampType || binding.type == generalType;
    // The sequences are stopped directly here, whereas applyInstrumentBinding posts the same
    // request. Without a sequence control the binding still counts as finished.
    if (ampOrGeneral && binding.parameter == P::ALL_NOTES_OFF)
    {
        if (sequences != nullptr)
            sequences->stopAllSequences();

        return true;
    }

    // RATE is stored as an attribute of the sequence element, so it needs the tree although it
    // belongs to the note sequence type.
    if (binding.type != noteSequenceType || binding.parameter == P::RATE)
        return false;

    // The numeric translation is enough, since a sequence request uses the result just as a factor
    // for the velocity.
    const auto translated = binding.translateNumber (value, inputMin, inputMax);
    ZTSequenceControl::Request request;

    if (sequences != nullptr
        && makeSequenceRequest (binding, translated, binding.translationValue, eventKind, note, sampleOffset, request))
        sequences->setSequencePlaying (request);

    return true;
}

// Fills a start or stop request for both paths. With a negative sequence index it returns false
// and leaves the request untouched, and callers then send nothing.
bool ZTBindingApplier::makeSequenceRequest (const ZTBinding& binding, double translated, const juce::var& translatedVar,
                                            int eventKind, int note, int sampleOffset,
                                            ZTSequenceControl::Request& request) const noexcept
{
    if (binding.seqIndex < 0)
        return false;

    const bool noteEvent = eventKind == noteOnEvent || eventKind == noteOffEvent;

    switch (binding.seqTriggerBehavior)
    {
        case triggerOn: request.play = true; break;
        case triggerOff: request.play = false; break;
        // Without a fixed behaviour the sequence follows the key: a note-on starts it and a
        // note-off stops it. Events that are not notes, such as a control being moved, start it.
        default: request.play = eventKind != noteOffEvent; break;
    }

    int rootNote = 0;
    if (noteEvent)
    {
        // Note events name the sequence by note and index, so a note-off makes its name from the
        // same values as the note-on it belongs to. Two held notes pass different notes and can be
        // told apart.
        request.name = ZTSequenceName::forNote (note, binding.seqIndex);
        rootNote = note;
    }
    else
    {
        request.name = ZTSequenceName::fromText (binding.seqPlayerIdentifier);
        // Without a played note the binding's fixed translation value serves as the root, limited
        // to the MIDI range: 130 becomes 127.
        rootNote = juce::jlimit (0, 127, (int) binding.translationValue);
    }

    juce::ignoreUnused (translatedVar);
    // t sets how far the translated value acts on the velocity. At 0 the factor is 1, at 1 it is
    // the value itself, and between them it is a mix: t = 0.5 with a value of 0.4 gives 0.2 + 0.5
    // = 0.7.
    const auto t = (double) binding.seqTrackMidiInputVelocity;

    request.sequenceIndex = binding.seqIndex;
    request.playbackRate = binding.seqPlaybackRate;
    // A negative reference note selects the fixed transposition. Otherwise the distance from the
    // reference is used and seqTranspose is ignored: root note 64 with reference 60 transposes by
    // 4.
    request.transpose = binding.seqTransposeWithRootNote < 0 ? binding.seqTranspose
                                                             : rootNote - binding.seqTransposeWithRootNote;
    request.velocityFactor = (float) (t * translated + (1.0 - t));
    request.loopMode = binding.seqLoopMode;
    request.startOffset = sampleOffset;
    request.followTempo = binding.seqFollowGlobalTempo;
    return true;
}

void ZTBindingApplier::applyBusBinding (const ZTBinding& binding, const juce::var& value)
{
    // The index counts bus elements alone. A missing buses element or an index out of range gives
    // an invalid tree and ends the call.
    const auto bus = getNthChildOfType (child (id::buses), id::bus, binding.busIndex);
    if (! bus.isValid())
        return;

    if (binding.type == ampType)
    {
        if (const auto* row = findRow (busRows(), binding.parameter))
            write (bus, row->attribute, convert (value, row->conversion));
    }
    else if (binding.type == effectType)
    {
        // A bus without an effects child is left as it is: the lookup in an invalid tree finds no
        // effect and nothing is written.
        const auto effects = bus.getChildWithName (id::effects);
        setEffectParameter (binding, value, getNthChildOfType (effects, id::effect, binding.effectIndex));
    }
}

void ZTBindingApplier::applyGroupBinding (const ZTBinding& binding, const juce::var& value)
{
    // The index i is used both for the tag question to the targets and for finding the group
    // element, so both must number the groups in the same order.
    const int numGroups = targets.getNumGroups();
    const auto groups = child (id::groups);

    for (int i = 0; i < numGroups; ++i)
    {
        // Index and tags add up, and a group matched by both is still written once.
        const bool selected = i == binding.groupIndex
                              || (! binding.groupTags.isEmpty() && targets.groupHasAnyTag (i, binding.groupTags));
        if (! selected)
            continue;

        const auto group = getNthChildOfType (groups, id::group, i);

        if (binding.type == ampType || binding.type == generalType)
        {
            const auto* row = findRow (groupRows(), binding.parameter);
            // The parameter is the same for all groups, so a code without a row ends the loop
            // instead of being looked up again.
            if (row == nullptr)
                return;

            write (group, row->attribute, convert (value, row->conversion));

            // With tags matching groups 2 and 5, a LO_NOTE binding changes group 2 and stops here,
            // while a PAN binding goes on to group 5.
            if (row->firstGroupOnly)
                return;
        }
        else if (binding.type == effectType && (binding.effectIndex >= 0 || ! binding.effectTags.isEmpty()))
        {
            applyGroupEffectBinding (group, binding, value);
        }
        else
        {
            return;
        }
    }
}

void ZTBindingApplier::applyGroupEffectBinding (juce::ValueTree group, const ZTBinding& binding, const juce::var& value)
{
    if (! group.isValid())
        return;

    auto effects = group.getChildWithName (id::effects);
    // The new element must be attached to the group to become part of the preset. Its creation is
    // an undo step of its own, apart from the attribute writes that may follow.
    if (! effects.isValid())
    {
        if (undoManager != nullptr)
            undoManager->beginNewTransaction();

        effects = juce::ValueTree (id::effects);
        group.appendChild (effects, undoManager);
    }

    applyEffectListBinding (binding, value, effects);
}

// Shared by the group and instrument levels. Tags take precedence: once the binding has any, its
// effect index is not looked at.
void ZTBindingApplier::applyEffectListBinding (const ZTBinding& binding, const juce::var& value,
                                               const juce::ValueTree& effects)
{
    if (binding.effectTags.isEmpty())
    {
        setEffectParameter (binding, value, getNthChildOfType (effects, id::effect, binding.effectIndex));
        return;
    }

    // All effects with a matching tag are written, even when their types differ; those whose type
    // lacks the parameter are passed over by setEffectParameter.
    for (const auto& effect : effects)
        if (effect.hasType (id::effect) && elementHasAnyTag (effect, binding.effectTags))
            setEffectParameter (binding, value, effect);
}

void ZTBindingApplier::applyInstrumentBinding (const ZTBinding& binding, const juce::var& value, int eventKind,
                                               int note, int sampleOffset)
{
    switch (binding.type)
    {
        case ampType:
        case generalType:
        {
            // Has no attribute to write, so it is dealt with before the table is searched.
            if (binding.parameter == P::ALL_NOTES_OFF)
            {
                if (sequences != nullptr)
                    sequences->postStopAllSequences();
                return;
            }

            // Instrument-wide values are attributes of the groups element itself, not of the
            // preset's root.
            if (const auto* row = findRow (instrumentRows(), binding.parameter))
                write (child (id::groups), row->attribute, convert (value, row->conversion));
            return;
        }

        case effectType: applyEffectListBinding (binding, value, child (id::effects)); return;

        case modulatorType:
        {
            const auto modulators = child (id::modulators);
            if (binding.modulatorTags.isEmpty())
            {
                // This index counts all modulators whatever their type, while effect and bus
                // indexes count just elements of one type.
                if (binding.modulatorIndex >= 0)
                    setModulatorParameter (binding, value, modulators.getChild (binding.modulatorIndex));
                return;
            }

            for (const auto& modulator : modulators)
                if (elementHasAnyTag (modulator, binding.modulatorTags))
                    setModulatorParameter (binding, value, modulator);
            return;
        }

        case noteSequenceType: applyNoteSequenceBinding (binding, value, eventKind, note, sampleOffset); return;

        default: return;
    }
}

void ZTBindingApplier::applyNoteSequenceBinding (const ZTBinding& binding, const juce::var& value, int eventKind,
                                                 int note, int sampleOffset)
{
    // Here the sequence element must exist, even for a start or stop request that would not read
    // it.
    const auto sequence = getNthChildOfType (child (id::noteSequences), id::sequence, binding.seqIndex);
    if (binding.seqIndex < 0 || ! sequence.isValid())
        return;

    if (binding.parameter == P::RATE)
    {
        write (sequence, id::rate, value);
        return;
    }

    ZTSequenceControl::Request request;
    // The request is posted, in contrast to the direct call in applyWithoutTree.
    if (sequences != nullptr && makeSequenceRequest (binding, (double) value, value, eventKind, note, sampleOffset, request))
        sequences->postSequencePlaying (request);
}

// Apart from a note's enabled state, these bindings change attributes of other bindings. The
// element index counts all children of midi, so an index that lands on another type than the
// binding expects writes nothing.
void ZTBindingApplier::applyMidiBinding (const ZTBinding& binding, const juce::var& value)
{
    const auto midi = child (id::midi);

    switch (binding.type)
    {
        case ccBindingType:
        {
            const auto cc = childOfTypeAt (midi, binding.midiElementIndex, id::cc);
            setBindingParameter (binding, value, childOfTypeAt (cc, binding.bindingIndex, id::binding));
            return;
        }

        case noteType:
            // The one parameter of the note element itself; the bindings inside it are reached
            // through noteBindingType.
            if (binding.parameter == P::ENABLED)
                write (childOfTypeAt (midi, binding.midiElementIndex, id::note), id::enabled, (bool) value);
            return;

        case noteBindingType:
        {
            const auto noteMapping = childOfTypeAt (midi, binding.midiElementIndex, id::note);
            setBindingParameter (binding, value, childOfTypeAt (noteMapping, binding.bindingIndex, id::binding));
            return;
        }

        case velocityBindingType:
        {
            // Found by name, as it takes no element index; just the first velocity element is
            // used.
            const auto velocity = midi.getChildWithName (id::velocity);
            setBindingParameter (binding, value, childOfTypeAt (velocity, binding.bindingIndex, id::binding));
            return;
        }

        default: return;
    }
}

void ZTBindingApplier::applyTagBinding (const ZTBinding& binding, const juce::var& value)
{
    if (binding.identifier.isEmpty() || (binding.type != ampType && binding.type != generalType))
        return;

    const int tagIndex = targets.findTagIndex (binding.identifier);
    // Bindings name a tag by text, which may match no known tag. That is logged at the detail
    // level and otherwise ignored.
    if (tagIndex < 0)
    {
        logDetail ([&] { return unknownTagMessage (binding.identifier); });
        return;
    }

    // Both volume codes lead to the same attribute. Values are stored as they came, without the
    // conversions used for groups.
    static const Rows rows { { P::AMP_VOLUME, id::volume },
                             { P::TAG_VOLUME, id::volume },
                             { P::TAG_ENABLED, id::enabled },
                             { P::TAG_POLYPHONY, id::polyphony } };

    if (const auto* row = findRow (rows, binding.parameter))
        write (targets.getTagTree (tagIndex), row->attribute, value);
}

void ZTBindingApplier::applyUiBinding (const ZTBinding& binding, const juce::var& value)
{
    const auto ui = child (id::ui);
    // Takes the first tab, so control and button state bindings do not reach controls in later
    // ones.
    const auto tab = ui.getChildWithName (id::tab);

    switch (binding.type)
    {
        case controlType:
        {
            if (! tab.isValid())
                return;

            // An index of 0 or more wins over the tags, and it counts all children of the tab, not
            // just controls of one type.
            if (binding.controlIndex >= 0)
            {
                setControlParameter (binding, value, tab.getChild (binding.controlIndex));
                return;
            }

            // Pieces are compared with their spaces: in "pads, keys" the second piece is " keys"
            // and does not match a tag named "keys". Effect and modulator tags are trimmed first
            // and would match.
            for (const auto& control : tab)
                if (elementHasAnyTag (control, binding.controlTags, false))
                    setControlParameter (binding, value, control);
            return;
        }

        case generalType:
            // The background image belongs to the ui element, so this works without a tab.
            if (binding.parameter == P::BG_IMAGE)
                write (ui, id::bgImage, value);
            return;

        case buttonStateBindingType:
        {
            // Goes down from button to state to binding. If one step fails, the invalid tree runs
            // through the rest and setBindingParameter drops it.
            const auto button = childOfTypeAt (tab, binding.controlIndex, id::button);
            const auto state = childOfTypeAt (button, binding.stateIndex, id::state);
            setBindingParameter (binding, value, childOfTypeAt (state, binding.bindingIndex, id::binding));
            return;
        }

        case keyboardColorType:
        {
            const auto color = childOfTypeAt (ui.getChildWithName (id::keyboard), binding.colorIndex, id::color);
            if (const auto* row = findRow (keyboardColorRows(), binding.parameter))
                write (color, row->attribute, value);
            return;
        }

        default: return;
    }
}

void ZTBindingApplier::setEffectParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree effect)
{
    if (! effect.hasType (id::effect))
        return;

    // Handled ahead of the table, so it works for an effect whose type the table does not know.
    if (binding.parameter == P::ENABLED)
    {
        write (effect, id::enabled, (bool) value);
        return;
    }

    // The type is read from the element at each call, so after a change of effect type the same
    // binding is looked up in the new type's rows.
    if (const auto* rows = effectRows (effect[id::type].toString()))
        if (const auto* row = findRow (*rows, binding.parameter))
            write (effect, row->attribute, value);
}

void ZTBindingApplier::setModulatorParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree modulator)
{
    if (const auto* rows = modulatorRows (modulator))
        if (const auto* row = findRow (*rows, binding.parameter))
            write (modulator, row->attribute, value);
}

void ZTBindingApplier::setBindingParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree target)
{
    // Rejects invalid trees as well as wrong types, so callers can pass on the result of
    // childOfTypeAt untested.
    if (! target.hasType (id::binding))
        return;

    if (const auto* row = findRow (bindingRows(), binding.parameter))
        write (target, row->attribute, convert (value, row->conversion));
}

void ZTBindingApplier::setControlParameter (const ZTBinding& binding, const juce::var& value, juce::ValueTree control)
{
    if (! control.isValid())
        return;

    // Comes before the row lookup because it applies to elements without a table too. The value is
    // stored as it came, not as a truth value.
    if (binding.parameter == P::VISIBLE)
    {
        write (control, id::visible, value);
        return;
    }

    if (const auto* rows = controlRows (control))
        if (const auto* row = findRow (*rows, binding.parameter))
            write (control, row->attribute, convert (value, row->conversion));
}

// True as soon as one piece of the element's tag list equals the name of one of the tags. The
// comparison is exact, so case counts, and quotes kept by splitTagNames are part of the piece.
bool ZTBindingApplier::elementHasAnyTag (const juce::ValueTree& element, const ZTTagIndexList& tags, bool trimPieces) const
{
    const auto pieces = splitTagNames (element[id::tags].toString());

    for (auto piece : pieces)
    {
        if (trimPieces)
            piece = piece.trim();

        for (const auto tagIndex : tags)
        {
            const auto name = targets.getTagName (tagIndex);
            // A tag index without a name is skipped; otherwise it would match an empty piece of
            // the list.
            if (name.isNotEmpty() && piece == name)
                return true;
        }
    }

    return false;
}

// Gives the control's position among all children of its tab and remembers it in the element, so
// that later calls need no search.
int ZTBindingApplier::getControlPosition (juce::ValueTree control) const
{
    if (control.hasProperty (id::_index))
        return (int) control[id::_index];

    for (const auto& tab : child (id::ui))
    {
        if (! tab.hasType (id::tab))
            continue;

        for (int position = 0; position < tab.getNumChildren(); ++position)
        {
            auto candidate = tab.getChild (position);
            // Numbers the children passed on the way to the match as well. The undo manager is
            // left out on purpose of the call, so this bookkeeping adds no step to the history. A
            // number that is already there is kept.
            if (! candidate.hasProperty (id::_index))
                candidate.setProperty (id::_index, position, nullptr);

            if (candidate == control)
                return position;
        }
    }

    // The control is in none of the tabs; it then gets no stored position, and the next call
    // searches again.
    return -1;
}
