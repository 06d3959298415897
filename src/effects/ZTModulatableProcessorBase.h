#pragma once

#include "model/ZTEffectSetting.h"
#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTModulationData.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>
#include <memory>

/*  The base of every effect processor and of the master limiter.

    A processor follows one effect setting and runs over a buffer either whole
    (processBlock) or, when the block's modulation snapshot addresses it, in slices of at most
    64 samples with snapshot row k folded into its parameters before slice k.

    Threads. The message (or loading) thread constructs a processor, attaches its setting,
    prepares it and hears the setting's changes; the audio thread runs processBlock,
    processWithModulation, processRange and reset. The two meet only through atomic words:
    settingsChanged stores each base value in an atomic, and the audio thread hands the stored
    values to its DSP objects (applyBaseParameters) before it processes. So the DSP state is
    touched by the audio thread alone, and a change of setting is never seen half applied.
    Nothing on the audio path allocates, locks or logs.

    Base values and modulation. A modulated slice starts every parameter from its base value,
    the value the setting gives, and folds the slice's matching entries onto it; the result goes
    to the DSP object and never back into the base value. A slice whose row holds no entry for a
    parameter therefore runs with the base value, and a block that nothing addresses runs with
    the base values throughout.
*/
class ZTModulatableProcessorBase : public juce::AudioProcessor,
                                   public ZTEffectSetting::Listener
{
public:
    /** The binding type of entries that address effects. */
    static constexpr int effectBindingType = ZTBindingCodes::effectType;
    /** The longest stretch processed with one row of modulation. */
    static constexpr int sliceLength = ZTModulationData::samplesPerRow;

    ZTModulatableProcessorBase();
    ~ZTModulatableProcessorBase() override;

    /** Where a processor sits: the chain's binding level, its group and tags, its slot. */
    struct Address
    {
        int level = 0;
        int groupIndex = -1;
        int effectIndex = -1;
        const int* tags = nullptr;
        int numTags = 0;
    };

    /** The modulated path (audio thread). A disabled processor leaves the buffer as it is; a
        snapshot that does not address the processor (or none) lets it run the whole block at
        once. The snapshot is the block's own, which its owner keeps alive for the block; the
        audio thread never holds a shared pointer to it (docs/threading.md). */
    virtual void processWithModulation (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                        const ZTModulationData* snapshot, int level, int groupIndex,
                                        int effectIndex, const int* tags, int numTags);

    /** Re-reads every parameter from the setting (message thread, or the thread that builds
        the chain). Only called once a setting is attached. */
    virtual void settingsChanged() {}

    /** Whether the processor can run on a single channel. */
    virtual bool canProcessMono() const = 0;

    /** True when the snapshot holds a target for any of the processor's modulated parameters. */
    virtual bool hasModulation (const ZTModulationData& snapshot, const Address& address) const;

    /** Folds the row's matching entries into the processor's parameters (audio thread). */
    virtual void applyModulation (const ZTModulationData& snapshot, int row, const Address& address) {}

    /** Processes samples startSample .. startSample + numSamples - 1 in place (audio thread). */
    virtual void processRange (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) = 0;

    /** Adopts a setting: follows the new record's changes and re-reads it. */
    void attachEffectSetting (std::shared_ptr<ZTEffectSetting> newSetting);
    const std::shared_ptr<ZTEffectSetting>& getEffectSetting() const noexcept { return setting; }

    void onSettingsChanged (ZTEffectSetting* changed) override;

    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void setDisableEffectsWhenNotInUse (bool shouldDisable) noexcept;
    bool getDisableEffectsWhenNotInUse() const noexcept;
    void setNumChannels (int channels) noexcept { numChannels.store (channels); }
    int getNumChannels() const noexcept { return numChannels.load(); }

    /** True when every sample of every channel in the range is at most 1e-5 in magnitude. */
    static bool isBufferRangeSilent (const juce::AudioBuffer<float>& buffer, int startSample,
                                     int numSamples) noexcept;

    /** True when no sample of any channel in the range is NaN or infinite. */
    static bool isBufferRangeFinite (const juce::AudioBuffer<float>& buffer, int startSample,
                                     int numSamples) noexcept;

    // juce::AudioProcessor
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

protected:
    /** Hands the base values stored by settingsChanged to the DSP objects (audio thread, and
        prepareToPlay). Called before every unmodulated block. */
    virtual void applyBaseParameters() {}

    /** Forgets every sample the effect remembers: delay lines, filter memories, reverb and
        convolution tails (audio thread). The default is reset(); an effect whose reset keeps
        such state clears it here. */
    virtual void clearSignalState() { reset(); }

    /** Asks the snapshot for each of the codes with the effect binding type and the address. */
    static bool snapshotAddresses (const ZTModulationData& snapshot, const Address& address,
                                   std::initializer_list<int> parameterCodes) noexcept;

    /** The fold of one parameter: the base value with the row's entries for the code applied in
        row order (set, add, multiply; other behaviours change nothing), in double and rounded
        to float after each entry. */
    static float foldParameter (const ZTModulationData& snapshot, int row, const Address& address,
                                int parameterCode, float baseValue) noexcept;

    /** foldParameter's result limited to lo .. hi as clampParameter limits it. */
    static float foldClamped (const ZTModulationData& snapshot, int row, const Address& address,
                              int parameterCode, float baseValue, float lo, float hi) noexcept;

    /** v limited to lo .. hi; a value that is not a number gives lo. */
    static float clampParameter (float value, float lo, float hi) noexcept;

    /** The filters' frequency clamp: below 60 Hz gives 60 Hz (so does NaN), else at most
        maxFrequency. */
    static float clampFrequency (float frequency, float maxFrequency) noexcept;

    /** The highest filter frequency at a sample rate: half the rate less 10 Hz (22040 Hz at
        44.1 kHz, which the filters assume before their first prepare). */
    static float maxFrequencyFor (double sampleRate) noexcept;

    std::atomic<bool> enabled { true };
    std::atomic<bool> disableEffectsWhenNotInUse { false };
    std::shared_ptr<ZTEffectSetting> setting;
    std::atomic<int> numChannels { 2 };

private:
    void readEnabledFromSetting() noexcept;

    /** processRange, then recovery from a range that came out NaN or infinite: one such sample
        would stay in a delay line or a filter memory for good (NaN times 0 is NaN), and the
        chains of the buses are not reset between notes. The effect forgets its state and the
        range is silenced, so the next range starts clean. */
    void processRangeAndRecover (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModulatableProcessorBase)
};
