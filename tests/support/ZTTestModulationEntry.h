#pragma once

#include "modulation/ZTModulationEntry.h"

/** A modulation entry as a binding writes it into a snapshot: its target (no tags), how it acts
    and its value. */
inline ZTModulationEntry makeModulationEntry (int level, int type, int parameter, int behaviour, double value,
                                              int groupIndex = -1, int effectIndex = -1)
{
    ZTModulationEntry entry;
    entry.level = level;
    entry.type = type;
    entry.parameter = parameter;
    entry.groupIndex = groupIndex;
    entry.effectIndex = effectIndex;
    entry.behaviour = behaviour;
    entry.value = value;
    return entry;
}
