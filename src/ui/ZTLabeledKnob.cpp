/*
 * Turns a knob element's attributes into slider settings, lays out caption and dial, and carries
 * changes between slider and element. A slider move goes through sliderValueChanged and
 * writeValueToElement into the element. A change in the element reaches valueTreePropertyChanged,
 * which stores value, enablement and visibility under pendingLock for handleAsyncUpdate to apply
 * without notification, so it does not echo back. configureValue sets range, snapping and value
 * texts for the build and for later range or type changes; state names must be stored before it
 * runs, and the value set after it.
 */
#include "ZTLabeledKnob.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTNoteValues.h"
#include "foundation/ZTTextParsing.h"

#include <cmath>

namespace id = ZTIdentifiers;

namespace
{
// The position of a keyword is its style code. Codes 0 to 12 are cast straight to
// juce::Slider::SliderStyle in setStyle, so their order must stay that of the framework's enum;
// the two skins follow as 13 and 14.
const char* const styleKeywords[] = { "linear_horizontal",
                                      "linear_vertical",
                                      "linear_bar",
                                      "linear_bar_vertical",
                                      "rotary",
                                      "rotary_horizontal_drag",
                                      "rotary_vertical_drag",
                                      "rotary_horizontal_vertical_drag",
                                      "inc_dec_buttons",
                                      "two_value_horizontal",
                                      "two_value_vertical",
                                      "three_value_horizontal",
                                      "three_value_vertical",
                                      "custom_skin_horizontal_drag",
                                      "custom_skin_vertical_drag" };

const juce::Colour defaultTrackForeground = juce::Colour::fromFloatRGBA (0.5f, 0.5f, 0.5f, 1.0f);
const juce::Colour defaultTrackBackground = juce::Colour::fromFloatRGBA (0.8f, 0.8f, 0.8f, 1.0f);

/** A bound that is not a finite number would make the slider's range meaningless. */
double finiteOr (double value, double fallback)
{
    return std::isfinite (value) ? value : fallback;
}

// Stops keep the order of the text and are neither sorted nor merged: "0.25,0.5,1" gives three
// stops.
juce::Array<float> parseStopPoints (const juce::String& text)
{
    juce::Array<float> stops;
    for (const auto& part : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto stop = part.getFloatValue();
        if (std::isfinite (stop))
            stops.add (stop);
    }
    return stops;
}
constexpr int valuePopupHoverTimeoutMs = 2000;
} // namespace

void ZTLabeledKnob::showValuePopupIn (juce::Component& parent)
{
    // The pop-up appears while dragging, not on hover.
    slider.setPopupDisplayEnabled (true, false, &parent, valuePopupHoverTimeoutMs);
}

// A knob without a parent is its own top-level component, so the pointer is not null even when the
// knob has just been taken off its window.
void ZTLabeledKnob::parentHierarchyChanged()
{
    // The dial fills the knob, so a pop-up inside the knob has no room beside it and is cut to a
    // sliver: it lies in the window instead, where it can stand next to the dial whole. The
    // window is taken again whenever the knob moves to another one (or is taken off it).
    showValuePopupIn (*getTopLevelComponent());
}

ZTLabeledKnob::ZTLabeledKnob (const bool* showBoundingBoxes) : ZTUIElement (showBoundingBoxes)
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    showValuePopupIn (*this);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff555555));
    label.setFontHeightOverride (textSize);
    label.setFontHeight (textSize);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (slider);
    addAndMakeVisible (label);
    slider.addListener (static_cast<ZTSlider::Listener*> (this));
}

ZTLabeledKnob::~ZTLabeledKnob()
{
    // A queued update or a listener call must not reach the knob once its members are being
    // destroyed.
    cancelPendingUpdate();
    slider.removeListener (static_cast<ZTSlider::Listener*> (this));
    tree.removeListener (this);
}

// The match is case-sensitive, unlike the value type and snap mode lookups: "linear_vertical"
// gives 1, "Linear_Vertical" the default 6.
int ZTLabeledKnob::styleFromKeyword (const juce::String& keyword)
{
    for (int code = 0; code < (int) std::size (styleKeywords); ++code)
        if (keyword == styleKeywords[code])
            return code;
    return defaultStyle;
}

int ZTLabeledKnob::valueTypeFromKeyword (const juce::String& keyword)
{
    const auto lower = keyword.toLowerCase();
    if (lower == "integer")
        return integerValue;
    if (lower == "musical_time")
        return musicalTimeValue;
    if (lower == "multi_state")
        return multiStateValue;
    return floatValue;
}

int ZTLabeledKnob::snapModeFromKeyword (const juce::String& keyword)
{
    const auto lower = keyword.toLowerCase();
    // The index is the mode handed to ZTSlider, so "hundredths" gives 3; reordering this list
    // changes what the slider does.
    const char* const modes[] = { "no_snap", "whole_numbers", "tenths", "hundredths", "thousandths", "stop_points" };
    for (int mode = 0; mode < (int) std::size (modes); ++mode)
        if (lower == modes[mode])
            return mode;
    return ZTSlider::noSnap;
}

void ZTLabeledKnob::buildFromElement (juce::ValueTree knobElement, const ZTPresetFolders* folders)
{
    // An element without an identifier gets a random one here, and the slider is later named after
    // it.
    if (knobElement[id::_uid].toString().isEmpty())
        knobElement.setProperty (id::_uid, generateRandomIdentifier(), nullptr);

    // `valueType` wins over `type` whenever it is present, even when it is empty; an empty result
    // counts as float.
    const auto typeText = knobElement.hasProperty (id::valueType) ? knobElement[id::valueType].toString()
                                                                  : knobElement[id::type].toString();
    const auto type = valueTypeFromKeyword (typeText.isEmpty() ? juce::String ("float") : typeText);
    const auto low = finiteOr (knobElement.getProperty (id::minValue, 0.0), 0.0);
    const auto high = finiteOr (knobElement.getProperty (id::maxValue, 1.0), 1.0);
    // A missing value starts at the minimum. It is written before setValueTree below, so on a
    // first build the knob is not yet listening to it.
    if (! knobElement.hasProperty (id::value))
        knobElement.setProperty (id::value, low, nullptr);
    const auto initial = finiteOr (knobElement[id::value], low);

    setKnobEnabled (readBool (knobElement.getProperty (id::enabled, true)));
    setKnobVisible (readBool (knobElement.getProperty (id::visible, true)));
    setCaption (knobElement.hasProperty (id::label) ? knobElement[id::label].toString()
                                                    : knobElement[id::parameterName].toString());
    setParameterName (knobElement[id::parameterName].toString());
    setSliderTooltip (knobElement[id::tooltip].toString());

    if (knobElement.hasProperty (id::snapMode))
        setSnapMode (snapModeFromKeyword (knobElement[id::snapMode].toString()));
    if (knobElement.hasProperty (id::snapStopPoints))
        setStopPoints (parseStopPoints (knobElement[id::snapStopPoints].toString()));
    // The names have to be stored before configureValue, which takes the upper end of the range
    // from their count and copies them into the text functions. Three states give the range 0 to
    // 2.
    if (type == multiStateValue)
    {
        juce::StringArray names;
        for (const auto& child : knobElement)
            if (child.hasType (id::state))
                names.add (child[id::name].toString());
        setStateNames (names);
    }
    configureValue (type, low, type == multiStateValue ? stateNames.size() - 1 : high, snapMode, stopPoints,
                    readBool (knobElement[id::defeatSnapWithShift]));
    // The range is in place by now; set earlier, the value would be limited to the slider's
    // previous range.
    setInitialValue (initial);
    if (knobElement.hasProperty (id::defaultValue))
        setDoubleClickValue (finiteOr (knobElement[id::defaultValue], low));

    slider.setName (knobElement[id::_uid].toString());
    setValueTree (knobElement);
    setScale (1.0f);
    setKnobVisible (readBool (knobElement.getProperty (id::visible, true)));

    // Without `showLabel`, a `control` element hides its caption and the other knob elements show
    // theirs.
    setShowLabel (knobElement.hasProperty (id::showLabel) ? readBool (knobElement[id::showLabel])
                                                          : ! knobElement.hasType (id::control));
    if (knobElement[id::textColor].toString().isNotEmpty())
        setTextColour (parseColour (knobElement[id::textColor].toString()));
    setTrackForegroundColour (knobElement[id::trackForegroundColor].toString().isNotEmpty()
                                  ? parseColour (knobElement[id::trackForegroundColor].toString())
                                  : defaultTrackForeground);
    setTrackBackgroundColour (knobElement[id::trackBackgroundColor].toString().isNotEmpty()
                                  ? parseColour (knobElement[id::trackBackgroundColor].toString())
                                  : defaultTrackBackground);
    if (knobElement[id::textSize].toString().isNotEmpty())
        setTextSize (readFiniteFloat (knobElement, id::textSize, textSize));
    if (knobElement[id::customSkinImage].toString().isNotEmpty())
        setFilmStripImage (loadImageRelativeToPreset (folders, knobElement[id::customSkinImage].toString()));
    setFilmStripFrameCount (knobElement.getProperty (id::customSkinNumFrames, 0));
    setFilmStripHorizontal (
        knobElement.getProperty (id::customSkinImageOrientation, "vertical").toString().equalsIgnoreCase ("horizontal"));
    if (knobElement.hasProperty (id::mouseDragSensitivity))
        setMouseDragSensitivity (knobElement[id::mouseDragSensitivity]);
    // Comes after the skin's image, frame count and direction, as it decides whether the film
    // strip is used, and it ends with a fresh layout.
    setStyle (styleFromKeyword (knobElement.getProperty (id::style, "rotary_vertical_drag").toString()));
}

// The state goes into the pending field as well as the component. handleAsyncUpdate compares the
// two and would otherwise undo this call at the next update, whatever had caused that update.
void ZTLabeledKnob::setKnobEnabled (bool shouldBeEnabled)
{
    const juce::ScopedLock lock (pendingLock);
    pendingEnabled = shouldBeEnabled;
    setEnabled (shouldBeEnabled);
}

void ZTLabeledKnob::setKnobVisible (bool shouldBeVisible)
{
    const juce::ScopedLock lock (pendingLock);
    pendingVisible = shouldBeVisible;
    setVisible (shouldBeVisible);
}

void ZTLabeledKnob::setCaption (const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
}

void ZTLabeledKnob::configureValue (int type, double low, double high, int mode, const juce::Array<float>& stops,
                                    bool defeatSnapWithShift)
{
    // The bounds are stored as given, not as corrected for the slider, so that two separate
    // changes can meet. From 0 to 1, a new minimum of 5 makes the slider run from 5 to 6 for now;
    // when the maximum becomes 10, the stored 5 joins it and the range is 5 to 10.
    valueType = type;
    minimum = low;
    maximum = high;
    defeatSnap = defeatSnapWithShift;
    // A range the slider cannot hold (empty or reversed) still needs a valid one: the knob then
    // just sits at its minimum.
    const auto safeMaximum = [] (double start, double end) { return end > start ? end : start + 1.0; };
    // Functions left by an earlier type would go on naming notes or states for plain numbers, so
    // both are cleared before the type is chosen.
    slider.textFromValueFunction = nullptr;
    slider.valueFromTextFunction = nullptr;

    switch (type)
    {
        case integerValue:
            slider.setRange (low, safeMaximum (low, high), 1.0);
            slider.setSkewFactor (1.0);
            slider.setSnapMode (ZTSlider::wholeNumbers);
            slider.setDefeatSnapWithShift (false);
            slider.setNumDecimalPlacesToDisplay (0);
            break;
        case musicalTimeValue:
            // The value is an index into the note values, so the element's own bounds play no part
            // in this range.
            slider.setRange (0.0, ZTNoteValues::numNoteValues - 1, 1.0);
            slider.setSkewFactor (1.0);
            slider.setSnapMode (ZTSlider::wholeNumbers);
            slider.setDefeatSnapWithShift (true);
            slider.textFromValueFunction = [] (double value) { return ZTNoteValues::getNameForValue (value); };
            slider.valueFromTextFunction = [] (const juce::String& text)
            { return (double) ZTNoteValues::getIndexForName (text); };
            break;
        case multiStateValue:
            // A single state would give the empty range 0 to 0, which safeMaximum widens to 0 to
            // 1; position 1 then has no name and shows as empty text.
            slider.setRange (0.0, safeMaximum (0.0, stateNames.size() - 1), 1.0);
            slider.setSkewFactor (1.0);
            slider.setSnapMode (ZTSlider::wholeNumbers);
            slider.setDefeatSnapWithShift (false);
            // The function holds its own copy of the names, so a later setStateNames shows in the
            // texts after the next configureValue.
            slider.textFromValueFunction = [names = stateNames] (double value)
            {
                // Converting NaN or infinity to int is undefined, so such a value becomes -1,
                // which the index check turns into empty text.
                const auto index = std::isfinite (value) ? (int) value : -1;
                return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
            };
            // Text that names no state gives -1 from indexOf, raised here to the first state.
            slider.valueFromTextFunction = [names = stateNames] (const juce::String& text)
            { return (double) juce::jmax (0, names.indexOf (text)); };
            break;
        default:
            // The interval must be as fine as the snapping: at 0.01 a value of 0.123 would be
            // rounded to 0.12 and the thousandths lost.
            slider.setRange (low, safeMaximum (low, high), mode == ZTSlider::thousandths ? 0.001 : 0.01);
            slider.setSkewFactor (1.0);
            slider.setSnapMode (mode);
            slider.setStopPoints (stops);
            slider.setDefeatSnapWithShift (true);
            break;
    }
    // Texts shown for the number follow the slider's decimals, which setSnapMode has just set.
    slider.updateText();
}

// The value is stored first, so an update caused by another property does not put the old number
// back. The notification is asynchronous: during a build it arrives after setValueTree has set the
// element, and the number the slider settled on can then be written there.
void ZTLabeledKnob::setInitialValue (double value)
{
    {
        const juce::ScopedLock lock (pendingLock);
        lastValue = value;
    }
    slider.setValue (value, juce::sendNotificationAsync);
}

void ZTLabeledKnob::setDoubleClickValue (double value)
{
    // A double click returns to this value, and so does a single click with both ctrl and alt
    // held.
    slider.setDoubleClickReturnValue (true, value,
                                      juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier));
}

void ZTLabeledKnob::setTextColour (juce::Colour colour)
{
    label.setColour (juce::Label::textColourId, colour);
}

void ZTLabeledKnob::setTrackForegroundColour (juce::Colour colour)
{
    // Rotary styles take their colour from the first id and linear ones from the second, so
    // setting both keeps the colour through a change of style. The background colour is handled
    // the same way.
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setColour (juce::Slider::trackColourId, colour);
}

void ZTLabeledKnob::setTrackBackgroundColour (juce::Colour colour)
{
    slider.setColour (juce::Slider::backgroundColourId, colour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, colour);
}

void ZTLabeledKnob::setTextSize (float size)
{
    // A caption font of no height, or one taller than any screen, has nothing to show.
    size = juce::jlimit (ZTLabel::minimumFontHeight, 1000.0f, size);
    if (size == textSize)
        return;
    textSize = size;
    label.setFontHeightOverride (size);
    label.setFontHeight (size);
    // The label now has the unscaled size. Clearing the remembered one makes a rotary layout set
    // the scaled font again: with a size of 12 at twice the base dimensions, 24.
    lastCaptionSize = 0.0f;
    resized();
}

void ZTLabeledKnob::setFilmStripImage (const juce::Image& image)
{
    slider.setFilmStripImage (image);
}

void ZTLabeledKnob::setFilmStripFrameCount (int frames)
{
    slider.setNumFilmStripFrames (frames);
}

void ZTLabeledKnob::setFilmStripHorizontal (bool isHorizontal)
{
    slider.setFilmStripIsHorizontal (isHorizontal);
}

void ZTLabeledKnob::setMouseDragSensitivity (int pixels)
{
    // The framework asks for at least one pixel per full-range drag.
    mouseDragSensitivity = juce::jmax (1, pixels);
    slider.setMouseDragSensitivity (mouseDragSensitivity);
}

void ZTLabeledKnob::setStyle (int styleCode)
{
    // A code outside the table, negative ones included, becomes the default style.
    style = juce::isPositiveAndBelow (styleCode, (int) std::size (styleKeywords)) ? styleCode : defaultStyle;
    const auto isSkin = style == customSkinHorizontalDrag || style == customSkinVerticalDrag;
    if (isSkin)
    {
        // The skins are no framework styles: each runs on a linear slider of the matching
        // direction, with the film strip drawn in its place.
        slider.setSliderStyle (style == customSkinHorizontalDrag ? juce::Slider::LinearHorizontal
                                                                 : juce::Slider::LinearVertical);
        // A click on the skin must not make the value jump to the mouse position; it changes by
        // dragging.
        slider.setSliderSnapsToMousePosition (false);
    }
    else
    {
        slider.setSliderStyle ((juce::Slider::SliderStyle) style);
    }
    slider.setUseFilmStripSkin (isSkin);
    lastCaptionSize = 0.0f;
    resized();
}

void ZTLabeledKnob::setShowLabel (bool shouldShow)
{
    showLabel = shouldShow;
    label.setVisible (shouldShow);
    resized();
}

// A ValueTree refers to shared data, so what is written through `element` lands in the same node
// that the listener watches.
void ZTLabeledKnob::setValueTree (juce::ValueTree knobElement)
{
    adoptElement (knobElement, *this);
    element = knobElement;
}

// Writes the number as the slider holds it after limiting and snapping, not as it was stored: with
// a range of 0 to 1, a stored 1.5 goes out as 1.
void ZTLabeledKnob::sendCurrentValue()
{
    double value;
    {
        const juce::ScopedLock lock (pendingLock);
        value = lastValue;
    }
    // The slider tells nothing when it already shows the value, yet the element may differ.
    slider.setValue (value, juce::dontSendNotification);
    writeValueToElement (slider.getValue());
}

void ZTLabeledKnob::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // With no width yet there is nothing to lay out; the next resize does it.
    if (w <= 0.0f)
        return;
    if (! showLabel)
    {
        slider.setBounds (getLocalBounds());
        return;
    }
    const auto k = getScale();
    if (isRotary())
    {
        // Rotary knobs scale from a base of 110 by 130, by the tighter of the two directions. At
        // that size u is 1: a text size of 12 puts the caption at y 5, 12 high, and the dial's
        // side is the smaller of 130 - 10 - 12 = 108 and 110 - 20 = 90. The dial is therefore 90
        // square, at x 10 and y 17.
        const auto u = juce::jmin (h / 130.0f, w / 110.0f);
        const auto captionSize = textSize * u;
        // The font is set again just when its size differs, and a size of zero is not passed on.
        if (captionSize != lastCaptionSize && captionSize > 0.0f)
        {
            label.setFontHeightOverride (captionSize);
            label.setFontHeight (captionSize);
            lastCaptionSize = captionSize;
        }
        label.setBounds (0, (int) (5.0f * u), (int) w, (int) captionSize);
        const auto side = juce::jmax (0.0f, juce::jmin (h - 10.0f * u - captionSize, w - 20.0f * u));
        slider.setBounds ((int) ((w - side) / 2.0f), (int) (5.0f * u + captionSize), (int) side, (int) side);
        slider.setDrawScale (u);
        return;
    }
    // The other styles, skins included, scale the caption by the element's scale and not by the
    // box.
    const auto captionHeight = textSize * k;
    label.setBounds (0, 0, (int) w, (int) captionHeight);
    // The vertical fader and vertical bar get 10 pixels of air below the caption. At scale 1 with
    // text size 12, a box of 60 by 200 gives a slider 40 by 168 at y 22; another style would start
    // at y 12 and be 178 high. Both end 10 pixels above the bottom.
    if (style == 1 || style == 3)
        slider.setBounds (10, (int) (captionHeight + 10.0f), juce::jmax (0, (int) (w - 20.0f)),
                          juce::jmax (0, (int) (h - 20.0f - captionHeight)));
    else
        slider.setBounds (10, (int) captionHeight, juce::jmax (0, (int) (w - 20.0f)),
                          juce::jmax (0, (int) (h - 10.0f - captionHeight)));
}

void ZTLabeledKnob::paint (juce::Graphics& g)
{
    paintBoundingBox (g);
}

void ZTLabeledKnob::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Changes in nodes below the knob's element arrive here too; the type check drops those of its
    // `state` children.
    if (! (changed.hasType (id::labeledKnob) || changed.hasType (id::labeledKnobHyphenated) || changed.hasType (id::control)))
        return;
    if (property == id::enabled || property == id::visible)
    {
        // Removing the property also counts as a change, and a missing one reads as true.
        const auto value = readBool (changed.getProperty (property, true));
        {
            const juce::ScopedLock lock (pendingLock);
            (property == id::enabled ? pendingEnabled : pendingVisible) = value;
        }
        updateNowOrLater (*this);
    }
    else if (property == id::value)
    {
        // A number that is not finite is dropped, so the slider and the stored value keep the last
        // good one.
        const auto value = (double) changed[id::value];
        if (! std::isfinite (value))
            return;
        {
            const juce::ScopedLock lock (pendingLock);
            lastValue = value;
        }
        updateNowOrLater (*this);
    }
    else if (property == id::minValue || property == id::maxValue || property == id::valueType)
    {
        // Range and type changes reconfigure the slider, which belongs to the message thread. From
        // another thread just the property's name is queued, once however often it changes, since
        // its value is read from the element when the change is applied.
        if (isOnMessageThread())
            return applyRangeOrTypeChange (property);
        {
            const juce::ScopedLock lock (pendingLock);
            pendingRangeChanges.addIfNotAlreadyThere (property);
        }
        triggerAsyncUpdate();
    }
}

void ZTLabeledKnob::applyRangeOrTypeChange (const juce::Identifier& property)
{
    if (property == id::valueType)
    {
        // A keyword that is none of the four leaves the present type alone, where the build would
        // take it as float. Switching to float drops snapping and stop points; the other types are
        // passed the stored ones.
        const auto keyword = element[id::valueType].toString().toLowerCase();
        if (keyword == "float")
            configureValue (floatValue, minimum, maximum, ZTSlider::noSnap, {}, defeatSnap);
        else if (keyword == "integer" || keyword == "musical_time" || keyword == "multi_state")
            configureValue (valueTypeFromKeyword (keyword), minimum, maximum, snapMode, stopPoints, defeatSnap);
        return;
    }
    const auto bound = finiteOr (element.getProperty (property, 1.0), 1.0);
    // One bound is new and the other comes from the stored field, so each can change by itself.
    configureValue (valueType, property == id::minValue ? bound : minimum, property == id::maxValue ? bound : maximum,
                    slider.getSnapMode(), stopPoints, defeatSnap);
}

void ZTLabeledKnob::handleAsyncUpdate()
{
    juce::Array<juce::Identifier> rangeChanges;
    double value;
    bool enabled, visible;
    {
        const juce::ScopedLock lock (pendingLock);
        // Swapping with an empty array takes the queued names and clears the queue in one step
        // under the lock.
        rangeChanges.swapWith (pendingRangeChanges);
        value = lastValue;
        enabled = pendingEnabled;
        visible = pendingVisible;
    }
    // Ranges go first because the slider limits a value to its current range: if a maximum of 10
    // and a value of 8 arrive together on a range of 0 to 1, setting the value first would leave
    // 1.
    for (const auto& property : rangeChanges)
        applyRangeOrTypeChange (property);
    if (slider.getValue() != value)
        slider.setValue (value, juce::dontSendNotification);
    if (isEnabled() != enabled)
        setEnabled (enabled);
    if (isVisible() != visible)
        setVisible (visible);
}

void ZTLabeledKnob::sliderValueChanged (juce::Slider*)
{
    writeValueToElement (slider.getValue());
}

// The number is stored before the element is written, because setProperty calls
// valueTreePropertyChanged, and updates that follow read lastValue. The lock is released first, so
// the tree's listeners do not run while it is held.
void ZTLabeledKnob::writeValueToElement (double value)
{
    if (! element.isValid())
        return;
    {
        const juce::ScopedLock lock (pendingLock);
        lastValue = value;
    }
    // A missing `value` reads as 0, so comparing numbers alone would never write a 0 into an
    // element that has none; hasProperty covers that case.
    if ((double) element[id::value] != value || ! element.hasProperty (id::value))
        element.setProperty (id::value, value, nullptr);
}
