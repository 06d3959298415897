/*
 * Builds EXS files in memory as a row of chunks, each an 84-byte header followed by its data.
 * build() writes an instrument chunk, then zones, groups and samples, each through
 * ChunkWriter::begin(), which reserves the zeroed chunk and returns the start offset that its
 * fields are placed from. For damaging a built file, chunkOffset() walks the stored sizes to a
 * chunk and writeInt32() overwrites bytes there; both need the byte order the file was built with.
 */
#include "support/ZTTestExsFiles.h"

namespace
{
constexpr size_t headerSize = 84;
constexpr juce::int32 sizeFlag = 0x8000;

// Offsets passed to the put methods count from the start of the whole file, and must lie in space
// that begin() has already reserved.
class ChunkWriter
{
public:
    ChunkWriter (bool big, bool flagged) : bigEndian (big), flaggedSizes (flagged) {}

    /** Starts a chunk: its 84-byte header with the type, size, magic and name. */
    size_t begin (int type, juce::int32 dataSize, const juce::String& name)
    {
        const auto start = bytes.size();
        bytes.resize (start + headerSize + (size_t) dataSize, 0);
        // The type sits in the top byte: type 1 gives 0x01000101, stored as 01 00 01 01 in
        // big-endian order and 01 01 00 01 in little-endian.
        put32 (start, (juce::uint32) (type << 24) | 0x0101u);
        // With the flag, a size of 104 is stored as 0x8068; chunkOffset() takes the flag off
        // again.
        put32 (start + 4, (juce::uint32) (flaggedSizes ? dataSize + sizeFlag : dataSize));
        put32 (start + 8, (juce::uint32) chunkCount++);
        std::memcpy (bytes.data() + start + 16, bigEndian ? "SOBT" : "TBOS", 4);
        putText (start + 20, name, 64);
        return start;
    }

    void put8 (size_t at, int value) { bytes[at] = (juce::uint8) value; }
    void put32 (size_t at, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (juce::uint8) (value >> (bigEndian ? 24 - 8 * i : 8 * i));
    }
    void putFloat (size_t at, float value)
    {
        // Copying the bit pattern into an integer lets put32 apply the byte order to a float as
        // well.
        juce::uint32 bits;
        std::memcpy (&bits, &value, 4);
        put32 (at, bits);
    }
    void putText (size_t at, const juce::String& text, size_t fieldSize)
    {
        const auto latin1 = text.toStdString();
        std::memcpy (bytes.data() + at, latin1.data(), std::min (latin1.size(), fieldSize));
    }

    std::vector<juce::uint8> bytes;

private:
    bool bigEndian, flaggedSizes;
    int chunkCount = 0;
};
} // namespace

juce::MemoryBlock ZTTestExsInstrument::build() const
{
    ChunkWriter w (bigEndian, flaggedSizes);
    w.begin (0, 40, "instrument");

    for (const auto& zone : zones)
    {
        // The float ends at byte 212 of the chunk, but 84 + 104 is only 188; 136 data bytes make
        // it 220. Without the float, dataSize must be at least 96 to hold the sample index.
        const auto size = zone.writeVolumeFloat ? std::max (zone.dataSize, (juce::int32) 136) : zone.dataSize;
        const auto s = w.begin (1, size, zone.name);
        // Pitch tracking is stored inverted: its bit is set when tracking is off.
        w.put8 (s + 84, (zone.pitchTracking ? 0 : 0x02) | (zone.velocityRangeOn ? 0x08 : 0));
        w.put8 (s + 85, zone.rootKey);
        w.put8 (s + 86, zone.fineTune);
        w.put8 (s + 87, zone.pan);
        w.put8 (s + 88, zone.volumeByte);
        w.put8 (s + 90, zone.keyLow);
        w.put8 (s + 91, zone.keyHigh);
        w.put8 (s + 93, zone.velocityLow);
        w.put8 (s + 94, zone.velocityHigh);
        w.put32 (s + 96, (juce::uint32) zone.sampleStart);
        w.put32 (s + 100, (juce::uint32) zone.sampleEnd);
        w.put32 (s + 104, (juce::uint32) zone.loopStart);
        w.put32 (s + 108, (juce::uint32) zone.loopEnd);
        w.put32 (s + 112, (juce::uint32) zone.loopCrossfade);
        w.put8 (s + 117, (zone.loopOn ? 0x01 : 0) | (zone.loopEqualPower ? 0x02 : 0));
        w.put8 (s + 164, zone.coarseTune);
        w.put32 (s + 172, (juce::uint32) zone.groupIndex);
        w.put32 (s + 176, (juce::uint32) zone.sampleIndex);
        if (zone.writeVolumeFloat)
            w.putFloat (s + 208, zone.volumeFloat);
    }

    for (const auto& group : groups)
    {
        const auto s = w.begin (2, group.dataSize, group.name);
        w.put8 (s + 84, group.volume);
        w.put8 (s + 85, group.pan);
        // The predecessor takes bytes 164 to 167, so it needs 84 data bytes after the header.
        if (group.dataSize >= 84)
            w.put32 (s + 164, (juce::uint32) group.predecessor);
    }

    for (const auto& sample : samples)
    {
        const auto s = w.begin (3, sample.dataSize, sample.fileName.substring (0, 63));
        // The default 592 data bytes make a chunk of 676, exactly enough for 256 bytes at 420.
        // With 336 the chunk ends at 420 and has no such field.
        if (headerSize + (size_t) sample.dataSize >= 421)
            w.putText (s + 420, sample.fileName, 256);
        // The other text field is never read for finding the file; fill it with a decoy.
        w.putText (s + 164, "/nowhere/decoy.wav", 256);
    }

    return juce::MemoryBlock (w.bytes.data(), w.bytes.size());
}

juce::File ZTTestExsInstrument::write (const juce::File& file) const
{
    file.getParentDirectory().createDirectory();
    const auto data = build();
    file.replaceWithData (data.getData(), data.getSize());
    return file;
}

namespace ZTTestExsBytes
{
void writeInt32 (juce::MemoryBlock& file, size_t offset, juce::uint32 value, bool bigEndian)
{
    for (int i = 0; i < 4; ++i)
        file[offset + (size_t) i] = (char) (juce::uint8) (value >> (bigEndian ? 24 - 8 * i : 8 * i));
}

size_t chunkOffset (const juce::MemoryBlock& file, int index, bool bigEndian)
{
    // With a 40-byte instrument chunk and one default zone, index 1 gives 124 and index 2 gives
    // 312. The index must not exceed the number of chunks.
    size_t offset = 0;
    for (int i = 0; i < index; ++i)
    {
        const auto* b = static_cast<const juce::uint8*> (file.getData()) + offset + 4;
        auto size = bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
        if (size > (juce::uint32) sizeFlag)
            size -= (juce::uint32) sizeFlag;
        offset += headerSize + size;
    }
    return offset;
}
} // namespace ZTTestExsBytes
