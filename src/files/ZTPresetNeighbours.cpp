/*
 * Finds the preset to step to by trying sources in turn until one yields a file that exists: the
 * list entry beside the current preset, then the database's neighbour of the current file, then
 * that of the canonical file.
 */
#include "files/ZTPresetNeighbours.h"

namespace
{
juce::File localFileOf (const juce::URL& url)
{
    return ! url.isEmpty() && url.isLocalFile() ? url.getLocalFile() : juce::File();
}
} // namespace

int ZTPresetNeighbours::indexOfCurrent (const juce::Array<juce::URL>& list, const juce::URL& current,
                                        const juce::URL& canonical)
{
    // The tests for emptiness keep an empty URL from matching an empty list entry.
    for (int i = 0; i < list.size(); ++i)
        if ((! current.isEmpty() && list.getReference (i) == current)
            || (! canonical.isEmpty() && list.getReference (i) == canonical))
            return i;
    return -1;
}

juce::URL ZTPresetNeighbours::find (const juce::Array<juce::URL>& list, const juce::URL& current,
                                    const juce::URL& canonical, bool next, const DatabaseNeighbour& databaseNeighbour)
{
    const auto position = indexOfCurrent (list, current, canonical);
    // The list does not wrap: in a list of five, next from position 4 gives 5, which the range
    // test rejects, and the database is asked instead.
    const auto neighbour = position < 0 ? -1 : position + (next ? 1 : -1);

    juce::File candidate;
    if (position >= 0 && juce::isPositiveAndBelow (neighbour, list.size()))
        candidate = localFileOf (list.getReference (neighbour));

    // Does nothing once an existing file has been found, so the order of the two calls below sets
    // their priority.
    auto fromDatabase = [&] (const juce::URL& url) {
        if (candidate.existsAsFile() || url.isEmpty() || databaseNeighbour == nullptr)
            return;
        const auto path = databaseNeighbour (localFileOf (url).getFullPathName(), next);
        candidate = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    };
    fromDatabase (current);
    fromDatabase (canonical);

    return candidate.existsAsFile() ? juce::URL (candidate) : juce::URL();
}
