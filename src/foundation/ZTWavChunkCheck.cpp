#include "foundation/ZTWavChunkCheck.h"

namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5])
{
    return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
           | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
}

/** How one container lays out its chunks. */
struct Container
{
    bool bigEndian;
    juce::uint32 dataType; // the one chunk that may run past the end
    bool alignsPosition;   // AIFF pads to an even position, WAV pads odd lengths
};

juce::int64 readLength (juce::InputStream& stream, const Container& container)
{
    return (juce::int64) (juce::uint32) (container.bigEndian ? stream.readIntBigEndian() : stream.readInt());
}

/** An AIFF marker or comment list: the framework reads as many entries as the count says, from
    wherever the chunk ends, so a count of 65535 in a short chunk costs 65535 reads of nothing. */
bool entriesFitTheChunk (juce::uint32 type, juce::InputStream& stream, juce::int64 length)
{
    if (type != fourCC ("MARK") && type != fourCC ("COMT"))
        return true;
    constexpr juce::int64 smallestEntry = 8;
    const auto entries = (juce::int64) (juce::uint16) stream.readShortBigEndian();
    return length >= 2 && entries * smallestEntry <= length - 2;
}

bool chunksFit (juce::InputStream& stream, juce::int64 first, juce::int64 end, juce::int64 fileEnd,
                const Container& container)
{
    // The readers read a chunk's header wherever one starts before the end, even when the
    // chunk itself runs past it.
    for (auto position = first; position < end && position + 8 <= fileEnd;)
    {
        stream.setPosition (position);
        const auto type = (juce::uint32) stream.readInt();
        const auto length = readLength (stream, container);
        const auto chunkEnd = position + 8 + length;
        if (type != container.dataType && chunkEnd > fileEnd)
            return false;
        if (container.bigEndian && ! entriesFitTheChunk (type, stream, length))
            return false;
        position = chunkEnd + ((container.alignsPosition ? chunkEnd : length) & 1);
    }
    return true;
}
} // namespace

bool chunksFitTheStream (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto fileEnd = stream.getTotalLength();
    if (fileEnd < 0 || fileEnd - start < 12)
        return true;

    const auto kind = (juce::uint32) stream.readInt();
    const bool wav = kind == fourCC ("RIFF") || kind == fourCC ("RF64");
    if (! wav && kind != fourCC ("FORM"))
    {
        stream.setPosition (start);
        return true;
    }
    const Container container = wav ? Container { false, fourCC ("data"), false }
                                    : Container { true, fourCC ("SSND"), true };
    const auto declaredEnd = readLength (stream, container) + start + 8;
    const auto form = (juce::uint32) stream.readInt();
    const bool known = wav ? form == fourCC ("WAVE") : (form == fourCC ("AIFF") || form == fourCC ("AIFC"));

    // The readers stop at the end the header declares, or at the end of the file.
    const auto end = kind == fourCC ("RF64") ? fileEnd : juce::jmin (fileEnd, declaredEnd);
    const bool fit = ! known || chunksFit (stream, start + 12, end, fileEnd, container);
    stream.setPosition (start);
    return fit;
}

bool chunksFitTheFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return true;
    return chunksFitTheStream (stream);
}

bool hasReadableSampleDepth (const juce::AudioFormatReader& reader)
{
    return reader.bitsPerSample >= 1 && reader.bitsPerSample <= 64;
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! chunksFitTheFile (file))
        return {};
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader != nullptr && ! hasReadableSampleDepth (*reader))
        return {};
    return reader;
}
