/*
 * Resolves bindings to filter parameters ahead of time, then applies them to a chain for a given
 * velocity. build pairs each usable binding with each group it applies to, asks findTarget which
 * parameter of which filter kind it drives, and stores a copy adjusted by translatedFor.
 * applyToChain later walks those entries, translates the velocity and combines the result with the
 * filter's setting. The expensive choices and table copies therefore happen in build, and playback
 * only scans, computes and sets.
 */
#include "engine/ZTVelocityBindingTable.h"

#include "effects/ZTFilterProcessor.h"
#include "effects/ZTOnePoleLowPassFilterProcessor.h"

namespace
{
namespace codes = ZTBindingCodes;

// current is the filter's setting, passed in afresh for each entry, so value is combined with that
// base and not with a running total. A behaviour other than add or multiply replaces the setting.
double applyBehaviour (int behaviour, double current, double value) noexcept
{
    switch (behaviour)
    {
        case codes::addBehaviour: return current + value;
        case codes::multiplyBehaviour: return current * value;
        default: return value;
    }
}

bool containsTag (const int* tags, int numTags, int tag) noexcept
{
    for (int i = 0; i < numTags; ++i)
        if (tags[i] == tag)
            return true;
    return false;
}
} // namespace

const std::vector<ZTBinding::TablePoint>& ZTVelocityBindingTable::getResonantCutoffTable()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The last point lies just past 1, which keeps a velocity of exactly 1 inside the
    // table.
    static const std::vector<ZTBinding::TablePoint> points {
        { 0.0f, 140.0f }, { 0.3f, 350.0f }, { 0.4f, 450.0f }, { 0.5f, 1100.0f },
        { 0.7f, 4100.0f }, { 0.9f, 11000.0f }, { 1.0001f, 22000.0f }
    };
    return points;
}

const std::vector<ZTBinding::TablePoint>& ZTVelocityBindingTable::getOnePoleCutoffTable()
{
    // Differs from the resonant table only at its first two points, 33 and 150 Hz instead of 140
    // and 350; from 0.4 upwards the two agree.
    static const std::vector<ZTBinding::TablePoint> points {
        { 0.0f, 33.0f }, { 0.3f, 150.0f }, { 0.4f, 450.0f }, { 0.5f, 1100.0f },
        { 0.7f, 4100.0f }, { 0.9f, 11000.0f }, { 1.0001f, 22000.0f }
    };
    return points;
}

std::shared_ptr<const ZTVelocityBindingTable> ZTVelocityBindingTable::build (
    const std::vector<const ZTBinding*>& bindings, const std::vector<ZTPlayerEffectChains::GroupEffects>& groups)
{
    auto table = std::make_shared<ZTVelocityBindingTable>();

    for (const auto* binding : bindings)
    {
        if (binding == nullptr || ! binding->enabled || binding->level != codes::groupLevel
            || binding->type != codes::effectType)
            continue;

        for (const auto& group : groups)
        {
            if (group.settings == nullptr || ! appliesToGroup (*binding, group))
                continue;

            const auto effectIndex = binding->effectIndex;
            // Checked against both the settings list, which is indexed just below, and the chain's
            // capacity, because applyToChain hands the stored index to getProcessor without
            // another check.
            if (effectIndex < 0 || effectIndex >= (int) group.settings->size()
                || effectIndex >= ZTEffectChain::maxProcessors)
                continue;

            const auto& setting = (*group.settings)[(size_t) effectIndex];
            Target target;
            if (setting == nullptr || ! findTarget (binding->parameter, setting->type, target))
                continue;

            // One binding can yield several entries, one for each matching group, each with its
            // own copy. Entries keep the order of the bindings, so when two drive the same
            // parameter of one filter, the later binding is applied last.
            table->entries.push_back ({ group.groupIndex, effectIndex, target, translatedFor (*binding, target) });
        }
    }

    return table;
}

bool ZTVelocityBindingTable::appliesToGroup (const ZTBinding& binding, const ZTPlayerEffectChains::GroupEffects& group)
{
    // Either a non-negative index or at least one tag restricts the binding; after that, a match
    // on the index or on a single tag is enough.
    const auto namesGroup = binding.groupIndex >= 0 || binding.groupTags.size() > 0;
    if (! namesGroup)
        return true;

    if (binding.groupIndex == group.groupIndex)
        return true;

    for (auto tag : binding.groupTags)
        if (containsTag (group.tags, group.numTags, tag))
            return true;

    return false;
}

bool ZTVelocityBindingTable::findTarget (int parameter, int effectType, Target& target)
{
    const auto resonant = effectType == ZTEffectSetting::lowpassType || effectType == ZTEffectSetting::bandpassType
                          || effectType == ZTEffectSetting::highpassType;

    // target is written only when a pair matches. Resonance on a one-pole filter matches nothing,
    // so build makes no entry for it.
    if (parameter == codes::Parameter::FX_FILTER_FREQUENCY && resonant)
        target = resonantCutoff;
    else if (parameter == codes::Parameter::FX_FILTER_FREQUENCY && effectType == ZTEffectSetting::onePoleLowpassType)
        target = onePoleCutoff;
    else if (parameter == codes::Parameter::FX_FILTER_RESONANCE && resonant)
        target = resonance;
    else
        return false;

    return true;
}

ZTBinding ZTVelocityBindingTable::translatedFor (const ZTBinding& binding, Target target)
{
    ZTBinding copy (binding);

    if (target == resonance)
    {
        // Only a resonance binding without a translation gets the default line; one that has its
        // own keeps it unchanged.
        if (copy.translationKind == codes::noTranslation)
        {
            copy.translationKind = codes::linearTranslation;
            copy.outputMin = 0.00001;
            copy.outputMax = 5.0;
        }
        return copy;
    }

    // A binding that still maps into 0..1 would give a cutoff below 2 Hz: it is read as a
    // velocity-to-cutoff curve instead.
    const auto mapsIntoUnitRange = copy.translateNumber (0.0, copy.inputMin, copy.inputMax) >= 0.0
                                   && copy.translateNumber (1.0, copy.inputMin, copy.inputMax) <= 1.01;
    // Only the results for 0 and 1 are tested. A binding giving 0 and 1 there gets the table of
    // its filter kind, while one giving 200 and 5000 is already in hertz and keeps its
    // translation. The 1.01 leaves a little room above 1.
    if (mapsIntoUnitRange)
    {
        copy.translationKind = codes::tableTranslation;
        copy.setTranslationTable (target == resonantCutoff ? getResonantCutoffTable() : getOnePoleCutoffTable());
    }

    return copy;
}

void ZTVelocityBindingTable::applyToChain (int groupIndex, float velocity, const ZTEffectChain& chain) const noexcept
{
    for (const auto& entry : entries)
    {
        // Entries of all groups share one list, so each call scans it whole and picks out its own
        // group.
        if (entry.groupIndex != groupIndex)
            continue;

        auto* processor = chain.getProcessor (entry.effectIndex);
        const auto& binding = entry.binding;
        const auto value = binding.translateNumber (velocity, binding.inputMin, binding.inputMax);

        // The cast looks at the processor actually in the chain. A null pointer fails both casts
        // and is skipped, and an entry whose target does not suit the processor found, such as
        // onePoleCutoff on a ZTFilterProcessor, changes nothing.
        if (auto* filter = dynamic_cast<ZTFilterProcessor*> (processor))
        {
            if (entry.target == resonance)
                filter->setNoteResonance ((float) applyBehaviour (binding.modBehavior, filter->getSettingResonance(), value));
            else if (entry.target == resonantCutoff)
                filter->setNoteCutoff ((float) applyBehaviour (binding.modBehavior, filter->getSettingCutoff(), value));
        }
        else if (auto* onePole = dynamic_cast<ZTOnePoleLowPassFilterProcessor*> (processor))
        {
            if (entry.target == onePoleCutoff)
                onePole->setNoteCutoff ((float) applyBehaviour (binding.modBehavior, onePole->getSettingCutoff(), value));
        }
    }
}
