#pragma once

#include "effects/ZTModulatableProcessorBase.h"
#include "effects/ZTTempoSource.h"
#include "foundation/ZTPublished.h"

#include <array>
#include <memory>
#include <vector>

/*  The ordered effects of one bus or one player: at most 16 slots, slot i playing the i-th
    setting of the list it was built from. The slot number is also the effect index that
    modulation entries address. A setting whose type names no available processor leaves its
    slot empty, and an empty slot passes the audio on.

    Threads (docs/threading.md). updateFromSettings, prepare, clear and
    setDisableEffectsWhenNotInUse build or change the chain off the audio thread (message or
    loading thread); they are serialised by the chain's builder lock, which the audio thread
    never takes. Each of them builds a complete new slot list, with new processors constructed
    and prepared there, and publishes it with one atomic store; the replaced list is retired
    through the render epoch, so its processors are freed off the audio thread once no block can
    see them. process and resetAll run on the audio thread inside a block of that epoch and
    allocate, lock and free nothing.

    A rebuild keeps the processor of a slot whose type stays the same (same object, same state,
    the new setting attached); changing a slot's type or removing its setting replaces or drops
    the processor. prepare builds fresh processors for the new rate, since preparing resets them
    anyway and the running ones must not be touched while the audio thread plays them.
*/
class ZTEffectChain
{
public:
    static constexpr int maxProcessors = 16;
    static constexpr int levelGroup = 2;
    static constexpr int levelInstrument = 3;

    using SettingsList = std::vector<std::shared_ptr<ZTEffectSetting>>;

    /** The epoch is the one whose blocks bracket every call of process (the instrument's). */
    explicit ZTEffectChain (ZTRenderEpoch& renderEpoch, ZTTempoSource* tempoSource = nullptr);
    ~ZTEffectChain();

    /** Builds the chain from the list (null counts as empty). Builder thread. */
    void updateFromSettings (const SettingsList* settings);

    /** Prepares the chain for a rate and block size; with the same values and 2 channels and
        without force it does nothing. Builder thread. */
    void prepare (double sampleRate, int blockSize, int numChannels, bool force);

    /** Runs every processor in slot order with the block's snapshot. An unprepared or empty
        chain leaves the buffer as it is. Audio thread. */
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                  const ZTModulationData* snapshot) noexcept;

    /** The group whose effects the chain plays (-1 for the chains of output buses) and its
        tags, which the group owns. Set before the chain runs, or on the thread that runs it. */
    void setGroup (int groupIndex, const int* tags, int numTags) noexcept;

    /** The processor in a slot, null for an empty slot or an index outside 0 .. 15. Builder
        thread; the pointer is valid until the next rebuild. */
    ZTModulatableProcessorBase* getProcessor (int index) const;
    int getNumActive() const noexcept;
    bool isPrepared() const noexcept;

    void setDisableEffectsWhenNotInUse (bool shouldDisable);

    /** Resets every processor. Audio thread (or while nothing processes). */
    void resetAll() noexcept;

    /** Drops every processor. Builder thread. */
    void clear();

private:
    struct Slots
    {
        std::array<std::shared_ptr<ZTModulatableProcessorBase>, maxProcessors> processors;
        int numActive = 0;
        bool prepared = false;

        void countActive() noexcept;
    };

    std::shared_ptr<ZTModulatableProcessorBase> build (const std::shared_ptr<ZTEffectSetting>& setting) const;
    void publish (std::unique_ptr<Slots> next);
    const Slots& getSlots() const noexcept { return *slots.get(); }

    ZTTempoSource* const tempoSource;
    int groupIndex = -1;
    const int* tags = nullptr;
    int numTags = 0;

    juce::CriticalSection builderLock;
    double sampleRate = 0.0;
    int blockSize = 0;
    int numChannels = 2;
    bool prepared = false;
    bool disableEffectsWhenNotInUse = false;

    ZTPublished<Slots> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTEffectChain)
};
