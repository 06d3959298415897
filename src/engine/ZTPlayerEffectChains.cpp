/*
 * Keeps a table of effect chains, indexed by group number, for notes to attach to as they start. A
 * rebuild fills a new table from the current one and the groups' settings, then swaps it in with
 * one publish; the other calls work on the table then current. Sample rate, block size and the
 * disable flag are remembered so that chains made later match.
 */
#include "engine/ZTPlayerEffectChains.h"

ZTPlayerEffectChains::ZTPlayerEffectChains (ZTRenderEpoch& renderEpoch, ZTTempoManager* tempoManager)
    : epoch (renderEpoch), tempo (tempoManager), table (renderEpoch)
{
}

ZTPlayerEffectChains::~ZTPlayerEffectChains() = default;

void ZTPlayerEffectChains::rebuild (const std::vector<GroupEffects>& groups)
{
    const auto* previous = table.get();
    auto next = std::make_shared<Table>();

    for (const auto& group : groups)
    {
        if (group.groupIndex < 0 || group.settings == nullptr || group.settings->empty())
            continue;

        // Groups 0 and 3 give four entries, of which 1 and 2 keep a null chain, so every walk over
        // the table must test for one.
        if ((int) next->size() <= group.groupIndex)
            next->resize ((size_t) group.groupIndex + 1);

        auto& entry = (*next)[(size_t) group.groupIndex];

        if (previous != nullptr && group.groupIndex < (int) previous->size())
            entry.chain = (*previous)[(size_t) group.groupIndex].chain;

        if (entry.chain == nullptr)
            entry.chain = std::make_shared<ZTEffectChain> (epoch, tempo);

        entry.chain->setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse); // before its new processors
        entry.chain->updateFromSettings (group.settings);
        entry.tags = group.tags;
        entry.numTags = group.numTags;

        // Before the first prepare the rate is 0, so new chains wait for that call, which goes
        // over the whole table.
        if (sampleRate > 0.0)
            entry.chain->prepare (sampleRate, blockSize, 2, false);
    }

    // New chains are fully set up by now, whereas a chain carried over was changed while the
    // current table still held it.
    table.publish (std::move (next));
}

void ZTPlayerEffectChains::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = maxBlockSize;

    if (auto* current = table.get())
        for (auto& entry : *current)
            if (entry.chain != nullptr)
                entry.chain->prepare (sampleRate, blockSize, 2, false);
}

const ZTPlayerEffectChains::Entry* ZTPlayerEffectChains::getEntry (int groupIndex) const noexcept
{
    auto* current = table.get();

    if (current == nullptr || groupIndex < 0 || groupIndex >= (int) current->size())
        return nullptr;

    auto& entry = (*current)[(size_t) groupIndex];
    return entry.chain != nullptr ? &entry : nullptr;
}

const ZTPlayerEffectChains::Entry* ZTPlayerEffectChains::startChainFor (int groupIndex) const noexcept
{
    auto* entry = getEntry (groupIndex);

    if (entry != nullptr)
    {
        // Const covers only the pointer here: the chain itself is shared and does change.
        entry->chain->resetAll();
        entry->chain->setGroup (groupIndex, entry->tags, entry->numTags);
    }

    return entry;
}

void ZTPlayerEffectChains::resetAll() noexcept
{
    if (auto* current = table.get())
        for (auto& entry : *current)
            if (entry.chain != nullptr)
                entry.chain->resetAll();
}

void ZTPlayerEffectChains::setDisableEffectsWhenNotInUse (bool shouldDisable)
{
    disableEffectsWhenNotInUse = shouldDisable;

    if (auto* current = table.get())
        for (auto& entry : *current)
            if (entry.chain != nullptr)
                entry.chain->setDisableEffectsWhenNotInUse (shouldDisable);
}
