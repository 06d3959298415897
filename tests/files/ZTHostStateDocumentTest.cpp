/*
 * Pins down how the host state is saved and read back, using literal paths, attribute orders and
 * byte layouts. The first tests turn paths and file URLs below a library folder into a token form
 * and expand them again, also against a second folder standing for another computer. The later
 * ones work on the XML root, adding, stripping, renaming and expanding attributes, and then wrap
 * the XML in a binary block and read it back. The tests share a constant folder and small helpers
 * but no changing state, and nothing here creates the library folders on disk.
 */
#include "files/ZTHostStateDocument.h"
#include "files/ZTLibraryRootTokens.h"

#include <gtest/gtest.h>

namespace
{
    const juce::File library ("/home/user/Zentaro/Sample Libraries");

    // The URL text is percent-escaped: "Sample Libraries" appears in it as "Sample%20Libraries",
    // while the tokenised forms expected below carry plain spaces.
    juce::String fileUrlText (const juce::String& path) { return juce::URL (juce::File (path)).toString (false); }

    // Builds a block whose header, count and closing zero are all in order, so that readBlock can
    // turn it down only when the text fails to parse as XML.
    juce::MemoryBlock notXml()
    {
        const juce::String text ("this is no document");
        juce::MemoryOutputStream out;
        // writeInt stores the low byte first, so the number lands as the bytes 56 43 32 21, which
        // read "VC2!".
        out.writeInt (0x21324356);
        // The text is plain ASCII, so its 19 characters are also 19 bytes, and the whole block has
        // 8 + 19 + 1 = 28.
        out.writeInt (text.length());
        out << text;
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Malformed text gives a null pointer and the tests dereference the result directly, so the
    // literals passed in must be well-formed XML.
    std::unique_ptr<juce::XmlElement> parse (const char* text) { return juce::parseXML (juce::String (text)); }
}

TEST (ZTLibraryRootTokens, TokenisesOnlyWhatLiesInsideTheLibraryFolder)
{
    // A null expectation means that the text has to come back unchanged.
    struct Case { juce::String path; const char* expectedPath; const char* expectedUrl; };
    const Case cases[] = {
        { library.getFullPathName() + "/Piano.ztbundle",
          "{instrumentLibraryRoot}/Piano.ztbundle", "file://{instrumentLibraryRoot}/Piano.ztbundle" },
        { library.getFullPathName() + "/Keys/Grand Piano/Soft.ztpreset",
          "{instrumentLibraryRoot}/Keys/Grand Piano/Soft.ztpreset", "file://{instrumentLibraryRoot}/Keys/Grand Piano/Soft.ztpreset" },
        // A sibling that shares the folder's beginning lies outside it.
        { library.getFullPathName() + " Old/Piano.ztpreset", nullptr, nullptr },
        { "/elsewhere/Piano.ztpreset", nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto url = fileUrlText (c.path);
        EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryPath (c.path, library), c.expectedPath != nullptr ? c.expectedPath : c.path) << c.path;
        EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryUrl (url, library), c.expectedUrl != nullptr ? c.expectedUrl : url) << c.path;
    }

    // A web address does not lie below the folder and neither does empty text, so they are handed
    // back as they came.
    EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryUrl ("https://example.com/Piano.ztpreset", library), "https://example.com/Piano.ztpreset");
    EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryUrl ("", library), "");
    EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryPath ("", library), "");
}

// Tokenises with one root and expands with another. The path ending in "Sample
// Libraries/Keys/Soft.ztpreset" becomes "{instrumentLibraryRoot}/Keys/Soft.ztpreset" and then
// "/Volumes/Big Disk/Libraries/Keys/Soft.ztpreset".
TEST (ZTLibraryRootTokens, ExpandedTokensNameTheSameItemsOnAnotherComputer)
{
    const juce::File otherLibrary ("/Volumes/Big Disk/Libraries");
    const auto preset = library.getChildFile ("Keys/Soft.ztpreset");

    const auto path = ZTLibraryRootTokens::tokeniseLibraryPath (preset.getFullPathName(), library);
    const auto url = ZTLibraryRootTokens::tokeniseLibraryUrl (fileUrlText (preset.getFullPathName()), library);

    EXPECT_EQ (juce::File (ZTLibraryRootTokens::expandLibraryPath (path, otherLibrary)), otherLibrary.getChildFile ("Keys/Soft.ztpreset"));
    // Compared as local files, so it makes no difference whether the expanded URL writes the space
    // in "Big Disk" escaped or plain.
    EXPECT_EQ (juce::URL (ZTLibraryRootTokens::expandLibraryUrl (url, otherLibrary)).getLocalFile(), otherLibrary.getChildFile ("Keys/Soft.ztpreset"));
}

// Covers names holding characters with a meaning in URLs: "?" begins the query, "#" the fragment
// and "%" an escape. If "Mix%41" went into the token form with a bare "%" that was later decoded,
// it would come back as "MixA".
TEST (ZTLibraryRootTokens, EveryNameSurvivesATokenisedRoundTrip)
{
    const juce::File otherLibrary ("/Volumes/Big Disk/Libraries");
    const char* names[] = {
        "Soft.ztpreset", "What?.ztpreset", "a#b", "Mix%41", "100% Pure.ztpreset", "%25", "Keys/Grand Piano/Soft.ztpreset",
        "Lib #1?/What?%41 #b.ztpreset", "plus+sign & semi;colon=.ztpreset", "Ünïcödé/日本.ztpreset", "~Strings/(2) [x].ztpreset",
    };
    for (const auto* name : names)
    {
        const auto url = ZTLibraryRootTokens::tokeniseLibraryUrl (fileUrlText (library.getFullPathName() + "/" + name), library);
        EXPECT_TRUE (url.startsWith ("file://{instrumentLibraryRoot}/")) << url;
        EXPECT_EQ (juce::URL (ZTLibraryRootTokens::expandLibraryUrl (url, otherLibrary)).getLocalFile().getFullPathName(),
                   otherLibrary.getFullPathName() + "/" + name) << url;
    }

    // Names without "%", "?" or "#" are written as they always were.
    EXPECT_EQ (ZTLibraryRootTokens::tokeniseLibraryUrl (fileUrlText (library.getFullPathName() + "/Grand Piano/Soft (2).ztpreset"), library),
               "file://{instrumentLibraryRoot}/Grand Piano/Soft (2).ztpreset");
}

TEST (ZTLibraryRootTokens, StatesSavedWithUnescapedNamesStillRead)
{
    // Older states wrote the names as they are; where no escaped form could look the same, the
    // name comes back whole.
    const char* names[] = { "Soft.ztpreset", "What?.ztpreset", "a#b", "Mix%41", "100% Pure.ztpreset", "Grand Piano/Soft.ztpreset",
                            "Lib #1?/What?%41 #b.ztpreset", "Ünïcödé.ztpreset" };
    for (const auto* name : names)
    {
        // Built by hand, since tokeniseLibraryUrl would escape some of these names. The name "%25"
        // from the round-trip test is not in this list: unescaped, it looks the same as an escaped
        // "%", so the reader cannot tell the two apart.
        const auto old = juce::String ("file://{instrumentLibraryRoot}/") + name;
        EXPECT_EQ (juce::URL (ZTLibraryRootTokens::expandLibraryUrl (old, library)).getLocalFile().getFullPathName(),
                   library.getFullPathName() + "/" + name) << old;
    }
}

// Checks the values together with their positions, because the expected list is compared element
// by element.
TEST (ZTHostStateDocument, AddsTheInstanceAttributesInOrder)
{
    juce::XmlElement root ("Zentaro");
    // Setting an attribute that exists replaces its value in place. "_presetName" therefore keeps
    // the first position with "Soft" in it, "name" stays second, and the new attributes follow.
    root.setAttribute ("_presetName", "stale");
    root.setAttribute ("name", "kept");

    ZTHostStateDocument::InstanceValues values;
    values.presetName = "Soft";
    // The values go in as real paths and URLs; addInstanceAttributes puts in the token, for which
    // it needs the library folder.
    values.libraryUrl = fileUrlText (library.getFullPathName() + "/Keys/Soft.ztpreset");
    values.libraryCanonicalUrl = fileUrlText (library.getFullPathName() + "/Keys");
    values.samplePath = library.getFullPathName() + "/Keys";
    values.sampleLibraryId = 7;
    values.tuningSclFile = "/tunings/just.scl";
    values.tuningA69Frequency = 432.0;
    values.velocityDrive = 0.25;
    ZTHostStateDocument::addInstanceAttributes (root, values, library);

    const juce::StringArray expectedOrder { "_presetName", "name", "_libraryUrl", "_libraryCanonicalUrl", "_samplePath",
                                            "_sampleLibraryId", "_libraryBookmark", "_tuningSclFile", "_tuningA69Frequency",
                                            "_velocityPreprocessorOutLow", "_velocityPreprocessorOutHigh",
                                            "_velocityPreprocessorDrive", "_velocityPreprocessorCompression",
                                            "_velocityPreprocessorRandom", "_mpeTimbreSensitivity", "_mpeTimbreMin",
                                            "_mpeTimbreMax", "_mpePressureSensitivity", "_mpePressureMin", "_mpePressureMax" };
    juce::StringArray names;
    for (int i = 0; i < root.getNumAttributes(); ++i)
        names.add (root.getAttributeName (i));
    EXPECT_EQ (names, expectedOrder);

    EXPECT_EQ (root.getStringAttribute ("_presetName"), "Soft");
    EXPECT_EQ (root.getStringAttribute ("_libraryUrl"), "file://{instrumentLibraryRoot}/Keys/Soft.ztpreset");
    EXPECT_EQ (root.getStringAttribute ("_libraryCanonicalUrl"), "file://{instrumentLibraryRoot}/Keys");
    EXPECT_EQ (root.getStringAttribute ("_samplePath"), "{instrumentLibraryRoot}/Keys");
    EXPECT_EQ (root.getStringAttribute ("_sampleLibraryId"), "7");
    // The bookmark, the upper velocity limit and the timbre maximum are not set above, so these
    // expectations also fix the defaults of InstanceValues.
    EXPECT_EQ (root.getStringAttribute ("_libraryBookmark"), "0.");
    // The number format counts too: 432.0 keeps its decimal while 127 has none, so changing a
    // field's numeric type can change the saved text.
    EXPECT_EQ (root.getStringAttribute ("_tuningA69Frequency"), "432.0");
    EXPECT_EQ (root.getStringAttribute ("_velocityPreprocessorOutHigh"), "127");
    EXPECT_EQ (root.getStringAttribute ("_velocityPreprocessorDrive"), "0.25");
    EXPECT_EQ (root.getStringAttribute ("_mpeTimbreMax"), "1.0");
}

// The root is level 0. Levels 0 to 10 have to lose "_uid" while 11 and 12 keep it, so a limit that
// is off by one in either direction fails. The public "name" stays at every level.
TEST (ZTHostStateDocument, StripsPrivateAttributesDownToTheGivenDepth)
{
    // Twelve nested levels below the root, each with a private and a public attribute.
    juce::XmlElement root ("Zentaro");
    auto* element = &root;
    for (int level = 0; level <= 12; ++level)
    {
        element->setAttribute ("_uid", level);
        element->setAttribute ("name", level);
        if (level < 12)
            element = element->createNewChildElement ("level");
    }

    ZTHostStateDocument::stripPrivateAttributes (root, ZTHostStateDocument::privateAttributeDepth);

    element = &root;
    // The step after level 12 sets element to null, but the level check ends the loop before it is
    // used again.
    for (int level = 0; level <= 12; ++level, element = element->getFirstChildElement())
    {
        EXPECT_EQ (element->hasAttribute ("_uid"), level > 10) << level;
        EXPECT_TRUE (element->hasAttribute ("name")) << level;
    }
}

// "samplePath" is present under both names: the current one keeps "/new" and the legacy "/old" is
// dropped. The other three legacy names have no current counterpart, so their values move over.
TEST (ZTHostStateDocument, LegacyNamesMoveUnlessTheCurrentNameIsThere)
{
    auto root = parse (R"(<Zentaro samplePath="/old" _samplePath="/new" libraryUrl="file:///lib/a.ztpreset"
                                   presetName="Old" libraryBookmark="3.abc" other="x"/>)");
    ZTHostStateDocument::renameLegacyAttributes (*root);

    EXPECT_EQ (root->getStringAttribute ("_samplePath"), "/new");
    EXPECT_EQ (root->getStringAttribute ("_libraryUrl"), "file:///lib/a.ztpreset");
    EXPECT_EQ (root->getStringAttribute ("_presetName"), "Old");
    EXPECT_EQ (root->getStringAttribute ("_libraryBookmark"), "3.abc");
    EXPECT_EQ (root->getStringAttribute ("other"), "x");
    // The legacy name has to go in both cases, whether its value moved or gave way to the current
    // one.
    for (auto* legacy : { "samplePath", "libraryUrl", "presetName", "libraryBookmark" })
        EXPECT_FALSE (root->hasAttribute (legacy)) << legacy;
    // Renaming adds nothing for a legacy name that was absent, unlike expandLibraryRootTokens,
    // which writes its attributes regardless.
    EXPECT_FALSE (root->hasAttribute ("_libraryCanonicalUrl"));
}

TEST (ZTHostStateDocument, ExpandsTokensAndWritesTheThreeAttributesEvenWhenAbsent)
{
    auto tokenised = parse (R"(<Zentaro _samplePath="{instrumentLibraryRoot}/Keys" _libraryUrl="file://{instrumentLibraryRoot}/Keys/Soft.ztpreset"/>)");
    ZTHostStateDocument::expandLibraryRootTokens (*tokenised, library);
    EXPECT_EQ (tokenised->getStringAttribute ("_samplePath"), library.getFullPathName() + "/Keys");
    EXPECT_EQ (juce::URL (tokenised->getStringAttribute ("_libraryUrl")).getLocalFile(), library.getChildFile ("Keys/Soft.ztpreset"));
    // The default "absent" would come back if the attribute were missing, so an empty result
    // proves that it was written with an empty value.
    EXPECT_EQ (tokenised->getStringAttribute ("_libraryCanonicalUrl", "absent"), "");

    auto bare = parse ("<Zentaro/>");
    ZTHostStateDocument::expandLibraryRootTokens (*bare, library);
    for (auto* name : { "_samplePath", "_libraryUrl", "_libraryCanonicalUrl" })
        EXPECT_TRUE (bare->hasAttribute (name)) << name;
}

// The layout is four bytes "VC2!", a four-byte little-endian count, the XML text and a closing
// zero.
TEST (ZTHostStateDocument, TheBlockRoundTripsAndRejectsBrokenBlocks)
{
    auto document = parse (R"(<Zentaro _presetName="Grand"><groups><group name="a"/></groups></Zentaro>)");
    juce::MemoryBlock block;
    ZTHostStateDocument::writeBlock (*document, block);

    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // Nine bytes are not text: four for the mark, four for the count and one for the closing zero,
    // which writeBlock leaves out of the count.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    auto restored = ZTHostStateDocument::readBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (restored, nullptr);
    // The false means that attribute order is not ignored, so the order has to survive the round
    // trip as well.
    EXPECT_TRUE (restored->isEquivalentTo (document.get(), false));

    // Changes a copy, so each broken block differs from the good one in a single respect.
    const auto corrupted = [&block] (std::function<void (juce::MemoryBlock&)> change) {
        juce::MemoryBlock copy (block);
        change (copy);
        return copy;
    };
    // In order: a header with no text after it, a wrong mark, a count of zero, a count of -1, and
    // a sound header around text that is not XML.
    const juce::MemoryBlock broken[] = {
        juce::MemoryBlock (block.getData(), 8),
        corrupted ([] (juce::MemoryBlock& b) { b[0] = 'X'; }),
        corrupted ([] (juce::MemoryBlock& b) { b.copyFrom ("\0\0\0\0", 4, 4); }),
        corrupted ([] (juce::MemoryBlock& b) { b.copyFrom ("\xff\xff\xff\xff", 4, 4); }), // a negative count
        notXml(),
    };
    for (size_t i = 0; i < std::size (broken); ++i)
        EXPECT_EQ (ZTHostStateDocument::readBlock (broken[i].getData(), (int) broken[i].getSize()), nullptr) << i;
    // A null pointer has to be turned down before the header is read, even though the size claims
    // 100 bytes.
    EXPECT_EQ (ZTHostStateDocument::readBlock (nullptr, 100), nullptr);
}

// The append leaves the count as it was, so the size passed in is 8 bytes larger than the document
// needs. The reader has to stop at the count, or the unfinished "<garbage" could reach the XML
// parser.
TEST (ZTHostStateDocument, ABlockLongerThanItsCountReadsOnlyTheCountedText)
{
    auto document = parse ("<Zentaro a=\"1\"/>");
    juce::MemoryBlock block;
    ZTHostStateDocument::writeBlock (*document, block);
    block.append ("<garbage", 8);

    auto restored = ZTHostStateDocument::readBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getStringAttribute ("a"), "1");
}

TEST (ZTHostStateDocument, ABlockWhoseTextIsNotUtf8ReadsWithReplacementCharacters)
{
    // Latin-1 text, as an old host project may hold: the framework read its lead byte as the
    // start of a longer character and ran past the quote (and, at the end, past the block).
    const std::string text = "<Zentaro _presetName=\"Caf\xe9\" b=\"2\"/>";
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // This count includes the closing zero, which writeBlock does not count, so the reader has to
    // cope with a zero inside the counted text.
    const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size() + 1);
    block.append (&count, 4);
    block.append (text.c_str(), text.size() + 1);

    auto restored = ZTHostStateDocument::readBlock (block.getData(), (int) block.getSize());
    ASSERT_NE (restored, nullptr);
    // EF BF BD is U+FFFD in UTF-8. The byte E9 announces a three-byte character, which would
    // swallow the quote and the space after it; replacing that one byte alone keeps the quote, and
    // so "b" still parses.
    EXPECT_EQ (restored->getStringAttribute ("_presetName"), juce::String::fromUTF8 ("Caf\xef\xbf\xbd"));
    EXPECT_EQ (restored->getStringAttribute ("b"), "2");
}
