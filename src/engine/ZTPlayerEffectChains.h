#pragma once

#include "effects/ZTEffectChain.h"
#include "engine/ZTTempoManager.h"
#include "foundation/ZTPublished.h"

#include <memory>
#include <vector>

/**
    One player's effect chains, one per group that has effects, built and prepared ahead of time
    so that a note start only resets the chain of its zone's group and attaches it.

    Threads: rebuild and prepare run off the audio thread (message or loading thread, one at a
    time) when the preset, a group's effects or the sample rate change. A rebuild keeps the chain
    object of a group that was there before (the chain itself swaps its processors safely while
    the audio thread plays it) and publishes the new table through the render epoch, so a
    replaced table and the chains only it held are freed off the audio thread once no block can
    see them. getChain runs on the audio thread: one atomic load and an index.
*/
class ZTPlayerEffectChains
{
public:
    /** What the chains of one group are built from. The settings and tags are the group's; they
        are read during rebuild only, except for the tags, which the group keeps in place. */
    struct GroupEffects
    {
        int groupIndex = -1;
        const ZTEffectChain::SettingsList* settings = nullptr;
        const int* tags = nullptr;
        int numTags = 0;
    };

    /** The chain a note of a group plays through, with the group's tags. */
    struct Entry
    {
        std::shared_ptr<ZTEffectChain> chain;
        const int* tags = nullptr;
        int numTags = 0;
    };

    ZTPlayerEffectChains (ZTRenderEpoch& renderEpoch, ZTTempoManager* tempoManager);
    ~ZTPlayerEffectChains();

    /** Builds a chain for every group with at least one effect and prepares it at the last
        prepared rate; groups without effects get none. */
    void rebuild (const std::vector<GroupEffects>& groups);

    /** Prepares every chain for 2 channels at this rate and largest block. */
    void prepare (double sampleRate, int maxBlockSize);

    /** The group's entry, or null when the group has no effects. Audio thread. */
    const Entry* getEntry (int groupIndex) const noexcept;

    /** The group's entry (null when the group has no effects) with its chain reset and set to
        address the group, as a note of the group starts on it. Audio thread. */
    const Entry* startChainFor (int groupIndex) const noexcept;

    /** Every chain is reset (audio thread, or while nothing plays). */
    void resetAll() noexcept;

    /** Every chain, and every chain a later rebuild makes, lets its effects skip their work
        while they would make no difference. */
    void setDisableEffectsWhenNotInUse (bool shouldDisable);

private:
    using Table = std::vector<Entry>;

    ZTRenderEpoch& epoch;
    ZTTempoManager* const tempo;
    ZTPublished<Table> table;
    double sampleRate = 0.0;
    int blockSize = 0;
    bool disableEffectsWhenNotInUse = false;

    JUCE_DECLARE_NON_COPYABLE (ZTPlayerEffectChains)
};
