#pragma once

#include "modulation/ZTTagIndexList.h"

/*  What a modulation value addresses: the binding's level, type and parameter codes, its group
    and effect index (-1 for none) and its tag indices. The key of a modulation entry. */
struct ZTModulationTarget
{
    int level = 0;
    int type = 0;
    int parameter = 0;
    int groupIndex = -1;
    int effectIndex = -1;
    ZTTagIndexList tags;

    /** The rule by which a parameter's owner asks whether this target is its own:
        type, level and parameter must be equal; when the query has tags or a group index of 0 or
        more, one of the query's tags must be among these tags, or else the group indices must be
        equal; a query effect index of 0 or more must equal this one. Audio thread; no allocation. */
    bool matches (int queryType, int queryLevel, int queryParameter, int queryGroupIndex, int queryEffectIndex,
                  const int* queryTags, int queryTagCount) const noexcept
    {
        if (type != queryType || level != queryLevel || parameter != queryParameter)
            return false;

        if (queryTagCount > 0 || queryGroupIndex >= 0)
            if (! sharesAnyTag (queryTags, queryTagCount) && groupIndex != queryGroupIndex)
                return false;

        return queryEffectIndex < 0 || queryEffectIndex == effectIndex;
    }

    /** Equal keys: every field equal, the tags in the same order. */
    bool operator== (const ZTModulationTarget& other) const noexcept
    {
        return level == other.level && type == other.type && parameter == other.parameter
               && groupIndex == other.groupIndex && effectIndex == other.effectIndex && tags == other.tags;
    }

    bool operator!= (const ZTModulationTarget& other) const noexcept { return ! operator== (other); }

private:
    bool sharesAnyTag (const int* queryTags, int queryTagCount) const noexcept
    {
        for (int i = 0; i < queryTagCount; ++i)
            if (tags.contains (queryTags[i]))
                return true;

        return false;
    }
};
