#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** A float host parameter whose name and range follow the loaded preset.

    The name and the range are replaced on the message thread while hosts may read them from
    any thread (a plug-in's message thread is not the host's). The name is held through a shared
    handle that is swapped atomically, so a reader gets the old or the new name whole. The range
    (start, end, interval; the skew stays 1) is never changed in place: each range the parameter
    takes is kept, immutable, for the parameter's life, and the current one is published with one
    atomic store. The framework reads it through getNormalisableRange, so every conversion a host
    asks for uses one whole range. The base class's public `range` keeps the construction range
    and is hidden here; read getNormalisableRange instead. */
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

    /** Message thread. Publishes the new range; the current plain value is kept. */
    void setRange (float start, float end, float interval);

    /** The current range, whole; valid for the parameter's life. Any thread. */
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    /** Sets the plain value: snapped to the range's steps, clamped, normalised and sent to the
        host (and to the parameter's listeners). */
    void setPlainValueNotifyingHost (double plainValue);

    /** The value snapped to the range's steps counted from its start, then clamped. */
    float snapToRange (double plainValue) const;

private:
    using juce::AudioParameterFloat::range;

    // Ranges taken so far, never freed before the parameter: a host thread may still read the
    // one it loaded. A preset's ranges repeat, so the list stays as short as the distinct ranges.
    std::vector<std::unique_ptr<const juce::NormalisableRange<float>>> knownRanges;
    std::mutex knownRangesLock; // writers only: a loading thread may re-range beside the message thread
    std::atomic<const juce::NormalisableRange<float>*> currentRange { nullptr };

    std::shared_ptr<const juce::String> displayName;
};

/** Main volume's value text: 20 log10 (gain) in %g form, at least -100, cut to the length. */
juce::String gainToDecibelText (float gain, int maximumStringLength);

/** Main volume's text to value: the leading number as decibels, 10^(dB/20); -100 and below 0. */
float decibelTextToGain (const juce::String& text);
