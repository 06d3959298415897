#include "ZTTagSilencer.h"

void ZTTagSilencer::begin (const ZTSamplerSound& zone, int note, const Tags* tags) noexcept
{
    newZone = &zone;
    startNote = note;
    tagList = tags;
    numCountedTags = tags != nullptr ? juce::jmin ((int) tags->size(), maxCountedTags) : 0;
    std::fill (counts.begin(), counts.begin() + numCountedTags, 0);

    const auto& own = zone.getTags();
    for (int i = 0, n = own.size(); i < n; ++i)
        if (juce::isPositiveAndBelow (own.data()[i], numCountedTags))
            counts[(size_t) own.data()[i]] = 1;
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
    return { decay > 0.0f || playing.getSilencingMode() == ZTSamplerSound::silenceNormal, decay };
}

bool ZTTagSilencer::contains (const ZTSamplerSound::TagList& list, int tag) noexcept
{
    for (int i = 0, n = list.size(); i < n; ++i)
        if (list.data()[i] == tag)
            return true;

    return false;
}
