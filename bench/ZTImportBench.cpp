// How long an SFZ instrument of 1,000 regions takes to convert: reading the file with its
// include and variables, building the intermediate tree, mapping it into a preset tree and
// writing that as the XML element the loader takes (everything the SFZ entry does before the
// preset load). An EXS instrument of 1,000 zones read from memory and converted is measured
// beside it. The goal is under 200 ms for the SFZ instrument.
#include "files/ZTExsData.h"
#include "files/ZTImportConverter.h"
#include "files/ZTSfzParser.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace
{
constexpr int numRegions = 1000;
constexpr int regionsPerGroup = 10;

const char* const noteNames[] = { "c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b" };

juce::String noteName (int midi) { return juce::String (noteNames[midi % 12]) + juce::String (midi / 12 - 1); }

/** A program in the style of a sampled piano: ten velocity layers per key, round robins,
    comments, CRLF line ends, a shared include and variables. */
juce::File writeInstrument (const juce::File& folder)
{
    folder.getChildFile ("common/envelope.sfz").create();
    folder.getChildFile ("common/envelope.sfz").replaceWithText ("ampeg_attack=0.001\r\nampeg_release=$RELEASE\r\n");

    juce::MemoryOutputStream text;
    text << "// Concert grand, " << numRegions << " regions\r\n#define $RELEASE 0.8\r\n"
         << "<control>\r\ndefault_path=..\\Samples\\\r\n<global>\r\n#include \"common/envelope.sfz\"\r\namp_veltrack=100\r\n";
    for (int r = 0; r < numRegions; ++r)
    {
        const auto key = 21 + r / regionsPerGroup;
        const auto layer = r % regionsPerGroup;
        if (layer == 0)
            text << "\r\n<group> group_label=Key " << noteName (key) << " seq_length=1 // layers of one key\r\n";
        text << "<region> sample=Grand " << noteName (key) << " layer " << layer + 1 << ".wav lokey=" << noteName (key)
             << " hikey=" << noteName (key) << " pitch_keycenter=" << noteName (key) << " lovel=" << layer * 12 + 1
             << " hivel=" << layer * 12 + 12 << " tune=-3 volume=-1.5 offset=120\r\n";
    }

    const auto file = folder.getChildFile ("Programs/Concert Grand.sfz");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (text.getData(), text.getDataSize());
    return file;
}

void convertSfzInstrumentOf1000Regions (benchmark::State& state)
{
    const auto folder = juce::File::createTempFile ("import-bench");
    folder.createDirectory();
    const auto file = writeInstrument (folder);
    std::ostringstream diagnostics;

    for (auto _ : state)
    {
        ZTSfzParser parser (diagnostics);
        parser.parseFile (file);
        ZTImportConverter converter (diagnostics, diagnostics);
        converter.convertSfz (parser.getRoot());
        auto xml = converter.getRoot().createXml();
        benchmark::DoNotOptimize (xml);
        if (xml->getChildByName ("groups")->getNumChildElements() != numRegions / regionsPerGroup)
            state.SkipWithError ("the instrument did not convert whole");
    }
    folder.deleteRecursively();
}

juce::MemoryBlock exsOf1000Zones()
{
    // The chunks written directly, little-endian: a header chunk, zones, groups and samples.
    juce::MemoryOutputStream out;
    auto chunk = [&out] (int type, int size, const juce::String& name) {
        const auto start = (size_t) out.getPosition();
        out.writeInt (type << 24);
        out.writeInt (size);
        out.writeInt (0);
        out.writeInt (0);
        out.write ("TBOS", 4);
        char field[64] = {};
        name.copyToUTF8 (field, sizeof (field));
        out.write (field, sizeof (field));
        std::vector<char> data ((size_t) size, 0);
        out.write (data.data(), data.size());
        return start;
    };
    chunk (0, 40, "instrument");
    std::vector<size_t> zoneStarts;
    for (int z = 0; z < numRegions; ++z)
        zoneStarts.push_back (chunk (1, 136, "zone " + juce::String (z)));
    for (int g = 0; g < 100; ++g)
        chunk (2, 172, "group " + juce::String (g));
    for (int s = 0; s < numRegions; ++s)
        chunk (3, 592, "sample " + juce::String (s) + ".wav");
    auto block = out.getMemoryBlock();

    auto* bytes = static_cast<juce::uint8*> (block.getData());
    for (int z = 0; z < numRegions; ++z)
    {
        const auto s = zoneStarts[(size_t) z];
        bytes[s + 85] = (juce::uint8) (21 + z / 10);
        bytes[s + 91] = 127;
        const juce::uint32 group = (juce::uint32) (z / 10), sample = (juce::uint32) z;
        std::memcpy (bytes + s + 172, &group, 4);
        std::memcpy (bytes + s + 176, &sample, 4);
    }
    return block;
}

void convertExsInstrumentOf1000Zones (benchmark::State& state)
{
    const auto file = exsOf1000Zones();
    std::ostringstream diagnostics;
    for (auto _ : state)
    {
        ZTExsData data;
        readExsData (data, file.getData(), file.getSize());
        ZTImportConverter converter (diagnostics, diagnostics);
        converter.convertExs (data);
        auto xml = converter.getRoot().createXml();
        benchmark::DoNotOptimize (xml);
        if (data.zones.size() != (size_t) numRegions)
            state.SkipWithError ("the instrument did not read whole");
    }
}
} // namespace

BENCHMARK (convertSfzInstrumentOf1000Regions)->Unit (benchmark::kMillisecond);
BENCHMARK (convertExsInstrumentOf1000Zones)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
