/*
 * Turns a list of effect settings into a fixed array of slots and runs audio through it in slot
 * order. Methods that change which processors are in the chain fill a fresh Slots object under
 * builderLock and pass it to publish, while process and the getters read whichever list is
 * current. A settings update keeps a processor whose name still matches its position, whereas
 * prepare replaces them all. The rate and block size that prepare stores are used again by build,
 * so processors added later arrive ready to run.
 */
#include "effects/ZTEffectChain.h"

#include "effects/ZTEffectFactory.h"

void ZTEffectChain::Slots::countActive() noexcept
{
    numActive = 0;

    for (auto& processor : processors)
        if (processor != nullptr)
            ++numActive;
}

ZTEffectChain::ZTEffectChain (ZTRenderEpoch& renderEpoch, ZTTempoSource* tempoSourceToUse)
    : tempoSource (tempoSourceToUse), slots (renderEpoch)
{
    // getSlots dereferences the published pointer without a check, so an empty list has to exist
    // before any other method runs.
    publish (std::make_unique<Slots>());
}

ZTEffectChain::~ZTEffectChain()
{
    clear();
}

std::shared_ptr<ZTModulatableProcessorBase>
    ZTEffectChain::build (const std::shared_ptr<ZTEffectSetting>& setting) const
{
    std::shared_ptr<ZTModulatableProcessorBase> processor =
        ZTEffectFactory::createProcessor (setting, tempoSource);

    if (processor != nullptr)
    {
        // The channel count has to be set before prepareToPlay, because processors such as the
        // filter size their per-channel state from it.
        processor->setNumChannels (numChannels);
        processor->setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse);

        // Before the first prepare there is no valid rate yet. Such a processor stays unprepared,
        // process skips the chain, and prepare later builds a replacement from the same setting.
        if (prepared)
            processor->prepareToPlay (sampleRate, blockSize);
    }

    return processor;
}

void ZTEffectChain::updateFromSettings (const SettingsList* settings)
{
    const juce::ScopedLock sl (builderLock);
    auto next = std::make_unique<Slots>();
    next->prepared = prepared;
    // This refers into the list that is still published. The lock keeps another builder from
    // replacing it before this method publishes its own.
    const auto& previous = getSlots().processors;
    const auto numSettings = settings != nullptr ? (int) settings->size() : 0;

    // A setting whose type makes no processor takes no position: the effects after it keep the
    // places (effect indices) that bindings address them by. Positions are counted afresh on
    // every rebuild, so a rebuild with the same list keeps every processor where it was.
    int slot = 0;
    // slot never runs ahead of index, so bounding index by maxProcessors also keeps slot inside
    // both arrays.
    for (int index = 0; index < juce::jmin (numSettings, maxProcessors); ++index)
    {
        const auto& setting = (*settings)[(size_t) index];
        const auto name = setting != nullptr ? ZTEffectFactory::getProcessorName (setting->type) : juce::String();

        if (name.isEmpty())
            continue;

        const auto& existing = previous[(size_t) slot];

        // Names are compared, not type codes: a change from lowpass to highpass keeps the same
        // "Filter" object and its state. Matching is by position only, so when Delay, Gain becomes
        // Gain alone, slot 0 gets a new Gain and the old one in slot 1 is dropped.
        if (existing != nullptr && name.isNotEmpty() && existing->getName() == name)
        {
            existing->attachEffectSetting (setting);
            existing->setDisableEffectsWhenNotInUse (disableEffectsWhenNotInUse);
            next->processors[(size_t) slot] = existing;
        }
        else
        {
            next->processors[(size_t) slot] = build (setting);
        }
        ++slot;
    }

    // The count must be complete before publishing, since readers get the list as const.
    next->countActive();
    publish (std::move (next));
}

void ZTEffectChain::prepare (double newSampleRate, int newBlockSize, int channels, bool force)
{
    const juce::ScopedLock sl (builderLock);

    if (! force && newSampleRate == sampleRate && newBlockSize == blockSize && channels == numChannels)
        return;

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    numChannels = 2;
    prepared = true;

    auto next = std::make_unique<Slots>();
    next->prepared = true;
    const auto& previous = getSlots().processors;

    // Each processor is rebuilt at its old index, gaps included, so effect indices survive a
    // change of rate.
    for (size_t slot = 0; slot < previous.size(); ++slot)
        if (previous[slot] != nullptr)
            next->processors[slot] = build (previous[slot]->getEffectSetting());

    next->countActive();
    publish (std::move (next));
}

void ZTEffectChain::process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                             const ZTModulationData* snapshot) noexcept
{
    // The list is fetched once, so the whole block runs through the same processors even if a
    // rebuild publishes meanwhile.
    const auto& current = getSlots();

    if (current.prepared && current.numActive > 0)
    {
        const juce::ScopedNoDenormals noDenormals;
        const auto level = groupIndex < 0 ? levelInstrument : levelGroup;

        for (int slot = 0; slot < maxProcessors; ++slot)
            if (auto* processor = current.processors[(size_t) slot].get())
                processor->processWithModulation (buffer, midi, snapshot, level, groupIndex, slot,
                                                  tags, numTags);
    }
}

void ZTEffectChain::setGroup (int newGroupIndex, const int* newTags, int newNumTags) noexcept
{
    // Only the tag pointer is kept, so the array must outlive its use here. A null pointer forces
    // the count to 0.
    groupIndex = newGroupIndex;
    tags = newTags;
    numTags = newTags != nullptr ? newNumTags : 0;
}

ZTModulatableProcessorBase* ZTEffectChain::getProcessor (int index) const
{
    if (! juce::isPositiveAndBelow (index, maxProcessors))
        return nullptr;

    return getSlots().processors[(size_t) index].get();
}

int ZTEffectChain::getNumActive() const noexcept
{
    return getSlots().numActive;
}

bool ZTEffectChain::isPrepared() const noexcept
{
    return getSlots().prepared;
}

void ZTEffectChain::setDisableEffectsWhenNotInUse (bool shouldDisable)
{
    const juce::ScopedLock sl (builderLock);
    disableEffectsWhenNotInUse = shouldDisable;

    for (auto& processor : getSlots().processors)
        if (processor != nullptr)
            processor->setDisableEffectsWhenNotInUse (shouldDisable);
}

void ZTEffectChain::resetAll() noexcept
{
    for (auto& processor : getSlots().processors)
        if (processor != nullptr)
            processor->reset();
}

void ZTEffectChain::clear()
{
    const juce::ScopedLock sl (builderLock);
    auto next = std::make_unique<Slots>();
    // The prepared flag carries over, so effects added after a clear play without another prepare.
    next->prepared = prepared;
    publish (std::move (next));
}

void ZTEffectChain::publish (std::unique_ptr<Slots> next)
{
    slots.publish (std::shared_ptr<const Slots> (std::move (next)));
}
