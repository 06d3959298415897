// The SFZ and EXS readers take files from anywhere: mutated inputs must never crash, hang, read
// past a buffer or allocate without bound. The run is bounded here; ZENTARO_FUZZ_RUNS raises it.
#include "files/ZTExsData.h"
#include "files/ZTImportConverter.h"
#include "files/ZTSfzParser.h"
#include "support/ZTMutationFuzzer.h"
#include "support/ZTTestExsFiles.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace zentaro::test;

namespace
{
FuzzBytes bytesOf (const juce::File& file)
{
    return bytesOfFile (file.getFullPathName().toStdString());
}

// Copies the bytes, so the block may be a temporary, as the result of build() is below.
FuzzBytes bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return FuzzBytes (data, data + block.getSize());
}

// Mutated bytes need not be valid text, so they go through the parser's own decoding before they
// are parsed.
juce::String textOf (const FuzzBytes& input)
{
    return ZTSfzParser::textFromBytes (input.data(), input.size());
}
} // namespace

// Runs each input through decoding, parsing and conversion. Mutation makes the content
// unpredictable, so the one thing asked of the result is a "groups" child in the converted tree.
TEST (ZTImportFuzz, MutatedSfzTextNeverCrashesTheParserOrTheConverter)
{
    // Declared before the fuzzer runs and alive until the test ends, because the inputs look for
    // their includes in this folder.
    ZTScopedTempFolder temp;
    // Includes the mutations can reach: one that includes itself, one that includes the other.
    (temp / "self.sfz").replaceWithText ("#include \"self.sfz\"\n<region> sample=s.wav\n");
    (temp / "a.sfz").replaceWithText ("#define $N 60\n<group> key=$N\n#include \"b.sfz\"\n");
    (temp / "b.sfz").replaceWithText ("<region> sample=b.wav\n#include \"a.sfz\"\n");

    const juce::File fixtures (ZENTARO_SFZ_FIXTURES);
    std::vector<FuzzBytes> corpus {
        bytesOf (fixtures.getChildFile ("Upright Keys/Programs/Upright Keys.sfz")),
        bytesOf (fixtures.getChildFile ("String Pad/String Pad.sfz")),
        bytesOfText ("#include \"a.sfz\"\n#include \"self.sfz\"\n#include \"missing.sfz\"\n<control> default_path=x\\\n"
                     "<global> volume=-6 <master> ampeg_release=1 <group> lokey=c#4 hikey=62 <region> sample=My Piano.wav "
                     "tune=-50 seq_position=1 /* block */ // line\n<Region> <curve> v=1 lokey = 60 hikey=62 <region"),
    };

    std::ostringstream sink;
    ZTMutationFuzzer fuzzer (corpus);
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        // Parser and converter write their messages here; emptying it for each input keeps a long
        // run from piling them up.
        sink.str ({});
        ZTSfzParser parser (sink);
        // The test does not create "instrument.sfz"; the name gives the parser a folder in which
        // to look for includes.
        parser.parseText (textOf (input), temp / "instrument.sfz");
        ZTImportConverter converter (sink, sink);
        converter.convertSfz (parser.getRoot());
        ASSERT_TRUE (converter.getRoot().getChildWithName ("groups").isValid());
    });
    // Guards against a run that passes because it tried too few inputs.
    EXPECT_GE (result.inputsTried, fuzzRunCount (2000));
    std::cout << "SFZ inputs tried: " << result.inputsTried << "\n";
}

// Takes the same approach as the SFZ test, with the passes over sample locations, loop crossfades
// and relative paths added after the conversion.
TEST (ZTImportFuzz, MutatedExsFilesNeverCrashTheReaderTheConverterOrThePasses)
{
    ZTScopedTempFolder temp;
    // The test puts no samples in this folder, so "one.wav" and "two.wav" are names without files.
    const auto folder = temp / "Instrument";
    folder.createDirectory();

    ZTTestExsInstrument exs;
    ZTTestExsInstrument::Zone zone;
    // Turns on optional parts of a zone, so that the seeds hold these fields for the mutations to
    // damage.
    zone.loopOn = true, zone.loopCrossfade = 10, zone.velocityRangeOn = true, zone.groupIndex = 0;
    exs.zones = { zone, zone };
    exs.zones[1].writeVolumeFloat = true, exs.zones[1].groupIndex = 1, exs.zones[1].sampleIndex = 1;
    exs.groups = { { "a", -6, 0, -1 }, { "b", 0, 0, 0 } };
    exs.samples = { { "one.wav", 592 }, { "two.wav", 336 } };
    // Copied once the instrument is complete, so both seeds describe the same content and differ
    // in byte order and in how sizes are flagged.
    auto bigEndian = exs;
    bigEndian.bigEndian = true, bigEndian.flaggedSizes = true;

    std::vector<FuzzBytes> corpus { bytesOf (exs.build()), bytesOf (bigEndian.build()) };

    std::ostringstream sink;
    ZTMutationFuzzer fuzzer (corpus);
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        sink.str ({});
        ZTExsData data;
        // The outcome of the read is not examined: whatever it left in data goes on to the
        // converter.
        readExsData (data, input.data(), input.size());
        ZTImportConverter converter (sink, sink);
        converter.convertExs (data);
        // The crossfades are finished only when locateSamples reports success, whereas the paths
        // are made relative either way.
        if (converter.locateSamples (folder, "Instrument"))
            converter.finishLoopCrossfades();
        converter.makeSamplePathsRelative (folder);
        ASSERT_TRUE (converter.getRoot().getChildWithName ("groups").isValid());
    });
    EXPECT_GE (result.inputsTried, fuzzRunCount (2000));
    std::cout << "EXS inputs tried: " << result.inputsTried << "\n";
}
