#pragma once

#include "engine/ZTSamplerSound.h"
#include "engine/ZTWavePlayer.h"
#include "model/ZTSampleTag.h"

#include <array>
#include <memory>
#include <vector>

/**
    Tag silencing and tag polyphony for one zone about to start.

    Before a zone Z starts, every player of the pool is shown to visit(), in pool order:
    - a player of Z on the same note is released with its own release time;
    - a busy player that is not passed over (see PlayerView) is released when one of Z's tags is
      in its zone's `silencedByTags` (with a tail when its zone's silencing mode is normal or its
      silencing decay is above 0, over that decay, 0 meaning its own release time);
    - a busy player that is not passed over counts towards each existing tag of its zone; when a
      count passes the tag's `polyphony` (0 or more), the player is released as above.
    Z itself counts once for each of its tags, so with a limit of n the new zone and the first
    n - 1 counted players survive.

    Oscillator sounds carry their group's tags and count among the oscillator players alone:
    beginCount() starts the counts from the new sound's tags and countPassesLimit() counts each
    busy player's, answering whether the player must go.

    One silencer lives with each voice and is reused for every zone: begin() clears only the
    counts of the instrument's tags, up to a fixed capacity, so nothing is allocated. Audio
    thread.
*/
class ZTTagSilencer
{
public:
    static constexpr int maxCountedTags = 1024;
    using Tags = std::vector<std::shared_ptr<ZTSampleTag>>;

    /** What the silencer needs to see of a wave player. */
    struct PlayerView
    {
        const ZTSamplerSound* zone = nullptr; // null while the player is free
        int note = -1;                        // negative while free
        bool finished = false;                // will end by itself: its envelope is idle
        bool finishedOrReleasing = false;     // the same, or its envelope releases
    };

    /** The view of a pool player (audio thread). */
    static PlayerView viewOf (const ZTWavePlayer& player) noexcept;

    /** How to release a player. */
    struct Release
    {
        bool allowTailOff = true;
        float releaseTime = 0.0f; // seconds; 0 means the zone's own release
    };

    /** Starts the pass for zone about to start on startNote. */
    void begin (const ZTSamplerSound& zone, int startNote, const Tags* tags) noexcept;

    /** Whether visit() can release the busy player of this zone or count it towards a tag:
        false lets a pass skip the player without working out whether it will finish. */
    bool mayConcern (const ZTSamplerSound& playerZone, int playerNote) const noexcept
    {
        return (playerNote == startNote && &playerZone == newZone) || playerZone.getTags().size() > 0
               || (playerZone.getSilencedByTags().size() > 0 && newZone->getTags().size() > 0);
    }

    /** Starts a count of tag voices for a sound about to start that carries these tag indices. */
    void beginCount (const int* newTags, int numNewTags, const Tags* tags) noexcept;

    /** Counts a sounding player carrying these tag indices; true when a count passed its tag's
        `polyphony`: the caller releases the player, whose counts are taken back. */
    bool countPassesLimit (const int* playerTags, int numPlayerTags) noexcept
    {
        bool passes = false;
        for (int i = 0; i < numPlayerTags; ++i)
            passes = countTag (playerTags[i]) || passes;
        return passes;
    }

    /** Decides for one player; calls release (Release) once per reason to release it. */
    template <typename ReleaseFunction>
    void visit (const PlayerView& player, ReleaseFunction&& release) noexcept
    {
        if (player.zone == nullptr)
            return;

        if (player.note == startNote && player.zone == newZone)
        {
            release (Release { true, 0.0f });
            return;
        }

        if (player.note < 0 || isPassedOver (player))
            return;

        const auto silencing = silencingReleaseOf (*player.zone);

        const auto& silencedBy = player.zone->getSilencedByTags();
        const auto& newTags = newZone->getTags();
        for (int i = 0, n = newTags.size(); i < n; ++i)
            if (contains (silencedBy, newTags.data()[i]))
                release (silencing);

        const auto& playerTags = player.zone->getTags();
        for (int i = 0, n = playerTags.size(); i < n; ++i)
            if (countTag (playerTags.data()[i]))
                release (silencing);
    }

    /** One whole pass for the zone over a pool of wave players (pointers or reference-counted
        pointers, in pool order), releasing each player as visit() decides. */
    template <typename Pool>
    void silencePool (const ZTSamplerSound& zone, int note, const Tags* tags, const Pool& pool) noexcept
    {
        begin (zone, note, tags);
        for (auto* player : pool)
            if (const auto* held = player->getHeldZone(); held != nullptr && mayConcern (*held, player->getNote()))
                visit (viewOf (*player), [player] (Release r) { player->stopNote (r.allowTailOff, r.releaseTime); });
    }

    /** A player is passed over when it will end by itself anyway: its envelope is idle, or
        releasing while its zone silences normally. (A retriggering player, one waiting for its
        end or one without envelope never finishes by itself.) */
    static bool isPassedOver (const PlayerView& player) noexcept;

    static Release silencingReleaseOf (const ZTSamplerSound& playing) noexcept;

    int getCount (int tag) const noexcept
    {
        return juce::isPositiveAndBelow (tag, numCountedTags) ? counts[(size_t) tag] : 0;
    }

private:
    static bool contains (const ZTSamplerSound::TagList& list, int tag) noexcept;

    /** One more voice of the tag; true (and the count taken back) when that passes its limit. */
    bool countTag (int tag) noexcept
    {
        if (! juce::isPositiveAndBelow (tag, numCountedTags))
            return false;

        const auto limit = (*tagList)[(size_t) tag] != nullptr ? (*tagList)[(size_t) tag]->getPolyphony() : -1;
        if (++counts[(size_t) tag] > limit && limit >= 0)
        {
            --counts[(size_t) tag];
            return true;
        }
        return false;
    }

    const ZTSamplerSound* newZone = nullptr;
    int startNote = -1;
    const Tags* tagList = nullptr;
    int numCountedTags = 0;
    std::array<int, maxCountedTags> counts {};
};
