// The import conversion, EXS: the read instrument's groups and zones as groups and samples.
#include "files/ZTImportConverter.h"
#include "files/ZTImportConverterShared.h"

#include "foundation/ZTIdentifiers.h"

#include <algorithm>

namespace ids = ZTIdentifiers;
using namespace ZTImportConverterShared;

namespace
{
//==============================================================================
// EXS elements

juce::ValueTree makeExsGroup (const ZTExsData::Group& group)
{
    // Zero or empty fields are left out, so a group without settings becomes a bare element that
    // overrides nothing.
    juce::ValueTree element (ids::group);
    if (group.name.isNotEmpty())
        element.setProperty (ids::name, group.name, nullptr);
    if (group.pan != 0)
        element.setProperty (ids::pan, group.pan, nullptr);
    if (group.volume != 0)
        element.setProperty (ids::volume, juce::String (group.volume) + "dB", nullptr);
    // The presence of this attribute is what convertExs later tests to decide whether the group
    // takes part in the round robin, so a position of 0 must not be written.
    if (group.sequencePosition != 0)
        element.setProperty (ids::seqPosition, group.sequencePosition, nullptr);
    return element;
}

juce::ValueTree makeExsSample (const ZTExsData::Zone& zone, const ZTExsData::Sample& sample)
{
    juce::ValueTree element (ids::sample);
    // This is the name as the instrument records it, not yet a place on disk; locateSamples
    // replaces it with a full path.
    element.setProperty (ids::path, sample.fileName, nullptr);
    element.setProperty (ids::name, zone.name, nullptr);
    if (! zone.pitchTracking)
        element.setProperty (ids::pitchKeyTrack, 0, nullptr);
    element.setProperty (ids::rootNote, zone.rootKey, nullptr);
    element.setProperty (ids::loNote, zone.keyLow, nullptr);
    element.setProperty (ids::hiNote, zone.keyHigh, nullptr);
    // With the zone's velocity range switched off, its stored limits are ignored and the sample
    // answers to the full 0 to 127.
    element.setProperty (ids::loVel, zone.velocityRangeOn ? zone.velocityLow : 0, nullptr);
    element.setProperty (ids::hiVel, zone.velocityRangeOn ? zone.velocityHigh : 127, nullptr);

    // Fine tuning is in cents and coarse tuning in semitones; the preset takes semitones. Fine -25
    // with coarse 2 gives 1.75.
    const auto tuning = (float) zone.fineTune / 100.0f + (float) zone.coarseTune;
    if (tuning != 0.0f)
        element.setProperty (ids::tuning, tuning, nullptr);
    if (zone.pan != 0)
        element.setProperty (ids::pan, zone.pan, nullptr);
    if (zone.volume != 0.0f)
        element.setProperty (ids::volume, juce::String (zone.volume) + "dB", nullptr);
    if (zone.sampleStart != 0)
        element.setProperty (ids::start, zone.sampleStart, nullptr);
    // The zone's end is one past the last frame, while the preset names the last frame itself:
    // 44100 becomes 44099. Zero means no end was given, and the attribute is left out.
    if (zone.sampleEnd != 0)
        element.setProperty (ids::end, (juce::int64) zone.sampleEnd - 1, nullptr);

    if (zone.loopOn)
    {
        element.setProperty (ids::loopEnabled, true, nullptr);
        element.setProperty (ids::loopStart, zone.loopStart, nullptr);
        // The same shift from exclusive to inclusive end, except that 0 stays 0 instead of
        // becoming -1.
        element.setProperty (ids::loopEnd, zone.loopEnd > 0 ? zone.loopEnd - 1 : 0, nullptr);
        if (zone.loopCrossfade != 0)
        {
            // The milliseconds are a working note for finishLoopCrossfades, which removes them
            // again. The frames beside them are provisional, at 48 per millisecond: 10 ms gives
            // 480 until the file's own rate is known.
            element.setProperty (loopCrossfadeMilliseconds, zone.loopCrossfade, nullptr);
            element.setProperty (ids::loopCrossfade, (juce::int64) zone.loopCrossfade * 48, nullptr);
        }
        element.setProperty (ids::loopCrossfadeMode, zone.loopEqualPower ? "equal_power" : "linear", nullptr);
    }
    return element;
}
} // namespace

//==============================================================================
void ZTImportConverter::convertExs (ZTExsData data)
{
    root = juce::ValueTree (presetRoot);
    addTemplate();
    juce::ValueTree groups (ids::groups);
    // A ValueTree is a handle to shared data, so groups appended to `groups` further down show up
    // under root too.
    root.appendChild (groups, nullptr);
    leftOut = {};

    // This first pass only makes the group list long enough; the zones are sorted into groups
    // afterwards, once its size is final.
    for (const auto& zone : data.zones)
    {
        if (zone.groupIndex < -1)
            leftOut.add ("zone", "with a group index below -1");
        if (zone.groupIndex < 0)
            continue;
        if (zone.groupIndex > 100)
        {
            output << "This zone's group index is greater than 100. This converter may not support this file.";
            leftOut.add ("zone", "with a group index above 100");
            continue;
        }
        // Fills the list up to and including the index asked for: with 3 groups and index 5,
        // entries 3, 4 and 5 are added. Those that end up without samples are dropped below.
        while ((size_t) zone.groupIndex >= data.groups.size())
        {
            ZTExsData::Group placeholder;
            placeholder.name = "Couldn't find group index " + juce::String (zone.groupIndex);
            placeholder.predecessor = -1;
            data.groups.push_back (placeholder);
        }
    }

    // The zones of each group in file order; index 0 holds the zones outside any group.
    std::vector<std::vector<const ZTExsData::Zone*>> zonesByGroup (data.groups.size() + 1);
    // The stored pointers stay valid because data.zones is not changed from here on.
    for (const auto& zone : data.zones)
        if (zone.groupIndex >= -1 && zone.groupIndex < (juce::int32) data.groups.size())
            zonesByGroup[(size_t) (zone.groupIndex + 1)].push_back (&zone);

    int largestPosition = 0;
    // All zero and unnamed, so makeExsGroup writes no attributes for the zones that belong to no
    // group.
    const ZTExsData::Group outsideAnyGroup { {}, 0, 0, -1, 0 };
    // Starting at -1 puts the zones outside any group first; r + 1 is the matching slot in
    // zonesByGroup.
    for (int r = -1; r < (int) data.groups.size(); ++r)
    {
        const auto& record = r < 0 ? outsideAnyGroup : data.groups[(size_t) r];
        auto group = makeExsGroup (record);
        // Taken before the check for samples, so the position of a group that is then dropped
        // still counts.
        largestPosition = std::max (largestPosition, record.sequencePosition);

        for (const auto* zone : zonesByGroup[(size_t) (r + 1)])
            if (zone->sampleIndex >= 0 && (size_t) zone->sampleIndex < data.samples.size())
                group.appendChild (makeExsSample (*zone, data.samples[(size_t) zone->sampleIndex]), nullptr);
            else
                leftOut.add ("zone", "without a sample");

        if (group.getNumChildren() > 0)
            groups.appendChild (group, nullptr);
    }

    // A second loop, because the length is known only after all groups were seen. With positions
    // 1, 2, 3 and 0, the first three get a length of 3 and the last stays out of the sequence.
    for (auto group : groups)
        if (group.hasProperty (ids::seqPosition))
        {
            group.setProperty (ids::seqLength, largestPosition, nullptr);
            group.setProperty (ids::seqMode, "round_robin", nullptr);
        }
}
