#pragma once

#include "engine/ZTPlayerEffectChains.h"
#include "modulation/ZTBinding.h"

#include <memory>
#include <vector>

/**
    The velocity bindings of a preset that act on the filters of group effects, resolved per
    group ahead of time: for each group whose effect the binding addresses, which filter it
    drives and the binding with the translation the players give it (a velocity-to-cutoff table
    for a binding that maps into 0..1, a 0.00001..5 line for a resonance binding without a
    translation of its own).

    Threads: build runs on the message thread whenever the velocity bindings or the groups'
    effects change, and the result is published to the audio thread, which only reads it
    (applyToChain). The shared bindings of the instrument are never touched.
*/
class ZTVelocityBindingTable
{
public:
    enum Target { resonantCutoff, onePoleCutoff, resonance };

    struct Entry
    {
        int groupIndex = -1;
        int effectIndex = -1;
        Target target = resonantCutoff;
        ZTBinding binding;
    };

    /** The entries for every binding of level group and type effect that addresses the cutoff
        or resonance of a filter among the groups' effect settings. A binding that names a group
        (by index or tags) applies to that group only; one that names none applies to all. */
    static std::shared_ptr<const ZTVelocityBindingTable> build (const std::vector<const ZTBinding*>& bindings,
                                                                const std::vector<ZTPlayerEffectChains::GroupEffects>& groups);

    /** Sets each filter of the chain that the group's entries address from the note's velocity,
        starting from the filter's own setting. Audio thread; allocation-free. */
    void applyToChain (int groupIndex, float velocity, const ZTEffectChain& chain) const noexcept;

    const std::vector<Entry>& getEntries() const noexcept { return entries; }

    /** The cutoff tables (velocity, hertz) of the two filter kinds. */
    static const std::vector<ZTBinding::TablePoint>& getResonantCutoffTable();
    static const std::vector<ZTBinding::TablePoint>& getOnePoleCutoffTable();

private:
    static bool appliesToGroup (const ZTBinding& binding, const ZTPlayerEffectChains::GroupEffects& group);
    static bool findTarget (int parameter, int effectType, Target& target);
    static ZTBinding translatedFor (const ZTBinding& binding, Target target);

    std::vector<Entry> entries;
};
