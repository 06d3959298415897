#pragma once

#include "model/ZTEffectSetting.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/*  One `bus` element under `buses`: an output bus of the preset with its volume, its routing to
    up to eight outputs (targets numbered as by parseOutputTarget, bus names not allowed, so a bus
    never feeds a bus) and the settings of its own effect chain.

    Attributes of the bus element are re-read when they change; the effect list is built once,
    from the `effect` children of the bus's `effects` element (created when missing). The volume
    and the routing are atomics that the audio thread reads in place through the instrument's
    published bus list; it never copies a bus setting (a copy shares the effect settings and
    allocates). Construction, copies and destruction belong to the message thread.
*/
class ZTAudioBusSetting : public juce::ValueTree::Listener
{
public:
    static constexpr int numOutputs = 8;

    /** Sets the defaults, creates a missing `effects` child through the undo manager, reads every
        attribute of the bus, builds the effect list and listens to the bus element. */
    ZTAudioBusSetting (const ZTPresetFolders& folders, juce::UndoManager* undoManager, const juce::ValueTree& busElement);

    /** Copies the numbers and shares the element and the effect settings; does not listen. */
    ZTAudioBusSetting (const ZTAudioBusSetting& other);

    ~ZTAudioBusSetting() override;

    /** Re-reads one attribute: `busVolume`, `output1Target` ... `output8Target`, `output1Volume`
        ... `output8Volume`; other names are ignored. */
    void readProperty (const juce::Identifier& property, const juce::var& value);

    float getBusVolume() const noexcept { return busVolume.load (std::memory_order_relaxed); }

    /** Output k (0 .. 7): its target number, 0 when it routes nowhere, and its volume. */
    int getOutputTarget (int k) const noexcept { return outputs[(size_t) k].target.load (std::memory_order_relaxed); }
    float getOutputVolume (int k) const noexcept { return outputs[(size_t) k].volume.load (std::memory_order_relaxed); }

    const std::vector<std::shared_ptr<ZTEffectSetting>>& getEffects() const noexcept { return effects; }
    const juce::ValueTree& getTree() const noexcept { return tree; }
    const juce::ValueTree& getEffectsTree() const noexcept { return effectsTree; }
    bool isListening() const noexcept { return listening; }

private:
    struct Output
    {
        std::atomic<int> target { 0 };
        std::atomic<float> volume { 1.0f };
    };

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    const ZTPresetFolders& presetFolders;
    juce::UndoManager* undoManager;
    juce::ValueTree tree;
    juce::ValueTree effectsTree;
    std::atomic<float> busVolume { 1.0f };
    std::array<Output, numOutputs> outputs;
    std::vector<std::shared_ptr<ZTEffectSetting>> effects;
    bool listening = false;

    ZTAudioBusSetting& operator= (const ZTAudioBusSetting&) = delete;
};
