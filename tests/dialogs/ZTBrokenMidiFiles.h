/*
 * Builds a table of MIDI files that an import must turn down, all in memory, so a test can loop
 * over the rows without files on disk. Many rows take a small well-formed file or track and spoil
 * one thing, such as a length or a count.
 */
#pragma once

// Standard MIDI files broken in the ways files from anywhere are, each with the message its
// import must give.

#include "dialogs/ZTMidiFileImport.h"
#include "dialogs/ZTTestMidiFiles.h"

namespace ZTTestMidi
{
struct BrokenFile
{
    const char* name;
    Bytes file;
    int quantize;
    const char* message;
};

inline std::vector<BrokenFile> brokenFiles()
{
    const auto good = ZTTestMidi::file (0, 480, { Track().on (0, 60).off (480, 60).end() });
    auto truncated = good;
    truncated.resize (good.size() - 5);
    auto headerOnly = good;
    // A standard header chunk is 14 bytes: a 4-byte tag, a 4-byte length and 6 bytes of data. The
    // track it declares is gone.
    headerOnly.resize (14);

    auto manyTracks = ZTTestMidi::header (1, 65535, 480);
    const auto oneTrack = Track().on (0, 60).off (480, 60).end().chunk();
    manyTracks.insert (manyTracks.end(), oneTrack.begin(), oneTrack.end());

    auto longerThanTheFile = ZTTestMidi::header (0, 1, 480);
    const auto lying = Track().on (0, 60).off (480, 60).end().chunk (1000);
    longerThanTheFile.insert (longerThanTheFile.end(), lying.begin(), lying.end());

    auto shorterThanItsTrack = ZTTestMidi::header (0, 1, 480);
    // A note-on with its delta needs at least 4 bytes, so the note-off and the track end lie
    // outside the declared length.
    const auto shortChunk = Track().on (0, 60).off (480, 60).end().chunk (4);
    shorterThanItsTrack.insert (shorterThanItsTrack.end(), shortChunk.begin(), shortChunk.end());

    auto hugeHeaderLength = good;
    // Top byte of the big-endian header length: 6 becomes 0x7f000006.
    hugeHeaderLength[4] = 0x7f;

    ZTTestMidi::Bytes randomBytes (4096);
    juce::Random random (11);
    for (auto& b : randomBytes)
        b = (uint8_t) random.nextInt (256);

    // Deltas of 2^28 - 1 ticks, the largest one event may carry, walk a note past 2^31 ticks.
    Track farAway;
    for (int i = 0; i < 8; ++i)
        farAway.event (0x0fffffff, { 0xb0, 1, 0 });
    // The eight events above reach 2,147,483,640 ticks, 8 short of 2^31; the note's own delta
    // crosses it.
    farAway.on (0x0fffffff, 60).off (480, 60).end();

    // At 1/128, even a file within 2^31 ticks can hold more steps than a sequence counts.
    Track manySteps;
    for (int i = 0; i < 7; ++i)
        manySteps.event (0x0fffffff, { 0xb0, 1, 0 });
    // The note starts at tick 1,879,048,185. With 1 tick per quarter note and 32 steps in each,
    // that is step 60,129,541,920.
    manySteps.on (0, 60).off (1, 60).end();

    using namespace ZTMidiFileImport;
    // In the SMPTE row, -(25 << 8) | 40 is 0xe728 as 16 bits: the high byte is -25, for 25 frames
    // a second, and the low byte 40 ticks per frame.
    return {
        { "0-byte file", {}, 4, unreadableMessage },
        { "random bytes", randomBytes, 4, unreadableMessage },
        { "truncated in its track", truncated, 4, unreadableMessage },
        { "only a header", headerOnly, 4, unreadableMessage },
        { "a header declaring 65,535 tracks", manyTracks, 4, unreadableMessage },
        { "a chunk longer than the file", longerThanTheFile, 4, unreadableMessage },
        { "a chunk shorter than its track", shorterThanItsTrack, 4, unreadableMessage },
        { "a header length past the end", hugeHeaderLength, 4, unreadableMessage },
        { "SMPTE time", ZTTestMidi::file (0, -(25 << 8) | 40, { Track().on (0, 60).off (480, 60).end() }), 4,
          timeFormatMessage },
        { "0 ticks per quarter note", ZTTestMidi::file (0, 0, { Track().on (0, 60).off (480, 60).end() }), 4,
          timeFormatMessage },
        { "no tracks", ZTTestMidi::header (1, 0, 480), 4, noTracksMessage },
        { "tracks without notes", ZTTestMidi::file (1, 480, { Track().tempo (0, 500000).end(), Track().on (0, 60, 0).end() }),
          4, noNotesMessage },
        { "a note past 2^31 ticks", ZTTestMidi::file (0, 480, { farAway }), ZTMidiFileImport::noQuantize, tooLongMessage },
        { "more steps than a sequence counts", ZTTestMidi::file (0, 1, { manySteps }), 32, tooLongMessage },
    };
}
} // namespace ZTTestMidi
