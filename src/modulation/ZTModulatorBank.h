#pragma once

#include "modulation/ZTModulationData.h"
#include "modulation/ZTModulator.h"
#include "modulation/ZTModulatorFactory.h"
#include "modulation/ZTModulatorMidiState.h"

#include <memory>
#include <vector>

/*  The modulators of one scope: the engine keeps one bank for the global modulators and one per
    voice. Once per block the bank cuts the block into slices of at most 64 samples and, slice
    by slice, writes one entry per binding of each modulator into the slice's row of the
    block's modulation snapshot, with the modulator's value at the start of the slice.

    Threads. updateModulators builds (allocates) and runs off the audio thread, where the
    preset's `modulators` element is read; it publishes the bank's new modulator list and
    retires the old one through the render epoch. renderModulation, getModulators and the MIDI
    state belong to the audio thread; rendering allocates nothing as long as the snapshot has
    room for the block's rows (docs/threading.md).
*/
class ZTModulatorBank
{
public:
    enum Scope
    {
        globalScope = 0,
        voiceScope = 1
    };

    using ModulatorList = std::vector<std::shared_ptr<ZTModulator>>;

    /** Without a factory the bank builds the kinds that need nothing of the engine (the
        engine passes its own factory, which builds all seven). */
    ZTModulatorBank (ZTTagIndexSource& instrument, ZTRenderEpoch& renderEpoch,
                     const ZTModulatorFactory* factory = nullptr);
    ~ZTModulatorBank();

    /** Brings the modulators in line with the element's children of that scope (a child
        without `scope` is global): the modulator at a position whose kind stays the same is
        kept, with its running state, and adopts its element again. */
    void updateModulators (const juce::ValueTree& modulatorsElement, double sampleRate, int scope);

    /** Writes the block's entries into the snapshot. Audio thread. */
    void renderModulation (ZTModulationData& snapshot, int numSamples);

    /** Entries the bank writes per slice: the sum of its modulators' bindings. */
    int getTotalNumBindings() const noexcept;

    /** The modulators in element order (audio thread inside a block, or the updating thread). */
    const ModulatorList& getModulators() const noexcept { return *modulators.get(); }

    ZTModulatorMidiState& getMidiState() noexcept { return midiState; }
    const ZTModulatorMidiState& getMidiState() const noexcept { return midiState; }

    int getSampleRate() const noexcept { return sampleRate; }
    void setBlockSize (int largestBlock) noexcept { blockSize = largestBlock; }
    int getBlockSize() const noexcept { return blockSize; }

    /** Drops every modulator (the unload). Off the audio thread. */
    void clear();

private:
    ZTTagIndexSource& instrument;
    ZTRenderEpoch& epoch;
    const ZTModulatorFactory& factory;
    ZTModulatorMidiState midiState;
    ZTPublished<ModulatorList> modulators;
    int sampleRate = 0;
    int blockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZTModulatorBank)
};
