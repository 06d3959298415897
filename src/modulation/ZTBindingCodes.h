#pragma once

#include <juce_core/juce_core.h>

/*  The numbers by which bindings and modulation entries address a parameter: level, type,
    behaviour and translation codes, and the parameter vocabulary.

    The words of the preset are compared exactly (letter case counts); a word outside a table
    gives code 0, which matches nothing downstream. The look-ups allocate nothing after their
    first use but compare texts, so they belong to parsing, not to the audio thread.
*/
namespace ZTBindingCodes
{
/** Which part of the instrument a binding addresses (attribute `level`). */
enum Level : int
{
    noLevel = 0,
    busLevel = 1,
    groupLevel = 2,
    instrumentLevel = 3,
    midiLevel = 4,
    tagLevel = 5,
    uiLevel = 6
};

/** Which kind of thing at that level (attribute `type`); 2 is not used. */
enum Type : int
{
    noType = 0,
    ampType = 1,
    buttonStateBindingType = 3,
    ccBindingType = 4,
    effectType = 5,
    generalType = 6,
    keyboardColorType = 7,
    controlType = 8, // "labeled_knob" or "control"
    modulatorType = 9,
    noteType = 10,
    noteBindingType = 11,
    noteSequenceType = 12,
    velocityBindingType = 13
};

/** How a translated value acts on a parameter whose value so far is b (attribute `modBehavior`). */
enum Behaviour : int
{
    setBehaviour = 0,      // t
    addBehaviour = 1,      // b + t
    multiplyBehaviour = 2  // b x t
};

/** How a source value is translated (attribute `translation`). */
enum TranslationKind : int
{
    fixedValueTranslation = 0,
    noTranslation = 1,
    linearTranslation = 2,
    tableTranslation = 4
};

/** `seqLoopMode` and `seqTriggerBehavior` codes. */
enum SequenceLoopMode : int { noLoopMode = 0, forwardLoop = 1, reverseLoop = 2, randomLoop = 3, randomNoRepeatLoop = 4 };
enum SequenceTrigger : int { triggerOn = 0, triggerOff = 1, triggerMidiKey = 2 };

// The 139 parameter names with their codes; 36 and 129 are not used.
#define ZT_BINDING_PARAMETERS(P) \
    P (ALL_NOTES_OFF, 1) \
    P (AMP_ENV_ENABLED, 2) \
    P (AMP_VEL_TRACK, 3) \
    P (AMP_VOLUME, 4) \
    P (BG_IMAGE, 5) \
    P (BUS_VOLUME, 6) \
    P (COLOR, 7) \
    P (CURRENT_FRAME, 8) \
    P (ENABLED, 9) \
    P (ENV_ATTACK, 10) \
    P (ENV_ATTACK_CURVE, 11) \
    P (ENV_DECAY, 12) \
    P (ENV_DECAY_CURVE, 13) \
    P (ENV_RELEASE, 14) \
    P (ENV_RELEASE_CURVE, 15) \
    P (ENV_SUSTAIN, 16) \
    P (FRAME_RATE, 17) \
    P (FREQUENCY, 18) \
    P (FX_CENTER_FREQUENCY, 19) \
    P (FX_DELAY_TIME, 20) \
    P (FX_DELAY_TIME_FORMAT, 21) \
    P (FX_DRIVE, 22) \
    P (FX_DRIVE_BOOST, 23) \
    P (FX_FEEDBACK, 24) \
    P (FX_FILTER_FREQUENCY, 25) \
    P (FX_FILTER_RESONANCE, 26) \
    P (FX_FILTER_Q, 27) \
    P (FX_FILTER_GAIN, 28) \
    P (FX_IR_FILE, 29) \
    P (LOOP_START, 30) \
    P (LOOP_END, 31) \
    P (FX_MIX, 32) \
    P (FX_MOD_DEPTH, 33) \
    P (FX_MOD_RATE, 34) \
    P (FX_OUTPUT_LEVEL, 35) \
    P (FX_REVERB_DAMPING, 37) \
    P (FX_REVERB_ROOM_SIZE, 38) \
    P (FX_REVERB_WET_LEVEL, 39) \
    P (FX_STEREO_OFFSET, 40) \
    P (FX_THRESHOLD, 41) \
    P (FX_WET_LEVEL, 42) \
    P (FX_WIDTH, 43) \
    P (FX_PITCH_SHIFT, 44) \
    P (FX_BIT_DEPTH, 45) \
    P (FX_SAMPLE_RATE_REDUCTION, 46) \
    P (GLIDE_TIME, 47) \
    P (GLOBAL_TUNING, 48) \
    P (GROUP_TUNING, 49) \
    P (HI_NOTE, 50) \
    P (HI_VEL, 51) \
    P (LEVEL, 52) \
    P (LO_NOTE, 53) \
    P (LO_VEL, 54) \
    P (MAX_VALUE, 55) \
    P (MIN_VALUE, 56) \
    P (MOD_AMOUNT, 57) \
    P (MOD_DELAY_TIME, 58) \
    P (OPACITY, 59) \
    P (OSCILLATOR_WAVEFORM, 60) \
    P (OSCILLATOR_DAMPING, 61) \
    P (OSCILLATOR_PLUCK_TYPE, 62) \
    P (OSCILLATOR_WAVETABLE_POSITION, 63) \
    P (OSCILLATOR_WAVETABLE_FRAME_INTERPOLATION, 64) \
    P (OSCILLATOR_FM_ALGORITHM, 65) \
    P (OSCILLATOR_FM_OP1_LEVEL, 66) \
    P (OSCILLATOR_FM_OP2_LEVEL, 67) \
    P (OSCILLATOR_FM_OP3_LEVEL, 68) \
    P (OSCILLATOR_FM_OP4_LEVEL, 69) \
    P (OSCILLATOR_FM_OP5_LEVEL, 70) \
    P (OSCILLATOR_FM_OP6_LEVEL, 71) \
    P (OSCILLATOR_FM_OP1_RATIO, 72) \
    P (OSCILLATOR_FM_OP2_RATIO, 73) \
    P (OSCILLATOR_FM_OP3_RATIO, 74) \
    P (OSCILLATOR_FM_OP4_RATIO, 75) \
    P (OSCILLATOR_FM_OP5_RATIO, 76) \
    P (OSCILLATOR_FM_OP6_RATIO, 77) \
    P (OSCILLATOR_FM_OP1_FEEDBACK, 78) \
    P (OSCILLATOR_FM_OP2_FEEDBACK, 79) \
    P (OSCILLATOR_FM_OP3_FEEDBACK, 80) \
    P (OSCILLATOR_FM_OP4_FEEDBACK, 81) \
    P (OSCILLATOR_FM_OP5_FEEDBACK, 82) \
    P (OSCILLATOR_FM_OP6_FEEDBACK, 83) \
    P (OSCILLATOR_FM_FEEDBACK, 84) \
    P (PLAYBACK_MODE, 85) \
    P (VALUE_TYPE, 86) \
    P (OUTPUT_1_VOLUME, 87) \
    P (OUTPUT_1_TARGET, 88) \
    P (OUTPUT_2_VOLUME, 89) \
    P (OUTPUT_2_TARGET, 90) \
    P (OUTPUT_3_VOLUME, 91) \
    P (OUTPUT_3_TARGET, 92) \
    P (OUTPUT_4_VOLUME, 93) \
    P (OUTPUT_4_TARGET, 94) \
    P (OUTPUT_5_VOLUME, 95) \
    P (OUTPUT_5_TARGET, 96) \
    P (OUTPUT_6_VOLUME, 97) \
    P (OUTPUT_6_TARGET, 98) \
    P (OUTPUT_7_VOLUME, 99) \
    P (OUTPUT_7_TARGET, 100) \
    P (OUTPUT_8_VOLUME, 101) \
    P (OUTPUT_8_TARGET, 102) \
    P (PAN, 103) \
    P (PATH, 104) \
    P (RATE, 105) \
    P (ROOT_NOTE, 106) \
    P (SAMPLE_START, 107) \
    P (SAMPLE_END, 108) \
    P (SILENCING_DECAY, 109) \
    P (SILENCING_MODE, 110) \
    P (PITCH_KEY_TRACK, 111) \
    P (SEQ_INDEX, 112) \
    P (SEQ_FOLLOW_GLOBAL_TEMPO, 113) \
    P (SEQ_PLAYBACK_RATE, 114) \
    P (SEQ_TRANSPOSE_WITH_ROOT_NOTE, 115) \
    P (SEQ_TRANSPOSE, 116) \
    P (SEQ_TRACK_MIDI_INPUT_VELOCITY, 117) \
    P (SEQ_LOOP_MODE, 118) \
    P (SEQ_TRIGGER_BEHAVIOR, 119) \
    P (SHAPE, 120) \
    P (TAG_ENABLED, 121) \
    P (TAG_VOLUME, 122) \
    P (TAG_POLYPHONY, 123) \
    P (TEXT, 124) \
    P (TEXT_COLOR, 125) \
    P (BACKGROUND_COLOR, 126) \
    P (HIGHLIGHTED_TEXT_COLOR, 127) \
    P (HIGHLIGHTED_BACKGROUND_COLOR, 128) \
    P (VALUE, 130) \
    P (VISIBLE, 131) \
    P (X, 132) \
    P (Y, 133) \
    P (WIDTH, 134) \
    P (HEIGHT, 135) \
    P (X1, 136) \
    P (Y1, 137) \
    P (X2, 138) \
    P (Y2, 139) \
    P (X_VALUE, 140) \
    P (Y_VALUE, 141)

/** Parameter codes, named as in the preset: ZTBindingCodes::Parameter::AMP_VOLUME is 4. */
namespace Parameter
{
#define ZT_DECLARE_PARAMETER_CODE(name, code) constexpr int name = code;
ZT_BINDING_PARAMETERS (ZT_DECLARE_PARAMETER_CODE)
#undef ZT_DECLARE_PARAMETER_CODE
} // namespace Parameter

int levelFromText (const juce::String& text);
int typeFromText (const juce::String& text);
int behaviourFromText (const juce::String& text);
/** The loop mode and trigger behaviour are read from their words or from their codes written as
    numbers (which is how a binding bound to them writes them). */
int loopModeFromText (const juce::String& text);
int triggerBehaviourFromText (const juce::String& text);

/** The words a binding writes for a loop mode or a trigger; empty for the loop mode 0, which
    has none (any unknown text reads as 0). */
juce::String loopModeWord (int code);
juce::String triggerBehaviourWord (int code);

/** The code of a parameter name, 0 for a name outside the vocabulary (names are exact). */
int parameterFromName (const juce::String& name);

/** The name of a parameter code, empty for an unused code. */
juce::String parameterName (int code);

/** Every parameter name, in code order. */
const juce::StringArray& getAllParameterNames();
} // namespace ZTBindingCodes
