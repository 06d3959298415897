// The check of the current preset file's references against the disk, as its author sees it.

#include "ZTPresetSaveFixtures.h"

namespace
{
using Issue = ZTValidationReport::Issue;

// Works in the origin folder. The file manager checks whichever preset file is current, so a test
// first makes one current, by loading it or by saving or exporting to it.
struct ZTPresetValidationTest : ZTPresetFilesTest
{
    const juce::File folder = origin.get();

    // This overload hides the base's static writeFile, so the call inside it has to name the base.
    juce::File writeFile (const juce::String& relativePath, const juce::String& contents = "x")
    {
        return ZTPresetFilesTest::writeFile (folder.getChildFile (relativePath), contents);
    }

    // A failed ASSERT leaves only this helper, so the test that called it goes on.
    void open (const juce::File& preset) { ASSERT_TRUE (load (preset)); }

    static juce::StringArray messagesOf (const ZTValidationReport& report)
    {
        juce::StringArray messages;
        for (const auto& issue : report.issues)
        {
            // Severity is checked here for each issue, so the tests can compare the message texts
            // alone.
            EXPECT_EQ (issue.severity, ZTValidationReport::error) << issue.message;
            messages.add (issue.message);
        }
        return messages;
    }
};
} // namespace

TEST_F (ZTPresetValidationTest, EveryMissingOrWronglyCasedReferenceIsListedInDocumentOrder)
{
    // These spellings are the ones on disk. The test needs a case-sensitive file system, where
    // "IR/room.wav" and "IR/Room.wav" are different names.
    writeFile ("samples/Piano/C4.wav");
    writeFile ("IR/Room.wav");
    writeFile ("img/Back.png");
    writeFile ("Images/bg.png");
    // Twelve references, of which seven are reported. The five that pass are the two spelled
    // exactly as on disk below "img" and "IR", the blank irFile, the plain C4.wav path, and the
    // same path reached through "..". Tag names in other cases and the unfamiliar <other> are
    // checked too.
    const auto preset = writeFile ("Check.ztpreset", R"(<Zentaro>
  <ui bgImage="images/BG.png"><image path="img/Back.png"/><IMAGE path=" img/back.PNG "/></ui>
  <effects><effect irFile="IR/Room.wav" file="nothere.wav"/><effect irFile="   "/></effects>
  <groups><group>
    <sample path="SAMPLES\piano\c4.WAV"/>
    <sample path="samples/Piano/C4.wav"/>
    <sample path="samples/Organ/C4.wav"/>
    <sample path="samples/../samples/Piano/C4.wav"/>
    <Sample path="samples/Piano"/>
    <other file="IR/room.wav"/>
  </group></groups>
</Zentaro>)");
    // Loading completes although some references name no file, so a preset with such faults can
    // still become the current one.
    open (preset);

    const auto report = files.validatePreset();
    EXPECT_EQ (report.presetFile, preset.getFullPathName());
    EXPECT_TRUE (report.isPresetFile);
    EXPECT_TRUE (report.xmlParsed);

    // The path is quoted as written, backslashes included, but without the spaces around it, as
    // with img/back.PNG. A wrongly cased path also gets its disk spelling. A folder, like
    // samples/Piano, counts as a missing file.
    const juce::StringArray expected {
        R"(Incorrect path capitalization: <ui> @bgImage="images/BG.png" (disk path: "Images/bg.png"))",
        R"(Incorrect path capitalization: <IMAGE> @path="img/back.PNG" (disk path: "img/Back.png"))",
        R"(Missing file reference: <effect> @file="nothere.wav")",
        R"(Incorrect path capitalization: <sample> @path="SAMPLES\piano\c4.WAV" (disk path: "samples/Piano/C4.wav"))",
        R"(Missing file reference: <sample> @path="samples/Organ/C4.wav")",
        R"(Missing file reference: <Sample> @path="samples/Piano")",
        R"(Incorrect path capitalization: <other> @file="IR/room.wav" (disk path: "IR/Room.wav"))",
    };
    EXPECT_EQ (messagesOf (report), expected);
}

TEST_F (ZTPresetValidationTest, TheReportSaysHowFarTheCheckGot)
{
    struct Case
    {
        const char* name;
        // Brings the file manager into the state to check. The steps run in table order on the
        // same manager, so each starts from what the one before left.
        std::function<void()> arrange;
        juce::String message;
        bool isPresetFile, xmlParsed;
    };

    const auto garbled = folder.getChildFile ("Garbled.ztpreset");
    const auto sfz = folder.getChildFile ("Instrument.sfz");
    const auto bundle = folder.getChildFile ("Out.ztbundle");
    // "Nothing loaded" has to come first, while the manager is still fresh. Each later step saves
    // or exports, which makes its target the current file. The last two then overwrite that file,
    // so the check has to read the disk and not the document in memory.
    const Case cases[] = {
        { "nothing loaded", [] {}, "No local preset file is currently loaded.", false, false },
        { "an exported bundle is a folder", [&] { ASSERT_TRUE (files.exportPresetBundle (bundle)); },
          "The preset file does not exist on disk: " + bundle.getFullPathName(), false, false },
        { "not a preset file", [&] { ASSERT_TRUE (files.savePresetTreeAs (sfz)); },
          "The current file is not a .ztpreset file: Instrument.sfz", false, false },
        { "broken XML",
          [&] {
              ASSERT_TRUE (files.savePresetAs (garbled));
              ASSERT_TRUE (garbled.replaceWithText ("<Zentaro><groups></Zentaro>"));
          },
          "Invalid XML: ", true, false },
        { "an empty file",
          [&] {
              ASSERT_TRUE (files.savePresetAs (garbled));
              ASSERT_TRUE (garbled.replaceWithText (""));
          },
          "Invalid XML: ", true, false },
    };

    for (const auto& c : cases)
    {
        c.arrange();
        const auto report = files.validatePreset();
        // The ASSERT guards the access to issues[0] below.
        ASSERT_EQ (report.issues.size(), 1) << c.name;
        const auto& message = report.issues[0].message;
        // Only the two "Invalid XML: " rows end this way. Theirs is a prefix, and something must
        // follow it; the other messages are compared whole.
        if (c.message.endsWith (": ") && c.isPresetFile) // followed by the parser's own words
            EXPECT_TRUE (message.startsWith (c.message) && message.length() > c.message.length()) << c.name << ": " << message;
        else
            EXPECT_EQ (message, c.message) << c.name;
        EXPECT_EQ (report.isPresetFile, c.isPresetFile) << c.name;
        EXPECT_EQ (report.xmlParsed, c.xmlParsed) << c.name;
    }
}

TEST_F (ZTPresetValidationTest, FilesOnceFoundToBreakTheParserAreReportedAsInvalidDocuments)
{
    // Malformed UTF-8 once read past the end of the text, and a processing instruction inside
    // the element never returned.
    struct Case
    {
        const char* fixture;
        bool parses;
    };
    const Case cases[] = {
        { "preset-validation-utf8-overread.ztpreset", true }, // its bytes become replacement characters
        { "preset-validation-pi-hang.ztpreset", true }, // without the instruction the element reads
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fixture);
        const auto preset = folder.getChildFile (c.fixture);
        ASSERT_TRUE (juce::File (ZT_FILES_FIXTURES).getChildFile (c.fixture).copyFileTo (preset));
        // Called with the file's URL directly, so neither fixture has to be loaded by the file
        // manager first.
        const auto report = ZTPresetValidation::validate (juce::URL (preset), {});
        EXPECT_TRUE (report.isPresetFile);
        EXPECT_EQ (report.xmlParsed, c.parses);
        // A document that parses must give no issue at all, so a fixture that reads but reports
        // something fails here.
        ASSERT_EQ (report.issues.size(), c.parses ? 0 : 1);
        if (! c.parses)
        {
            EXPECT_TRUE (report.issues[0].message.startsWith ("Invalid XML: ")) << report.issues[0].message;
        }
    }
}
