#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/*  The vocabulary of the preset format.

    Every element and attribute of a preset, every property and node type of the preset value tree,
    every instance attribute of the saved host state and every key of the store's JSON is one of
    these constants. Code compares and looks up names only through them: a juce::Identifier is a
    pooled string, so comparing two of them compares pointers.

    The constants are created during static initialisation, never change and may be read from any
    thread. Names are case-sensitive. `labeled-knob` is the second spelling of `labeledKnob`; its
    code name is `labeledKnobHyphenated`, and code that recognises a control accepts both.

    The lists below are X-macros so that the declarations, the definitions and the complete list
    returned by getAll() come from one place: X (name) is a constant whose text is its code name,
    XT (name, "text") one whose text differs from it.
*/

// Host-state attributes the saved state adds to the root element: the underscore
// names are written, the older names without it are only recognised when restoring.
#define ZT_IDENTIFIERS_HOST_STATE(X, XT) \
    X (_samplePath) \
    X (_presetName) \
    X (_libraryUrl) \
    X (_libraryCanonicalUrl) \
    X (_libraryBookmark) \
    X (_mpeTimbreSensitivity) \
    X (_mpeTimbreMin) \
    X (_mpeTimbreMax) \
    X (_mpePressureSensitivity) \
    X (_mpePressureMin) \
    X (_mpePressureMax) \
    X (_sampleLibraryId) \
    X (_tuningA69Frequency) \
    X (_tuningSclFile) \
    X (_tuningKbmFile) \
    X (tuningSclFile) \
    X (tuningKbmFile) \
    X (_velocityPreprocessorOutLow) \
    X (_velocityPreprocessorOutHigh) \
    X (_velocityPreprocessorDrive) \
    X (_velocityPreprocessorCompression) \
    X (_velocityPreprocessorRandom) \
    X (samplePath) \
    X (presetName) \
    X (libraryUrl) \
    X (libraryCanonicalUrl) \
    X (libraryBookmark)

// The `ui` element, its tabs, the preset-defined controls and their attributes, the
// on-screen keyboard's colour ranges and the run-time `_uid` and `_index`.
#define ZT_IDENTIFIERS_USER_INTERFACE(X, XT) \
    X (ui) \
    X (disabledOpacity) \
    X (coverArt) \
    X (currentFrame) \
    X (bgColor) \
    X (bgMode) \
    X (bgImage) \
    X (clickImage) \
    X (defeatSnapWithShift) \
    X (hoverImage) \
    X (layoutMode) \
    X (mainImage) \
    X (snapMode) \
    X (snapStopPoints) \
    X (tab) \
    X (button) \
    X (image) \
    X (rectangle) \
    X (line) \
    X (multiFrameImage) \
    X (sourceFormat) \
    X (frameRate) \
    X (numFrames) \
    X (label) \
    X (control) \
    XT (labeledKnobHyphenated, "labeled-knob") \
    X (labeledKnob) \
    X (customSkinImage) \
    X (customSkinNumFrames) \
    X (customSkinImageOrientation) \
    X (defaultValue) \
    X (valueType) \
    X (text) \
    X (width) \
    X (height) \
    X (x) \
    X (y) \
    X (x1) \
    X (y1) \
    X (x2) \
    X (y2) \
    X (value) \
    X (minValue) \
    X (menu) \
    X (maxValue) \
    X (mouseDragSensitivity) \
    X (parameterName) \
    X (aspectRatioMode) \
    X (option) \
    X (opacity) \
    X (orientation) \
    X (state) \
    X (textSize) \
    X (style) \
    X (tooltip) \
    X (textColor) \
    X (backgroundColor) \
    X (highlightedTextColor) \
    X (highlightedBackgroundColor) \
    X (vAlign) \
    X (hAlign) \
    X (showLabel) \
    X (trackForegroundColor) \
    X (trackBackgroundColor) \
    X (visible) \
    X (keyboard) \
    X (color) \
    X (enabled) \
    X (eventType) \
    X (_uid) \
    X (_index) \
    X (xValue) \
    X (yValue) \
    X (borderColor) \
    X (outlineColor) \
    X (fillColor) \
    X (lineColor) \
    X (lineThickness) \
    X (borderThickness) \
    X (markerFillColor) \
    X (markerOutlineColor) \
    X (markerDiameter)

// Bindings, note sequences, tags, the XY pad and modulator smoothing, mode and seed.
#define ZT_IDENTIFIERS_BINDINGS(X, XT) \
    X (binding) \
    X (bindingIndex) \
    X (busIndex) \
    X (colorIndex) \
    X (controlIndex) \
    X (effectIndex) \
    X (fallingSmoothingTime) \
    X (groupIndex) \
    X (identifier) \
    X (parameter) \
    X (translationType) \
    X (midiElementIndex) \
    X (modAmount) \
    X (modBehavior) \
    X (modulatorIndex) \
    X (mode) \
    X (noteIndex) \
    X (noteSequences) \
    X (length) \
    X (sequence) \
    X (position) \
    X (risingSmoothingTime) \
    X (rate) \
    X (type) \
    X (seed) \
    X (seqIndex) \
    X (seqLoopMode) \
    X (seqFollowGlobalTempo) \
    X (seqPlaybackRate) \
    X (seqPlayerIdentifier) \
    X (seqTranspose) \
    X (seqTransposeWithRootNote) \
    X (seqTriggerBehavior) \
    X (seqTrackMidiInputVelocity) \
    X (stateIndex) \
    X (translation) \
    X (translationOutputMin) \
    X (translationOutputMax) \
    X (translationTable) \
    X (translationValue) \
    X (tag) \
    X (factor) \
    X (translationReversed) \
    X (triggerOnLoad) \
    X (xyPad) \
    X (tags) \
    X (effectTags) \
    X (modulatorTags) \
    X (groupTags) \
    X (controlTags) \
    X (polyphony)

// The `effects` and `effect` elements and the effect attributes.
#define ZT_IDENTIFIERS_EFFECTS(X, XT) \
    X (effects) \
    X (effect) \
    X (damping) \
    X (drive) \
    X (irFile) \
    X (mix) \
    X (modDepth) \
    X (modRate) \
    X (wetLevel) \
    X (delayTime) \
    X (delayTimeFormat) \
    X (stereoOffset) \
    X (threshold) \
    X (feedback) \
    X (frequency) \
    X (gain) \
    X (q) \
    X (resonance) \
    X (centerFrequency) \
    X (outputLevel) \
    X (roomSize) \
    X (level) \
    X (shape) \
    X (driveBoost) \
    X (highQuality) \
    X (pitchShift) \
    X (algorithm) \
    X (dryWet) \
    X (bitDepth) \
    X (sampleRateReduction)

// The `midi` element and its controller and note mappings.
#define ZT_IDENTIFIERS_MIDI(X, XT) \
    X (cc) \
    X (channel) \
    X (midi) \
    X (note) \
    X (number) \
    X (swallowNotes) \
    X (velocity)

// The `modulators` element and the modulator element types.
#define ZT_IDENTIFIERS_MODULATORS(X, XT) \
    X (modulators) \
    X (envelope) \
    X (lfo) \
    X (random) \
    X (scope) \
    X (unknown) \
    X (midiCC) \
    X (midiVelocity) \
    X (mpePressure) \
    X (mpeTimbre)

// The `groups` and `group` elements with the instrument-wide and per-group values.
#define ZT_IDENTIFIERS_GROUPS(X, XT) \
    X (groups) \
    X (name) \
    X (globalPan) \
    X (globalTuning) \
    X (pitchBendRange) \
    X (group) \
    X (groupPan) \
    X (groupTuning) \
    X (modVolume) \
    X (_groupIndex)

// The `sample` and `oscillator` elements and the oscillator attributes (waveforms,
// wavetables, the six-operator FM operators).
#define ZT_IDENTIFIERS_SOUNDS(X, XT) \
    X (sample) \
    X (oscillator) \
    X (waveform) \
    X (pluckType) \
    X (wavetableFile) \
    X (wavetableFrameSize) \
    X (wavetablePosition) \
    X (fmAlgorithm) \
    X (fmOp1Ratio) \
    X (fmOp2Ratio) \
    X (fmOp3Ratio) \
    X (fmOp4Ratio) \
    X (fmOp5Ratio) \
    X (fmOp6Ratio) \
    X (fmOp1Mode) \
    X (fmOp2Mode) \
    X (fmOp3Mode) \
    X (fmOp4Mode) \
    X (fmOp5Mode) \
    X (fmOp6Mode) \
    X (fmOp1FixedFreq) \
    X (fmOp2FixedFreq) \
    X (fmOp3FixedFreq) \
    X (fmOp4FixedFreq) \
    X (fmOp5FixedFreq) \
    X (fmOp6FixedFreq) \
    X (fmOp1Level) \
    X (fmOp2Level) \
    X (fmOp3Level) \
    X (fmOp4Level) \
    X (fmOp5Level) \
    X (fmOp6Level) \
    X (fmOp1Feedback) \
    X (fmOp2Feedback) \
    X (fmOp3Feedback) \
    X (fmOp4Feedback) \
    X (fmOp5Feedback) \
    X (fmOp6Feedback) \
    X (fmFeedback) \
    X (fmOp1Attack) \
    X (fmOp2Attack) \
    X (fmOp3Attack) \
    X (fmOp4Attack) \
    X (fmOp5Attack) \
    X (fmOp6Attack) \
    X (fmOp1Decay) \
    X (fmOp2Decay) \
    X (fmOp3Decay) \
    X (fmOp4Decay) \
    X (fmOp5Decay) \
    X (fmOp6Decay) \
    X (fmOp1Sustain) \
    X (fmOp2Sustain) \
    X (fmOp3Sustain) \
    X (fmOp4Sustain) \
    X (fmOp5Sustain) \
    X (fmOp6Sustain) \
    X (fmOp1Release) \
    X (fmOp2Release) \
    X (fmOp3Release) \
    X (fmOp4Release) \
    X (fmOp5Release) \
    X (fmOp6Release) \
    X (fmOp1EgType) \
    X (fmOp2EgType) \
    X (fmOp3EgType) \
    X (fmOp4EgType) \
    X (fmOp5EgType) \
    X (fmOp6EgType) \
    X (fmOp1EgRate1) \
    X (fmOp1EgRate2) \
    X (fmOp1EgRate3) \
    X (fmOp1EgRate4) \
    X (fmOp2EgRate1) \
    X (fmOp2EgRate2) \
    X (fmOp2EgRate3) \
    X (fmOp2EgRate4) \
    X (fmOp3EgRate1) \
    X (fmOp3EgRate2) \
    X (fmOp3EgRate3) \
    X (fmOp3EgRate4) \
    X (fmOp4EgRate1) \
    X (fmOp4EgRate2) \
    X (fmOp4EgRate3) \
    X (fmOp4EgRate4) \
    X (fmOp5EgRate1) \
    X (fmOp5EgRate2) \
    X (fmOp5EgRate3) \
    X (fmOp5EgRate4) \
    X (fmOp6EgRate1) \
    X (fmOp6EgRate2) \
    X (fmOp6EgRate3) \
    X (fmOp6EgRate4) \
    X (fmOp1EgLevel1) \
    X (fmOp1EgLevel2) \
    X (fmOp1EgLevel3) \
    X (fmOp1EgLevel4) \
    X (fmOp2EgLevel1) \
    X (fmOp2EgLevel2) \
    X (fmOp2EgLevel3) \
    X (fmOp2EgLevel4) \
    X (fmOp3EgLevel1) \
    X (fmOp3EgLevel2) \
    X (fmOp3EgLevel3) \
    X (fmOp3EgLevel4) \
    X (fmOp4EgLevel1) \
    X (fmOp4EgLevel2) \
    X (fmOp4EgLevel3) \
    X (fmOp4EgLevel4) \
    X (fmOp5EgLevel1) \
    X (fmOp5EgLevel2) \
    X (fmOp5EgLevel3) \
    X (fmOp5EgLevel4) \
    X (fmOp6EgLevel1) \
    X (fmOp6EgLevel2) \
    X (fmOp6EgLevel3) \
    X (fmOp6EgLevel4) \
    X (randomPhase) \
    X (wavetableFrameInterpolation)

// Attributes of sounds: ranges, envelope, loop, glide, triggers, silencing, tuning,
// routing and the run-time facts of the sample file.
#define ZT_IDENTIFIERS_SOUND_ATTRIBUTES(X, XT) \
    X (ampVelTrack) \
    X (attack) \
    X (attackCurve) \
    X (decay) \
    X (decayCurve) \
    X (delay) \
    X (delayUnit) \
    X (levelUnit) \
    X (retriggerEnabled) \
    X (retriggerInterval) \
    X (retriggerIntervalUnit) \
    X (end) \
    X (ampEnvEnabled) \
    X (glideMode) \
    X (glideTime) \
    X (hiNote) \
    X (hiVel) \
    X (legatoInterval) \
    X (loNote) \
    X (loopCrossfadeMode) \
    X (loopEnabled) \
    X (loopCrossfade) \
    X (loopStart) \
    X (loopEnd) \
    X (loVel) \
    X (path) \
    X (pan) \
    X (pitchKeyTrack) \
    X (playbackMode) \
    X (previousNote) \
    X (previousNotes) \
    X (release) \
    X (releaseCurve) \
    X (releaseTriggerDecay) \
    X (rootNote) \
    X (seqMode) \
    X (seqLength) \
    X (seqPosition) \
    X (silencedByTags) \
    X (silencingDecay) \
    X (silencingMode) \
    X (start) \
    X (sustain) \
    X (trigger) \
    X (tuning) \
    X (volume) \
    X (_fileLength) \
    X (_fileLoopStart) \
    X (_fileLoopEnd) \
    X (_fileSampleRate)

// Keys of the store service's JSON.
#define ZT_IDENTIFIERS_STORE(X, XT) \
    X (message) \
    X (id) \
    X (price) \
    X (price_raw) \
    X (title) \
    X (thumbnail) \
    X (url) \
    X (short_description) \
    X (long_description) \
    X (publisher_name) \
    X (publisher_id) \
    X (release_date) \
    X (products) \
    X (errors) \
    X (version) \
    X (for_patrons_only) \
    X (installation_directory) \
    X (preserve_archive_hierarchy) \
    X (sort_order)

// The `buses` and `bus` elements and the output-bus attributes.
#define ZT_IDENTIFIERS_BUSES(X, XT) \
    X (buses) \
    X (bus) \
    X (busVolume) \
    X (output1Target) \
    X (output2Target) \
    X (output3Target) \
    X (output4Target) \
    X (output5Target) \
    X (output6Target) \
    X (output7Target) \
    X (output8Target) \
    X (output1Volume) \
    X (output2Volume) \
    X (output3Volume) \
    X (output4Volume) \
    X (output5Volume) \
    X (output6Volume) \
    X (output7Volume) \
    X (output8Volume)

#define ZT_IDENTIFIERS_NAMED(X, XT) \
    ZT_IDENTIFIERS_HOST_STATE (X, XT) \
    ZT_IDENTIFIERS_USER_INTERFACE (X, XT) \
    ZT_IDENTIFIERS_BINDINGS (X, XT) \
    ZT_IDENTIFIERS_EFFECTS (X, XT) \
    ZT_IDENTIFIERS_MIDI (X, XT) \
    ZT_IDENTIFIERS_MODULATORS (X, XT) \
    ZT_IDENTIFIERS_GROUPS (X, XT) \
    ZT_IDENTIFIERS_SOUNDS (X, XT) \
    ZT_IDENTIFIERS_SOUND_ATTRIBUTES (X, XT) \
    ZT_IDENTIFIERS_STORE (X, XT) \
    ZT_IDENTIFIERS_BUSES (X, XT)


namespace ZTIdentifiers
{
#define ZT_DECLARE_IDENTIFIER(name) extern const juce::Identifier name;
#define ZT_DECLARE_IDENTIFIER_WITH_TEXT(name, text) extern const juce::Identifier name;
ZT_IDENTIFIERS_NAMED (ZT_DECLARE_IDENTIFIER, ZT_DECLARE_IDENTIFIER_WITH_TEXT)
#undef ZT_DECLARE_IDENTIFIER
#undef ZT_DECLARE_IDENTIFIER_WITH_TEXT

/** The number of MIDI controllers a sound can set windows for. */
static constexpr int numControllerWindows = 128;

using ControllerWindowNames = std::array<juce::Identifier, numControllerWindows>;

/** The controller windows of a sound, indexed by controller number: `onLoCC0` ... `onLoCC127`,
    `onHiCC0` ... `onHiCC127`, `loCC0` ... `loCC127` and `hiCC0` ... `hiCC127`. */
extern const ControllerWindowNames onLoCC;
extern const ControllerWindowNames onHiCC;
extern const ControllerWindowNames loCC;
extern const ControllerWindowNames hiCC;

/** Every constant of the vocabulary once, in declaration order (the controller windows after the
    sound attributes). */
const std::vector<juce::Identifier>& getAll();
} // namespace ZTIdentifiers
