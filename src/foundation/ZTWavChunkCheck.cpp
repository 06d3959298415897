#include "foundation/ZTWavChunkCheck.h"

namespace
{
constexpr juce::uint32 fourCC (const char (&name)[5])
{
    return (juce::uint32) (juce::uint8) name[0] | ((juce::uint32) (juce::uint8) name[1] << 8)
           | ((juce::uint32) (juce::uint8) name[2] << 16) | ((juce::uint32) (juce::uint8) name[3] << 24);
}
} // namespace

bool wavChunksFitTheStream (juce::InputStream& stream)
{
    const auto start = stream.getPosition();
    const auto fileEnd = stream.getTotalLength();
    if (fileEnd < 0 || fileEnd - start < 12)
        return true;

    const auto riff = (juce::uint32) stream.readInt();
    if (riff != fourCC ("RIFF") && riff != fourCC ("RF64"))
        return true;
    const auto declaredEnd = (juce::int64) (juce::uint32) stream.readInt() + start + 8;
    if ((juce::uint32) stream.readInt() != fourCC ("WAVE"))
        return true;

    // The reader stops at the end the RIFF header declares, or at the end of the file.
    const auto end = riff == fourCC ("RF64") ? fileEnd : juce::jmin (fileEnd, declaredEnd);
    for (auto position = start + 12; position + 8 <= end;)
    {
        stream.setPosition (position);
        const auto type = (juce::uint32) stream.readInt();
        const auto length = (juce::int64) (juce::uint32) stream.readInt();
        const auto chunkEnd = position + 8 + length;
        if (type != fourCC ("data") && chunkEnd > fileEnd)
        {
            stream.setPosition (start);
            return false;
        }
        position = chunkEnd + (length & 1);
    }
    stream.setPosition (start);
    return true;
}

bool wavChunksFitTheFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return true;
    return wavChunksFitTheStream (stream);
}

std::unique_ptr<juce::AudioFormatReader> createCheckedReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! wavChunksFitTheFile (file))
        return {};
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
