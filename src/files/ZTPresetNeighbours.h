#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The presets before and after the current one: its neighbours in the library's preset list
    while they exist on disk, else the database's name order after (or before) the current
    file, then after the canonical file.
*/
class ZTPresetNeighbours
{
public:
    /** The database's neighbour of a path: (path, next) -> path, empty when there is none. */
    using DatabaseNeighbour = std::function<juce::String (const juce::String& path, bool next)>;

    /** The first position whose URL equals the current or the canonical URL; -1 when none. */
    static int indexOfCurrent (const juce::Array<juce::URL>& list, const juce::URL& current, const juce::URL& canonical);

    /** The neighbour's URL, or an empty URL when no existing file is found. */
    static juce::URL find (const juce::Array<juce::URL>& list, const juce::URL& current, const juce::URL& canonical,
                           bool next, const DatabaseNeighbour& databaseNeighbour);
};
