#pragma once

#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTModulationTarget.h"

/*  One modulation value of one slice: its target (ZTModulationTarget, whose matches() is the rule
    by which effects, players and oscillators find their entries), how it acts and the translated
    value. An empty entry has level, type and parameter 0, no group, no effect and no tags. */
struct ZTModulationEntry : ZTModulationTarget
{
    int behaviour = ZTBindingCodes::setBehaviour;
    double value = 0.0;

    const ZTModulationTarget& getTarget() const noexcept { return *this; }

    /** The value that this entry gives a parameter whose value so far is `current`: set gives the
        entry's value, add adds it, multiply multiplies by it; any other behaviour leaves `current`.
        A consumer folds the entries of one slice onto the parameter's own setting, never onto the
        result of an earlier slice. */
    double applyTo (double current) const noexcept
    {
        switch (behaviour)
        {
            case ZTBindingCodes::setBehaviour:      return value;
            case ZTBindingCodes::addBehaviour:      return current + value;
            case ZTBindingCodes::multiplyBehaviour: return current * value;
            default:                                return current;
        }
    }
};
