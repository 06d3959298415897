/*
 * Turns the bytes of an EXS instrument into zones, groups, sample references and round-robin
 * chains. readExsFile checks and loads a file, then hands its bytes to readExsData, which settles
 * the byte order from the signature and walks the chunks from offset 0, reading each known kind at
 * fixed offsets. When the walk has finished, buildSequenceChains links the groups and
 * assignSequencePositions numbers them from those chains, so the two must run in that order.
 * ExsBytes answers reads past the end with 0, which lets a truncated last chunk go through the
 * same field readers.
 */
#include "files/ZTExsData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
// A chunk's declared size leaves this header out: a size of 104 takes up 188 bytes of the file.
constexpr size_t chunkHeaderSize = 84;
constexpr juce::int64 sizeFlag = 0x8000;
constexpr int headerType = 0, zoneType = 1, groupType = 2, sampleType = 3;

// Real instruments stay far below both; they keep a hostile file from costing unbounded
// memory or time.
constexpr juce::int64 maxFileSize = 32 * 1024 * 1024;
constexpr size_t maxGroups = 10000;

/** Reads numbers and texts of the file's byte order; whatever lies beyond the end reads as 0. */
class ExsBytes
{
public:
    // Holds only a pointer, so the caller's buffer must outlive this object.
    ExsBytes (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), length (size) {}

    size_t size() const noexcept { return length; }

    juce::uint8 byteAt (size_t offset) const noexcept { return offset < length ? bytes[offset] : 0; }
    // The byte is taken as two's complement: 0xF6 reads as -10.
    int signedByteAt (size_t offset) const noexcept { return (int) (juce::int8) byteAt (offset); }

    // Built byte by byte, so the offset needs no alignment and a number that straddles the end
    // gets zeros for its missing bytes. The bytes 00 00 01 02 give 258 in big-endian order and
    // 33619968 in little-endian order.
    juce::uint32 uint32At (size_t offset) const noexcept
    {
        juce::uint8 b[4];
        for (size_t i = 0; i < 4; ++i)
            b[i] = byteAt (offset + i);
        return bigEndian ? juce::ByteOrder::bigEndianInt (b) : juce::ByteOrder::littleEndianInt (b);
    }

    juce::int32 int32At (size_t offset) const noexcept { return (juce::int32) uint32At (offset); }

    float floatAt (size_t offset) const noexcept
    {
        const auto bits = uint32At (offset);
        float value;
        // Copies the bit pattern; reading the integer through a float pointer would be undefined
        // behaviour.
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** A text field: its bytes up to the first zero, each one ISO 8859-1 character. */
    juce::String textAt (size_t offset, size_t fieldSize) const
    {
        juce::String text;
        if (offset >= length)
            return text;

        // The field is clipped to the file, so a text without a closing zero stops at the field's
        // end or the file's, whichever comes first.
        const auto end = std::min (length, offset + fieldSize);
        std::u32string characters;
        for (auto i = offset; i < end && bytes[i] != 0; ++i)
            characters.push_back ((char32_t) bytes[i]);
        // ISO 8859-1 codes equal the first 256 Unicode code points, so widening each byte is the
        // whole conversion: 0xE9 becomes é. The u32string supplies the closing zero the pointer
        // relies on.
        text = juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())));
        return text.trimEnd();
    }

    // Must succeed before any number is read, since the order is little-endian until then. The
    // signature sits at offset 16, and the same four letters reversed mean the other byte order.
    // Fewer than 20 bytes give an empty text, which matches none.
    bool chooseByteOrder()
    {
        const auto magic = juce::String::createStringFromData (bytes + std::min (length, (size_t) 16),
                                                               length >= 20 ? 4 : 0);
        if (magic == "SOBT" || magic == "SOBJ")
            bigEndian = true;
        else if (magic == "TBOS" || magic == "JBOS")
            bigEndian = false;
        else
            return false;
        return true;
    }

private:
    const juce::uint8* bytes;
    size_t length;
    bool bigEndian = false;
};

// Offsets count from the start of the chunk, header included; the name lies inside the header, at
// bytes 20 to 83. The caller has already refused declared sizes under 104, so the chunk spans at
// least 188 bytes and the last fixed field, ending at byte 180, belongs to it.
ZTExsData::Zone readZone (const ExsBytes& file, size_t start, juce::int64 chunkLength)
{
    ZTExsData::Zone zone;
    zone.name = file.textAt (start + 20, 64);
    const auto options = file.byteAt (start + 84);
    // This bit has the opposite sense to the next: set, it turns pitch tracking off. Options of
    // 0x0A therefore mean no tracking and an active velocity range.
    zone.pitchTracking = (options & 0x02) == 0;
    zone.velocityRangeOn = (options & 0x08) != 0;
    zone.rootKey = file.signedByteAt (start + 85);
    zone.fineTune = file.signedByteAt (start + 86);
    zone.pan = file.signedByteAt (start + 87);
    zone.volume = (float) file.signedByteAt (start + 88);
    zone.keyLow = file.signedByteAt (start + 90);
    zone.keyHigh = file.signedByteAt (start + 91);
    zone.velocityLow = file.signedByteAt (start + 93);
    zone.velocityHigh = file.signedByteAt (start + 94);
    zone.sampleStart = file.int32At (start + 96);
    zone.sampleEnd = file.int32At (start + 100);
    zone.loopStart = file.int32At (start + 104);
    zone.loopEnd = file.int32At (start + 108);
    zone.loopCrossfade = file.int32At (start + 112);
    const auto loopOptions = file.byteAt (start + 117);
    zone.loopOn = (loopOptions & 0x01) != 0;
    zone.loopEqualPower = (loopOptions & 0x02) != 0;
    zone.coarseTune = file.signedByteAt (start + 164);
    zone.groupIndex = file.int32At (start + 172);
    zone.sampleIndex = file.int32At (start + 176);
    // Later files carry the volume as a float beyond the older fields.
    if (chunkLength > 208)
        zone.volume = file.floatAt (start + 208);
    return zone;
}

ZTExsData::Group readGroup (const ExsBytes& file, size_t start)
{
    ZTExsData::Group group;
    group.name = file.textAt (start + 20, 64);
    group.volume = file.signedByteAt (start + 84);
    group.pan = file.signedByteAt (start + 85);
    // An index into the groups in file order; the group's sequence position stays 0 until the
    // chains are known.
    group.predecessor = file.int32At (start + 164);
    return group;
}

ZTExsData::Sample readSample (const ExsBytes& file, size_t start, juce::int64 chunkLength)
{
    ZTExsData::Sample sample;
    // A declared size of 336 makes a chunk of 420 bytes, which ends just before the long name
    // field, so the header's 64-byte name is used. The larger sizes, from 592 (676 bytes in all),
    // hold the full 256-byte field.
    sample.fileName = chunkLength >= 421 ? file.textAt (start + 420, 256) : file.textAt (start + 20, 64);
    return sample;
}

bool isSampleChunkSize (juce::int64 size) { return size == 336 || size == 592 || size == 600 || size == 1624; }

// Returns false in every case so that callers can report and leave in one statement; a null error
// pointer just drops the reason.
bool fail (juce::String* error, const juce::String& reason)
{
    if (error != nullptr)
        *error = reason;
    return false;
}

juce::String atOffset (size_t start) { return " at offset " + juce::String ((juce::int64) start); }
} // namespace

//==============================================================================
bool readExsFile (ZTExsData& data, const juce::File& exsFile, juce::String* error)
{
    if (exsFile.getFullPathName().isEmpty() || ! exsFile.existsAsFile())
        return fail (error, "The EXS file \"" + exsFile.getFullPathName() + "\" does not exist.");
    // Checked before loading, so an oversized file is never taken into memory.
    if (exsFile.getSize() > maxFileSize)
        return fail (error, "The EXS file \"" + exsFile.getFullPathName() + "\" is larger than "
                                + juce::String (maxFileSize / (1024 * 1024)) + " MB.");

    juce::MemoryBlock contents;
    if (! exsFile.loadFileAsData (contents))
        return fail (error, "The EXS file \"" + exsFile.getFullPathName() + "\" could not be read.");

    return readExsData (data, contents.getData(), contents.getSize(), error);
}

bool readExsData (ZTExsData& data, const void* bytes, size_t numBytes, juce::String* error)
{
    data.zones.clear();
    data.samples.clear();
    data.notes.clear();
    data.leftOut = {};

    ExsBytes file (bytes, numBytes);
    if (! file.chooseByteOrder())
        return fail (error, "The file is not an EXS instrument: its signature is not recognised.");

    // The first chunk decides for the whole file whether sizes carry the extra 0x8000. If it does,
    // a later 0x8068 means 104; if not, a size of 40000 is taken as it stands.
    const auto sizeIsFlagged = (juce::int64) file.int32At (4) > sizeFlag;
    const auto length = (juce::int64) file.size();

    // A file of 84 bytes or fewer has no chunk to walk, yet still returns true once its signature
    // matched.
    if (length > (juce::int64) chunkHeaderSize)
    {
        for (size_t start = 0;;)
        {
            // Only the low four bits of the word's top byte name the type, so top bytes 0x01 and
            // 0x81 both mean a zone.
            const auto type = (int) ((file.uint32At (start) >> 24) & 0x0F);
            // Kept in 64 bits so that adding the offset and header cannot overflow, and read as
            // signed so that a negative size shows up below.
            juce::int64 size = file.int32At (start + 4);
            if (sizeIsFlagged && size > sizeFlag)
                size -= sizeFlag;

            // A size of -84 would make the chunk length 0 and the walk would never move on. Past
            // this check each step advances by at least 84 bytes.
            if (size < 0)
                return fail (error, "The chunk" + atOffset (start) + " declares a negative size.");
            const auto chunkLength = (juce::int64) chunkHeaderSize + size;
            // A chunk cut short by the end of the file is the last one: what it lacks reads as
            // empty, so its zone or sample is kept and the round robins are still worked out.
            const auto cutShort = (juce::int64) start + chunkLength > length;
            if (cutShort)
                data.notes.add ("The chunk" + atOffset (start) + " declares " + juce::String (size)
                                + " bytes, beyond the end of the file (" + juce::String (length)
                                + " bytes): the file is truncated or damaged, and the fields it lacks read as empty.");

            if (type == zoneType)
            {
                if (size < 104)
                    return fail (error, "The zone chunk" + atOffset (start) + " holds " + juce::String (size)
                                            + " bytes, fewer than a zone needs (104).");
                data.zones.push_back (readZone (file, start, chunkLength));
            }
            else if (type == groupType)
            {
                if (data.groups.size() >= maxGroups)
                    return fail (error, "The file holds more than " + juce::String ((int) maxGroups) + " groups.");
                data.groups.push_back (readGroup (file, start));
            }
            else if (type == sampleType)
            {
                if (! isSampleChunkSize (size))
                    return fail (error, "The sample chunk" + atOffset (start) + " holds " + juce::String (size)
                                            + " bytes, not one of the sizes of a sample (336, 592, 600, 1624).");
                data.samples.push_back (readSample (file, start, chunkLength));
            }
            else if (type != headerType)
            {
                // Unknown kinds are counted and stepped over by their declared size; they do not
                // end the walk.
                data.leftOut.add ("chunk", "of type " + juce::String (type));
            }

            const auto next = (juce::int64) start + chunkLength;
            // Another chunk is read only if more than a header's worth of bytes remains: in a file
            // of 1000 bytes, one at 915 is read, while 916 ends the walk.
            if (cutShort || next + (juce::int64) chunkHeaderSize >= length)
                break;
            start = (size_t) next;
        }
    }

    buildSequenceChains (data);
    assignSequencePositions (data);
    return true;
}

//==============================================================================
void buildSequenceChains (ZTExsData& data)
{
    data.sequenceChains.clear();
    const auto count = (int) data.groups.size();
    auto predecessorOf = [&] (int index) { return index >= 0 && index < count ? (int) data.groups[(size_t) index].predecessor : 0; };

    // The group that plays after b: the first one, in file order, that names b as its predecessor.
    std::vector<int> successor ((size_t) count, -1);
    // Runs from the last group to the first so that the earliest one overwrites the others: if
    // groups 3 and 5 both name 2, the successor of 2 is 3. Links to itself or out of range are
    // left out.
    for (int j = count - 1; j >= 0; --j)
    {
        const auto b = (int) data.groups[(size_t) j].predecessor;
        if (b >= 0 && b < count && b != j)
            successor[(size_t) b] = j;
    }

    std::vector<bool> inChain ((size_t) count, false);
    std::vector<bool> visited ((size_t) count, false);
    for (int i = 0; i < count; ++i)
    {
        // Groups already placed are not started from again, but a branch can still share its
        // beginning. If 1 follows 0, and both 2 and 3 follow 1, the chains are 0, 1, 2 and 0, 1,
        // 3.
        if (inChain[(size_t) i])
            continue;

        // Forward to the chain's last group; a loop of links ends where it closes.
        std::vector<int> visitedNow;
        auto last = i;
        while (! visited[(size_t) last] && successor[(size_t) last] >= 0)
        {
            visited[(size_t) last] = true;
            visitedNow.push_back (last);
            last = successor[(size_t) last];
        }
        // Clears just the marks of this pass, so that they do not stop a later walk and the whole
        // vector need not be reset each time.
        for (auto v : visitedNow)
            visited[(size_t) v] = false;

        // Back along the predecessors to the chain's first group.
        std::vector<int> reversed;
        std::unordered_set<int> members;
        // The insert fails on a group already met, which ends a closed loop. Two groups 0 and 1
        // that name each other come out, after the reversal, as the chain 1, 0.
        for (auto b = last; b != -1 && members.insert (b).second; b = predecessorOf (b))
            reversed.push_back (b);

        // A group with no links is not a round robin and keeps position 0.
        if (reversed.size() < 2)
            continue;

        std::reverse (reversed.begin(), reversed.end());
        for (auto member : reversed)
            if (member >= 0 && member < count)
                inChain[(size_t) member] = true;
        data.sequenceChains.push_back (std::move (reversed));
    }
}

// Clears the old places first, so a group that no chain holds ends at 0. The chain 4, 1, 7 gives
// those groups places 1, 2 and 3; a group in several chains takes its place from the last of them.
void assignSequencePositions (ZTExsData& data)
{
    for (auto& group : data.groups)
        group.sequencePosition = 0;

    for (const auto& chain : data.sequenceChains)
        for (size_t place = 0; place < chain.size(); ++place)
            if (chain[place] >= 0 && chain[place] < (int) data.groups.size())
                data.groups[(size_t) chain[place]].sequencePosition = (int) place + 1;
}
