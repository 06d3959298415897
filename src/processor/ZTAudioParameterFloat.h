#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** A float host parameter whose name and range follow the loaded preset.

    The name is replaced on the message thread while hosts may read it from any thread: it is
    held through a shared handle that is swapped atomically, so a reader gets the old or the new
    name whole. The range (start, end, interval) is changed in place by the relabelling; the skew
    stays 1. */
class ZTAudioParameterFloat : public juce::AudioParameterFloat
{
public:
    using ValueToText = std::function<juce::String (float value, int maximumStringLength)>;
    using TextToValue = std::function<float (const juce::String& text)>;

    ZTAudioParameterFloat (const juce::ParameterID& id, const juce::String& name,
                           juce::NormalisableRange<float> range, float defaultValue,
                           const juce::String& label = {},
                           ValueToText valueToText = nullptr, TextToValue textToValue = nullptr);

    juce::String getName (int maximumStringLength) const override;

    /** Message thread. Replaces the host-visible name when the text differs. */
    void setDisplayName (const juce::String& newName);

    /** Message thread. Changes the range in place; the current plain value is kept. */
    void setRange (float start, float end, float interval);

    /** Sets the plain value: snapped to the range's steps, clamped, normalised and sent to the
        host (and to the parameter's listeners). */
    void setPlainValueNotifyingHost (double plainValue);

    /** The value snapped to the range's steps counted from its start, then clamped. */
    float snapToRange (double plainValue) const;

private:
    std::shared_ptr<const juce::String> displayName;
};

/** Main volume's value text: 20 log10 (gain) in %g form, at least -100, cut to the length. */
juce::String gainToDecibelText (float gain, int maximumStringLength);

/** Main volume's text to value: the leading number as decibels, 10^(dB/20); -100 and below 0. */
float decibelTextToGain (const juce::String& text);
