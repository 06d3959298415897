#pragma once

#include "modulation/ZTBindingCodes.h"
#include "modulation/ZTModulationData.h"

#include <memory>
#include <utility>
#include <vector>

/** A modulation entry for an oscillator parameter: binding type general, group level. */
inline ZTModulationEntry oscillatorEntry (int parameter, double value, int behaviour = ZTBindingCodes::setBehaviour,
                                          int groupIndex = 0)
{
    ZTModulationEntry e;
    e.level = ZTBindingCodes::groupLevel;
    e.type = ZTBindingCodes::generalType;
    e.parameter = parameter;
    e.groupIndex = groupIndex;
    e.behaviour = behaviour;
    e.value = value;
    return e;
}

/** A snapshot of one row holding the given entries. */
inline std::shared_ptr<ZTModulationData> oneRowSnapshot (const std::vector<ZTModulationEntry>& entries)
{
    auto snapshot = std::make_shared<ZTModulationData> (1, (int) entries.size() + 1);
    for (const auto& e : entries)
        snapshot->addEntry (0, e);
    return snapshot;
}
