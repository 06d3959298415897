/*
 * Prepares one silencing pass and answers what visit() asks about each player. begin() keeps the
 * starting zone and note and seeds the tag counts; viewOf() then reduces a player to four values,
 * from which isPassedOver() decides whether it is left alone. silencingReleaseOf() picks the
 * manner of release from the playing zone, not the new one.
 */
#include "ZTTagSilencer.h"

void ZTTagSilencer::begin (const ZTSamplerSound& zone, int note, const Tags* tags) noexcept
{
    newZone = &zone;
    startNote = note;
    const auto& own = zone.getTags();
    beginCount (own.data(), own.size(), tags);
}

void ZTTagSilencer::beginCount (const int* newTags, int numNewTags, const Tags* tags) noexcept
{
    // Only the pointer is kept, so the tag list must outlive the pass; null leaves no tag counted.
    tagList = tags;
    numCountedTags = tags != nullptr ? juce::jmin ((int) tags->size(), maxCountedTags) : 0;
    std::fill (counts.begin(), counts.begin() + numCountedTags, 0);

    // Setting 1 instead of adding keeps a duplicate tag at one voice. With a limit of 1, the first
    // counted player makes 2 and is released.
    for (int i = 0; i < numNewTags; ++i)
        if (juce::isPositiveAndBelow (newTags[i], numCountedTags))
            counts[(size_t) newTags[i]] = 1;
}

bool ZTTagSilencer::isPassedOver (const PlayerView& player) noexcept
{
    const auto silencesNormally = player.zone != nullptr && player.zone->getSilencingMode() == ZTSamplerSound::silenceNormal;
    return silencesNormally ? player.finishedOrReleasing : player.finished;
}

ZTTagSilencer::PlayerView ZTTagSilencer::viewOf (const ZTWavePlayer& player) noexcept
{
    if (player.isFree())
        return {};

    return { player.getHeldZone(), player.getNote(), player.isFinished (false),
             player.isFinished (true) };
}

ZTTagSilencer::Release ZTTagSilencer::silencingReleaseOf (const ZTSamplerSound& playing) noexcept
{
    const auto decay = playing.getSilencingDecay();
    // Outside normal mode a decay of 0 gives { false, 0 }, a stop without a tail.
    return { decay > 0.0f || playing.getSilencingMode() == ZTSamplerSound::silenceNormal, decay };
}

bool ZTTagSilencer::contains (const ZTSamplerSound::TagList& list, int tag) noexcept
{
    for (int i = 0, n = list.size(); i < n; ++i)
        if (list.data()[i] == tag)
            return true;

    return false;
}
