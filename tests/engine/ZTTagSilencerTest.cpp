/*
 * Checks which playing voices a starting zone releases, and how, without rendering audio. A
 * silencer is told of the start with begin and then visits the pool's players in order, asking for
 * releases through a callback; the helper collects these per player. The cases cover silencing by
 * tag, a tag's polyphony limit, a zone restarted on its own note, and players that are already
 * ending. The last test covers the choice of the player for a new zone.
 */
#include "ZTSelectionTestFixture.h"

#include "engine/ZTPlayerPoolChoice.h"
#include "engine/ZTTagSilencer.h"

namespace ids = ZTIdentifiers;

using TagSilencing = ZTSelectionTestFixture;
using Release = ZTTagSilencer::Release;

namespace
{
    // The envelope flags keep their defaults; the test of ending players fills in all four fields
    // itself.
    ZTTagSilencer::PlayerView playing (const ZTSamplerSound& zone, int note)
    {
        ZTTagSilencer::PlayerView view;
        view.zone = &zone;
        view.note = note;
        return view;
    }

    /** The releases the silencer asks for, one list per player, in pool order. */
    std::vector<std::vector<Release>> silence (ZTTagSilencer& silencer, const ZTSamplerSound& starting, int note,
                                               const ZTZoneSelector::Tags& tags,
                                               const std::vector<ZTTagSilencer::PlayerView>& pool)
    {
        std::vector<std::vector<Release>> releases (pool.size());
        // One begin per starting zone, before the visits. The order of the visits matters, because
        // players met earlier use up a tag's limit first.
        silencer.begin (starting, note, &tags);
        for (size_t i = 0; i < pool.size(); ++i)
            silencer.visit (pool[i], [&] (Release r) { releases[i].push_back (r); });
        return releases;
    }

    bool same (const std::vector<Release>& a, const std::vector<Release>& b)
    {
        if (a.size() != b.size())
            return false;
        // Times are compared with a tolerance since the decay is given as a double property and
        // returned as a float.
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].allowTailOff != b[i].allowTailOff || std::abs (a[i].releaseTime - b[i].releaseTime) > 1.0e-6f)
                return false;
        return true;
    }
}

TEST_F (TagSilencing, AClosedHiHatSilencesTheOpenOneByItsOwnMode)
{
    struct Case { const char* mode; double decay; Release expected; };
    const Case cases[] = {
        { "fast", 0.0, { false, 0.0f } },   // cut at once
        { "normal", 0.0, { true, 0.0f } },  // its own release
        { "fast", 0.05, { true, 0.05f } },  // a decay releases over it in either mode
        { "normal", 0.05, { true, 0.05f } },
    };

    for (auto& c : cases)
    {
        // A new scene for each case, so zones of one mode and decay are not left in place for the
        // next.
        ZTSelectionScene f;
        auto& open = f.addZone ({ { ids::silencedByTags, "hihat" }, { ids::silencingMode, c.mode }, { ids::silencingDecay, c.decay } });
        auto& closed = f.addZone ({ { ids::tags, "hihat" } });
        auto& other = f.addZone ({ { ids::tags, "snare" } });
        f.setTag ("snare", {});

        ZTTagSilencer silencer;
        auto releases = silence (silencer, closed, 42, f.tags, { playing (open, 46), playing (closed, 40) });
        EXPECT_TRUE (same (releases[0], { c.expected })) << c.mode << " " << c.decay;
        // The closed zone names no tag that silences it, and it plays 40 and not the starting 42,
        // so the rule for a repeated note does not apply either.
        EXPECT_TRUE (releases[1].empty());

        EXPECT_TRUE (silence (silencer, other, 42, f.tags, { playing (open, 46) })[0].empty()) << "other tags leave it";
    }
}

TEST_F (TagSilencing, TagPolyphonyKeepsTheNewZoneAndTheFirstPlayersInPoolOrder)
{
    auto& a = addZone ({ { ids::tags, "pad" } });
    auto& b = addZone ({ { ids::tags, "pad" } });
    setTag ("pad", { { ids::polyphony, 2 } });

    ZTTagSilencer silencer;
    // Two players of the tag sound; the third note keeps the new zone and the first of them.
    auto releases = silence (silencer, a, 64, tags, { playing (a, 60), ZTTagSilencer::PlayerView {}, playing (b, 62) });
    // The starting zone takes the first of the two places and the player on 60 the second. The
    // empty view takes none, and the player on 62 is the third, so it is cut.
    EXPECT_TRUE (releases[0].empty());
    EXPECT_TRUE (releases[1].empty());
    EXPECT_TRUE (same (releases[2], { { false, 0.0f } }));

    // A limit of 1 with two zones of one note-on: the second zone's start releases the first's player.
    tagsTree.getChild (0).setProperty (ids::polyphony, 1, nullptr);
    // The new zone alone fills a limit of 1. Both are on note 60, but in different zones, so the
    // player is cut by the limit and does not get the repeated note's own release.
    releases = silence (silencer, b, 60, tags, { playing (a, 60) });
    EXPECT_TRUE (same (releases[0], { { false, 0.0f } }));

    // No limit.
    tagsTree.getChild (0).setProperty (ids::polyphony, -1, nullptr);
    releases = silence (silencer, b, 60, tags, { playing (a, 60), playing (a, 61), playing (b, 62) });
    for (auto& r : releases)
        EXPECT_TRUE (r.empty());
}

TEST_F (TagSilencing, TheSameZoneOnTheSameNoteReleasesWithItsOwnRelease)
{
    auto& z = addZone ({ { ids::tags, "pad" }, { ids::silencedByTags, "pad" } });
    // With a limit of 0 the starting zone is already over it, so any other player of the tag is
    // too.
    setTag ("pad", { { ids::polyphony, 0 } });

    ZTTagSilencer silencer;
    auto releases = silence (silencer, z, 60, tags, { playing (z, 60), playing (z, 61) });
    // The repeated note is decided first and ends the matter: one release, although the tag and
    // the limit would each have asked for another.
    EXPECT_TRUE (same (releases[0], { { true, 0.0f } }));
    // A different note of the zone is silenced by its own tag and over the tag's limit: once per reason.
    EXPECT_TRUE (same (releases[1], { { false, 0.0f }, { false, 0.0f } }));
}

TEST_F (TagSilencing, PlayersThatEndByThemselvesArePassedOver)
{
    auto& normal = addZone ({ { ids::tags, "pad" }, { ids::silencingMode, "normal" } });
    auto& fast = addZone ({ { ids::tags, "pad" } });
    setTag ("pad", { { ids::polyphony, 1 } });

    struct Case { const char* name; const ZTSamplerSound* zone; int note; bool finished, finishedOrReleasing; bool released; };
    // With a limit of 1 filled by the starting zone, each of these players would be cut if it
    // counted as sounding. Note 72 keeps the repeated-note rule out. A player already in its
    // release is left alone under normal silencing but is still cut under fast silencing.
    const Case cases[] = {
        { "sounding", &fast, 60, false, false, true },
        { "free", &fast, -1, false, false, false },
        { "idle envelope", &fast, 60, true, true, false },
        { "releasing, normal silencing", &normal, 60, false, true, false },
        { "releasing, fast silencing", &fast, 60, false, true, true },
    };

    ZTTagSilencer silencer;
    for (auto& c : cases)
    {
        ZTTagSilencer::PlayerView view { c.zone, c.note, c.finished, c.finishedOrReleasing };
        EXPECT_EQ (! silence (silencer, fast, 72, tags, { view })[0].empty(), c.released) << c.name;
    }
}

TEST (ZTPlayerPoolChoiceTest, FreePlayersFirstThenTheLeastRecentlyStarted)
{
    struct Case { std::vector<int> notes, counters; int expected; };
    // A note of -1 marks a free player, and the first one wins. With none free the lowest start
    // counter is taken: counters 7, 3, 9 give index 1. An empty pool gives -1.
    const Case cases[] = {
        { { 60, -1, -1 }, { 5, 0, 0 }, 1 },
        { { 60, 61, 62 }, { 7, 3, 9 }, 1 },
        { { 60, 61, 62 }, { 4, 2, 2 }, 1 }, // the first on a tie
        { { 60 }, { 12 }, 0 },              // a pool of one: every new zone takes the only player
        { {}, {}, -1 },
    };
    for (auto& c : cases)
        EXPECT_EQ (ZTPlayerPoolChoice::choose ((int) c.notes.size(), [&] (int i) { return c.notes[(size_t) i]; },
                                               [&] (int i) { return c.counters[(size_t) i]; }),
                   c.expected);
}
