// The library info file that names a library folder, links it to a store product and points to
// its cover image.

#include "model/ZTLibraryInfoFile.h"
#include "foundation/ZTLibraryArchive.h"
#include "foundation/ZTLog.h"
#include "support/ZTTestSampleFiles.h"

#include <gtest/gtest.h>

namespace
{
    // The four values that readLibraryInfoFile fills by reference. They start with recognisable
    // contents, so a test can tell a value that was left alone from one that was read, even from
    // one read as empty.
    struct InfoValues
    {
        juce::String name { "unchanged" }, productId { "unchanged" };
        juce::URL coverArt { "https://example.invalid/unchanged.png" };
        ZTVersionNumber version { 9, 9, 9 };

        // Reading again into the same object keeps whatever the second file does not supply.
        void readFrom (const juce::File& folder) { readLibraryInfoFile (folder, name, productId, coverArt, version); }
    };

    // Parses the file directly, so the checks on written files do not lean on the reader under
    // test. The result is null when the file is missing or malformed.
    std::unique_ptr<juce::XmlElement> parse (const juce::File& folder)
    {
        return juce::parseXML (folder.getChildFile ("ZTLibraryInfo.xml"));
    }
}

TEST (ZTLibraryInfoFile, RecognisesLibraryPaths)
{
    ZTScopedTempFolder temp;
    (temp / "WithInfo").createDirectory();
    (temp / "WithInfo/ZTLibraryInfo.xml").replaceWithText ("<ZentaroLibraryInfo/>");
    (temp / "InfoIsAFolder/ZTLibraryInfo.xml").createDirectory();
    (temp / "Plain").createDirectory();
    (temp / "notes.txt").replaceWithText ("x");

    // Two separate rules make a path a library: a folder holding ZTLibraryInfo.xml as a real file,
    // or a name with a library extension. The second looks at the name alone, ignoring case, so
    // "Missing.ztbundle" counts although nothing is there.
    const std::pair<const char*, bool> cases[] = {
        { "WithInfo", true },
        { "InfoIsAFolder", false },
        { "Plain", false },
        { "notes.txt", false },
        { "Missing.ztbundle", true },
        { "Archive.ZTLIBRARY", true },
        { "Strings.ZtBundle", true },
        { "Missing", false },
    };

    for (auto& [name, expected] : cases)
        EXPECT_EQ (isSampleLibraryPath (temp / name), expected) << name;
}

TEST (ZTLibraryInfoFile, WritesOnlyTheValuesItHas)
{
    ZTScopedTempFolder temp;
    const auto folder = temp.get();

    ASSERT_TRUE (writeLibraryInfoFile (folder, "Strings", {}, {}, {}));
    auto xml = parse (folder);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZentaroLibraryInfo");
    // Exactly one attribute: empty values are left out and not written as empty attributes.
    EXPECT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Strings");
    EXPECT_TRUE (folder.getChildFile ("ZTLibraryInfo.xml").loadFileAsString().startsWith ("<?xml"));

    const auto cover = folder.getChildFile ("Images/cover.png");
    // A cover inside the folder is stored relative to it, with the platform's separator, so the
    // link still holds when the folder moves. The version { 1, 2, 0 } becomes "1.2.0".
    ASSERT_TRUE (writeLibraryInfoFile (folder, "Strings", "123", juce::URL (cover), { 1, 2, 0 }));
    xml = parse (folder);
    EXPECT_EQ (xml->getStringAttribute ("productId"), "123");
    EXPECT_EQ (xml->getStringAttribute ("coverArt"), juce::String ("Images") + juce::File::getSeparatorString() + "cover.png");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.2.0");

    // A web cover and an unset version leave what the file holds.
    ASSERT_TRUE (writeLibraryInfoFile (folder, "Strings 2", {}, juce::URL ("https://example.invalid/c.png"), {}));
    xml = parse (folder);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Strings 2");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.2.0");
    EXPECT_EQ (xml->getStringAttribute ("coverArt"), juce::String ("Images") + juce::File::getSeparatorString() + "cover.png");
}

TEST (ZTLibraryInfoFile, KeepsWhatItDoesNotKnowAndReplacesForeignFiles)
{
    ZTScopedTempFolder temp;
    const auto file = temp / "ZTLibraryInfo.xml";

    // With the expected root element the file is updated in place, so foreign attributes and
    // children survive.
    file.replaceWithText (R"(<ZentaroLibraryInfo name="Old" author="Ann"><credits/></ZentaroLibraryInfo>)");
    ASSERT_TRUE (writeLibraryInfoFile (temp.get(), "New", {}, {}, {}));
    auto xml = parse (temp.get());
    EXPECT_EQ (xml->getStringAttribute ("author"), "Ann");
    EXPECT_NE (xml->getChildByName ("credits"), nullptr);

    // With another root element nothing is carried over; a new document takes the file's place.
    file.replaceWithText (R"(<Other name="x" author="Ann"/>)");
    ASSERT_TRUE (writeLibraryInfoFile (temp.get(), "New", {}, {}, {}));
    xml = parse (temp.get());
    EXPECT_EQ (xml->getTagName(), "ZentaroLibraryInfo");
    EXPECT_FALSE (xml->hasAttribute ("author"));
}

TEST (ZTLibraryInfoFile, ReadsWhatTheFileHoldsAndLeavesTheRest)
{
    ZTScopedTempFolder temp;
    const auto file = temp / "ZTLibraryInfo.xml";

    // Without an info file the call returns and leaves the values as they were.
    InfoValues none;
    none.readFrom (temp.get());
    EXPECT_EQ (none.name, "unchanged");
    EXPECT_EQ (none.version, (ZTVersionNumber { 9, 9, 9 }));

    file.replaceWithText (R"(<ZentaroLibraryInfo name="Pads" productId="" version="" coverArt="Images/missing.png"/>)");
    InfoValues some;
    some.readFrom (temp.get());
    EXPECT_EQ (some.name, "Pads");
    EXPECT_EQ (some.productId, "") << "a present but empty attribute replaces the value";
    EXPECT_EQ (some.version, (ZTVersionNumber { 9, 9, 9 })) << "an empty version does not";
    // A relative cover path is resolved against the library folder without asking whether the
    // image exists; none was created here.
    EXPECT_EQ (some.coverArt.getLocalFile(), temp / "Images/missing.png");

    file.replaceWithText (R"(<Other name="x"/>)");
    InfoValues foreign;
    foreign.readFrom (temp.get());
    EXPECT_EQ (foreign.name, "unchanged");

    // The folder still holds the foreign file from the step above, so this write replaces it. No
    // cover is passed, which is why the placeholder address survives the reading.
    ASSERT_TRUE (writeLibraryInfoFile (temp.get(), "Keys", "77", {}, { 2, 0, 1 }));
    InfoValues written;
    written.readFrom (temp.get());
    EXPECT_EQ (written.name, "Keys");
    EXPECT_EQ (written.productId, "77");
    EXPECT_EQ (written.version, (ZTVersionNumber { 2, 0, 1 }));
    EXPECT_EQ (written.coverArt.toString (false), "https://example.invalid/unchanged.png");
}

TEST (ZTLibraryInfoFile, ReportsFoldersItCannotWriteInto)
{
    ZTScopedTempFolder temp;

    EXPECT_FALSE (writeLibraryInfoFile (temp / "Missing", "x", {}, {}, {})) << "neither a folder nor a bundle name";

    // The name alone makes this a library path, but there is no folder to write into, so the call
    // fails and also logs the full path. The newest log line is at index 0, and endsWith allows
    // for a prefix.
    const auto bundle = temp / "Missing.ztbundle";
    EXPECT_FALSE (writeLibraryInfoFile (bundle, "x", {}, {}, {}));
    EXPECT_TRUE (ZTLog::getInstance()->getLines()[0].endsWith (
        "Unable to write a ZTLibraryInfo.xml file to " + bundle.getChildFile ("ZTLibraryInfo.xml").getFullPathName()));
}

TEST (ZTLibraryInfoFile, InfoFilesOfArchivesOnceFoundToBreakTheParserAreReadAndRewritten)
{
    // Malformed UTF-8 once read past the end of the text; a processing instruction inside the
    // element never returned. Both come from downloaded archives.
    for (const auto* name : { "zip-library-info-utf8-overread.zip", "zip-library-info-pi-hang.zip" })
    {
        // Names the archive in a failure message, since both run through the same checks.
        SCOPED_TRACE (name);
        ZTScopedTempFolder temp;
        juce::ZipFile zip (juce::File (ZT_MODEL_FIXTURES).getChildFile (name));
        ZTLibraryArchive::extractAll (zip, temp.get());

        const auto infoFiles = temp.get().findChildFiles (juce::File::findFiles, true, "ZTLibraryInfo.xml");
        // Without this check, an archive that yielded no info file would pass with the loop body
        // never run.
        EXPECT_FALSE (infoFiles.isEmpty());
        for (const auto& info : infoFiles)
        {
            const auto folder = info.getParentDirectory();
            InfoValues values;
            // The first read only has to return; what it finds is not checked.
            values.readFrom (folder);
            EXPECT_TRUE (writeLibraryInfoFile (folder, "Rewritten", "", {}, {}));
            // "Rewritten" can only come from the file, so this proves that the damaged file was
            // replaced by a readable one.
            values.readFrom (folder);
            EXPECT_EQ (values.name, "Rewritten");
        }
    }
}
