// Presets and host states come from anywhere: mutated ones must load or be refused, never
// crash, hang or read outside what they were given. The seeds are small valid documents and the
// inputs once found to break a load; ZENTARO_FUZZ_RUNS raises the count for a long run.
#include "support/ZTMessageLoop.h"
#include "ZTFileManagerTestSupport.h"

#include "files/ZTHostStateDocument.h"
#include "foundation/ZTTextParsing.h"
#include "support/ZTMutationFuzzer.h"

using namespace zentaro::test;

namespace
{
constexpr int loadTimeoutMs = ZTHungAfterMs;

/** Documents that reach the parts of a load: zones over real files, a user interface with
    bound controls, tuning and performance attributes, MIDI bindings. */
std::vector<juce::String> seedDocuments (const juce::File& folder)
{
    auto zones = ZTTestPresetWriter::makePreset (folder, 2);
    zones->setAttribute ("_tuningA69Frequency", "432");
    zones->setAttribute ("_velocityPreprocessorOutHigh", "100");
    auto* sample = zones->getChildByName ("groups")->getChildByName ("group")->getChildByName ("sample");
    sample->setAttribute ("start", "100");
    sample->setAttribute ("end", "1500");
    sample->setAttribute ("loopStart", "200");
    sample->setAttribute ("loopEnd", "1200");
    sample->setAttribute ("loopEnabled", "true");
    sample->setAttribute ("playbackMode", "memory");

    const juce::String withInterface =
        "<Zentaro globalTuning=\"0.5\"><groups volume=\"-6dB\"><group><sample path=\"s1.wav\" loNote=\"40\" hiNote=\"80\""
        " loVel=\"1\" hiVel=\"127\" rootNote=\"60\" tuning=\"-3\" pan=\"0.2\"/></group></groups>"
        "<ui><tab><labeled-knob label=\"Cutoff\" valueType=\"integer\" minValue=\"1\" maxValue=\"8\" value=\"3\"/>"
        "<xyPad label=\"Pad\" xValue=\"0.2\" yValue=\"0.7\"/><control parameterName=\"Res\" valueType=\"multi_state\"/>"
        "</tab></ui><midi><note number=\"60\" eventType=\"noteOn\"/><cc number=\"1\"/></midi></Zentaro>";

    juce::StringArray texts { zones->toString(), withInterface, "<Zentaro><groups/></Zentaro>" };
    for (const auto& fixture : juce::File (ZT_FILES_FIXTURES).findChildFiles (juce::File::findFiles, false, "preset-*.xml"))
        texts.add (fixture.loadFileAsString());

    return { texts.begin(), texts.end() };
}

/** A host's block holding the document, as a host gives it back. */
FuzzBytes blockOf (const juce::String& text)
{
    juce::MemoryBlock block;
    if (auto document = parseOutsideXml (text))
        ZTHostStateDocument::writeBlock (*document, block);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

bool startsWithBlockMagic (const FuzzBytes& input)
{
    // The framework's binary state starts with this little-endian number.
    return input.size() >= 4 && input[0] == 0x56 && input[1] == 0x43 && input[2] == 0x32 && input[3] == 0x21;
}
} // namespace

TEST (ZTPresetFuzz, MutatedPresetsAndHostStatesLoadOrAreRefused)
{
    const ZTScopedTemporaryHome home;
    const ZTScopedTempFolder temp;
    ZTTestFileManagerHost host;
    auto& files = host.fileManager;
    files.setSampleLibraryFolder ((temp / "Library").getFullPathName());

    std::vector<FuzzBytes> corpus;
    for (const auto& text : seedDocuments (temp.get()))
    {
        corpus.push_back (bytesOfText (text.toStdString()));
        corpus.push_back (blockOf (text));
    }
    ASSERT_TRUE (startsWithBlockMagic (corpus[1]));

    const auto waitForLoad = [&] {
        return ZTTestFileManagerHost::runUntil ([&] { return ! files.isLoadInProgress(); }, loadTimeoutMs);
    };

    const ZTLogCapture quiet (ZTLog::levelAlwaysWritten); // a long run's refusals would fill the log
    ZTMutationFuzzer fuzzer (std::move (corpus), { 0x70726573657431ULL, 2000 });
    int index = 0;
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        SCOPED_TRACE ("input " + std::to_string (index++));
        if (startsWithBlockMagic (input))
        {
            // As a host gives a state: a block of any size.
            files.setStateInformation (input.data(), (int) input.size());
        }
        else
        {
            // As a preset file's text is read, whatever its bytes.
            auto document = parseOutsideXml (textFromOutsideBytes (input.data(), input.size()));
            files.loadStateFromXML (document, {}, {}, {}, "Fuzzed", temp.get().getFullPathName(),
                                    ZTSampleLoadingStatus::contextUserAction);
        }
        ASSERT_TRUE (waitForLoad()) << "a load never ended";
    });

    EXPECT_GE (result.inputsTried, 2000);
    files.unloadPreset (true, true);
}
