#pragma once

#include "effects/ZTModulatableProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

/*  The master limiter at the end of the audio road: the framework's limiter (0 dB threshold,
    0 ms release) followed by a clip to -1 .. 1. It has no setting and no modulation; the
    processor owns it and calls processBlock.

    Samples that are not finite are silenced before they reach the limiter, whose level
    detector would otherwise stay NaN for good, and the final clip maps anything left outside
    -1 .. 1, NaN included, into the range: the output never exceeds 1 in magnitude.
*/
class ZTLimiterProcessor : public ZTModulatableProcessorBase
{
public:
    ZTLimiterProcessor();

    const juce::String getName() const override { return "Limiter"; }
    bool canProcessMono() const override { return true; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void reset() override;
    void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) override;

    /** Sets every non-finite sample of the channels from `firstChannel` on to 0: the outputs the
        limiter does not run over still never pass a NaN or an infinity to the host. */
    static void silenceNonFinite (juce::AudioBuffer<float>& buffer, int firstChannel) noexcept;

private:
    juce::dsp::Limiter<float> limiter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTLimiterProcessor)
};
