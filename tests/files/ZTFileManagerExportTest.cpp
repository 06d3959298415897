// Exporting the current preset as a bundle: what the folder holds, how the references read,
// names that clash, and exports that cannot complete.

#include "ZTPresetSaveFixtures.h"

#include "files/ZTAtomicFileWriter.h"
#include "foundation/ZTSafePath.h"

namespace
{
// Presets are loaded from the origin folder and exported into target. The helpers read the
// exported document and files back from disk, so the tests judge what was written rather than what
// the file manager remembers.
struct ZTFileManagerExportTest : ZTPresetFilesTest
{
    /** A preset referencing samples (one file twice, another file of the same name), an
        impulse response, images, and references that must not be copied. */
    void loadPresetWithFiles()
    {
        // The two Kick.wav files differ in frequency and so in content. That lets sameBytes() tell
        // which of them a copy was made from.
        writeSines ({ { "Samples/Kick.wav", 441.0 }, { "Other/Kick.wav", 880.0 }, { "IR/Room.wav", 880.0 } }, 1000);
        // The pictures are plain text under a picture's extension. Exports of them succeed, so the
        // tests need no real image data.
        writeFile (origin / "Images/bg.png", "background");
        writeFile (origin / "Images/knob.png", "knob");
        writeFile (origin / "Images/Page/logo.png", "logo");
        writeFile (origin / "Images/frames.png", "frames");
        writeFile (origin / "Images/skin.png", "skin");
        writeFile (origin / "Images/page.jpg", "page");

        // The backslashes are part of the data: "Samples\Kick.wav" must be seen as the same file
        // as "Samples/Kick.wav". Two values lead to no file and must come out unchanged:
        // "Images/nowhere.png", which does not exist, and "loud", which is a plain text value in
        // an attribute that can also hold a path.
        const auto preset = writeFile (origin / "Drums.ztpreset", juce::String (R"(<Zentaro>
  <ui bgImage="Images/bg.png">
    <tab name="main" bgImage="Images/page.jpg">
      <image path="Images\Page\logo.png"/>
      <multiFrameImage path="Images/frames.png" numFrames="4"/>
      <labeled-knob customSkinImage="Images/skin.png"/>
      <button mainImage="Images/knob.png"/>
    </tab>
    <knob translationValue="Images/knob.png" image="Images/nowhere.png"/>
    <label translationValue="loud"/>
  </ui>
  <effects><effect type="convolution" irFile="IR/Room.wav"/></effects>
  <groups><group>
    <sample path="Samples/Kick.wav" rootNote="60" loNote="0" hiNote="59"/>
    <sample path="Samples\Kick.wav" rootNote="60" loNote="60" hiNote="61"/>
    <sample path="Other/Kick.wav" rootNote="62" loNote="62" hiNote="127"/>
  </group></groups>
</Zentaro>)"));
        // ASSERT_TRUE needs a function returning void, and a failure here leaves this helper
        // without ending the test that called it.
        ASSERT_TRUE (load (preset));
    }

    // Counts the samples from 0 in document order within the first group. Nothing is checked for
    // null, so the document must have that group and at least index + 1 samples.
    static juce::String sampleAttribute (const juce::XmlElement& document, int index)
    {
        return document.getChildByName ("groups")->getChildByName ("group")->getChildElement (index)->getStringAttribute ("path");
    }

    // A file that cannot be read gives false, so a missing copy fails the check instead of
    // comparing as two empty blocks.
    static bool sameBytes (const juce::File& a, const juce::File& b)
    {
        juce::MemoryBlock first, second;
        return a.loadFileAsData (first) && b.loadFileAsData (second) && first == second;
    }
};
} // namespace

TEST_F (ZTFileManagerExportTest, TheBundleHoldsThePresetAndOneCopyOfEveryReferencedFile)
{
    loadPresetWithFiles();
    // Taken before the export as the reference for the live tree. The later comparison passes
    // false, so even a changed attribute order would show.
    const auto liveBefore = host->presetTree.createXml();
    const auto bundle = target / "Drums.ztbundle";

    ASSERT_TRUE (files.exportPresetBundle (bundle)) << files.getLastSaveError();

    for (auto* folder : { "Samples", "Images", "IR" })
        EXPECT_TRUE ((bundle.getChildFile (folder)).isDirectory()) << folder;
    const auto presetFile = bundle.getChildFile ("Drums.ztpreset");
    ASSERT_TRUE (presetFile.existsAsFile());
    EXPECT_TRUE (presetFile.loadFileAsString().startsWith ("<?xml"));

    auto document = juce::parseXML (presetFile);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (privateAttributesOf (*document).isEmpty());

    // One file named twice is copied once; another file of that name gets a name of its own.
    EXPECT_EQ (sampleAttribute (*document, 0), "Samples/Kick.wav");
    // This reference was written with a backslash, yet it leads to the same copy as the first.
    // Comparing the texts instead of the files would have produced a second copy.
    EXPECT_EQ (sampleAttribute (*document, 1), "Samples/Kick.wav");
    // Same file name but another source file, so the copy gets the suffix _1 and the reference is
    // rewritten to match.
    EXPECT_EQ (sampleAttribute (*document, 2), "Samples/Kick_1.wav");
    EXPECT_TRUE (sameBytes (bundle.getChildFile ("Samples/Kick.wav"), origin / "Samples/Kick.wav"));
    EXPECT_TRUE (sameBytes (bundle.getChildFile ("Samples/Kick_1.wav"), origin / "Other/Kick.wav"));
    EXPECT_EQ ((bundle.getChildFile ("Samples")).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    auto* ui = document->getChildByName ("ui");
    EXPECT_EQ (ui->getStringAttribute ("bgImage"), "Images/bg.png");
    // The same attribute holds a path here and a word in the label below. It is rewritten as a
    // reference when it leads to a file and left alone otherwise.
    EXPECT_EQ (ui->getChildByName ("knob")->getStringAttribute ("translationValue"), "Images/knob.png");
    EXPECT_EQ (ui->getChildByName ("knob")->getStringAttribute ("image"), "Images/nowhere.png"); // resolves to nothing
    EXPECT_EQ (ui->getChildByName ("label")->getStringAttribute ("translationValue"), "loud");
    EXPECT_TRUE (sameBytes (bundle.getChildFile ("Images/knob.png"), origin / "Images/knob.png"));
    EXPECT_EQ (document->getChildByName ("effects")->getChildByName ("effect")->getStringAttribute ("irFile"), "IR/Room.wav");
    EXPECT_TRUE (sameBytes (bundle.getChildFile ("IR/Room.wav"), origin / "IR/Room.wav"));

    // Every picture of the page, by the kind of element that shows it.
    struct Picture
    {
        const char* element;
        const char* attribute;
        // Relative to the bundle, and used twice: as the attribute value expected in the document
        // and as the place of the copied file.
        const char* copy;
        const char* source;
    };
    // Subfolders are dropped on the way: "Images/Page/logo.png" becomes "Images/logo.png". The
    // button shows the same knob.png as the knob outside the page, and both share one copy.
    const Picture pictures[] = {
        { "tab", "bgImage", "Images/page.jpg", "Images/page.jpg" },
        { "image", "path", "Images/logo.png", "Images/Page/logo.png" },
        { "multiFrameImage", "path", "Images/frames.png", "Images/frames.png" },
        { "labeled-knob", "customSkinImage", "Images/skin.png", "Images/skin.png" },
        { "button", "mainImage", "Images/knob.png", "Images/knob.png" },
    };
    auto* tab = ui->getChildByName ("tab");
    ASSERT_NE (tab, nullptr);
    for (const auto& picture : pictures)
    {
        // The first row is about the tab itself; the other elements are looked up among its
        // children.
        auto* element = juce::String (picture.element) == "tab" ? tab : tab->getChildByName (picture.element);
        ASSERT_NE (element, nullptr) << picture.element;
        EXPECT_EQ (element->getStringAttribute (picture.attribute), picture.copy) << picture.element;
        EXPECT_TRUE (sameBytes (bundle.getChildFile (picture.copy), origin / picture.source)) << picture.element;
    }
    // Three folders, one preset, two samples, six pictures (bg, page, logo, frames, skin, knob)
    // and one impulse response make 13 entries. A stray temporary file or a second copy would
    // raise the count.
    EXPECT_EQ (snapshotOf (bundle).size(), 3u + 1u + 2u + 6u + 1u);

    // The live tree is not rewritten; the preset now lives in the bundle.
    EXPECT_TRUE (host->presetTree.createXml()->isEquivalentTo (liveBefore.get(), false));
    EXPECT_EQ (files.getPresetName(), "Drums");
    // The current URL is the bundle folder, not the preset file inside it.
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (bundle));
    EXPECT_EQ (juce::File (files.getPresetFolderPath()), bundle);
}

TEST_F (ZTFileManagerExportTest, AnEarlierExportsFilesAreKeptAndNewCopiesTakeTheNextFreeName)
{
    loadPresetWithFiles();
    const auto bundle = target / "Drums.ztbundle";
    // The contents differ from the samples to be copied, so overwriting this file would be noticed
    // below.
    writeFile (bundle.getChildFile ("Samples/Kick.wav"), "an earlier export's kick");
    writeFile (bundle.getChildFile ("Samples/Kick_1.wav"), "an earlier export's other kick");
    // The link in the bundle points to a file that does not exist. A plain exists() follows the
    // link and reports nothing there, yet the name Kick_2.wav has to count as taken.
    ASSERT_TRUE ((target / "dangling").createSymbolicLink (bundle.getChildFile ("Samples/Kick_2.wav"), true));

    ASSERT_TRUE (files.exportPresetBundle (bundle)) << files.getLastSaveError();
    auto document = juce::parseXML (bundle.getChildFile ("Drums.ztpreset"));
    ASSERT_NE (document, nullptr);
    // Kick.wav, Kick_1.wav and Kick_2.wav are taken, so the first sample gets _3 and the other
    // Kick.wav gets _4. The preset must name these new copies, not the older files.
    EXPECT_EQ (sampleAttribute (*document, 0), "Samples/Kick_3.wav");
    EXPECT_EQ (sampleAttribute (*document, 2), "Samples/Kick_4.wav");
    EXPECT_EQ ((bundle.getChildFile ("Samples/Kick.wav")).loadFileAsString(), "an earlier export's kick");
    EXPECT_FALSE ((target / "dangling").exists()) << "a link in the bundle is never written through";
}

TEST_F (ZTFileManagerExportTest, AnExportThatCannotCompleteLeavesNothingHalfWritten)
{
    loadPresetWithFiles();
    // A complete bundle made while there is room. One of the cases exports over it and fails, and
    // its snapshot must be the same afterwards.
    const auto good = target / "Good.ztbundle";
    ASSERT_TRUE (files.exportPresetBundle (good));
    const auto goodBefore = snapshotOf (good);

    const auto outside = target / "outside";
    ASSERT_TRUE (outside.createDirectory());
    // There are two ways to lead an export elsewhere: here the bundle path is itself a link, and
    // in the next bundle a real folder holds a link named Samples. Both point to the empty folder
    // outside, which must stay empty.
    const auto linkedBundle = target / "Linked.ztbundle";
    ASSERT_TRUE (outside.createSymbolicLink (linkedBundle, true));
    const auto linkedSamples = target / "LinkedSamples.ztbundle";
    ASSERT_TRUE (linkedSamples.createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (linkedSamples.getChildFile ("Samples"), true));

    struct Case
    {
        const char* name;
        juce::File bundle;
        // Handed to the simulated disk. The value 100 is too small for the samples and brings on
        // the disk full message; rows with -1 fail for another reason.
        juce::int64 diskSpace;
        const char* message;
    };
    // Each row expects its own message, so an export that fails for the wrong reason is noticed
    // too. In the name with the control character the escape ends at the dot, leaving the single
    // character 2 between B and the extension.
    const Case cases[] = {
        { "disk full over a good bundle", good, 100, "No space left" },
        { "disk full, new bundle", target / "New.ztbundle", 100, "No space left" },
        { "missing folder", target / "missing/New.ztbundle", -1, "The folder does not exist" },
        { "bundle is a link", linkedBundle, -1, "symbolic link" },
        { "subfolder is a link", linkedSamples, -1, "symbolic link" },
        { "control characters", ZTSafePath::childOf (target.get(), juce::String ("B\x02.ztbundle")), -1, "control characters" },
        { "no folder", juce::File(), -1, "No bundle folder" },
    };

    // This is the good bundle, the last successful export. Failed exports must not move the
    // current preset to their own target.
    const auto uiBefore = files.getCurrentUrl();
    for (const auto& c : cases)
    {
        // Lives for one pass of the loop, so the limit of one case does not reach the next.
        const ZTAtomicFileWriter::ScopedSimulatedDiskSpace disk (c.diskSpace);
        EXPECT_FALSE (files.exportPresetBundle (c.bundle)) << c.name;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.name << ": " << files.getLastSaveError();
    }

    EXPECT_EQ (snapshotOf (good), goodBefore);
    // The folder for a new bundle must be gone again after the failure, and a missing parent
    // folder must not be created on the way.
    EXPECT_FALSE ((target / "New.ztbundle").exists());
    EXPECT_FALSE ((target / "missing").exists());
    EXPECT_TRUE (snapshotOf (outside).empty());
    EXPECT_EQ (files.getCurrentUrl(), uiBefore);
}

TEST_F (ZTFileManagerExportTest, AReferenceTheBundleCannotIncludeFailsTheExportAndIsNamed)
{
    // Lies in the temporary home, outside the preset's folder. The first case names it by its full
    // path.
    writeFile (home.getHome().getChildFile (".ssh/id_rsa"), "a secret");
    writeFile (origin / "Images/bg.png", "background");
    writeFile (origin / "notes.txt", "notes");
    ZTTestSine sine;
    sine.lengthInSamples = 1000;
    writeSineFile (origin / "Samples/Kick.wav", sine);

    struct Case
    {
        const char* what;
        // Built at run time because the home path changes from run to run. The message must quote
        // the reference as the preset writes it, with the attribute and element that hold it.
        juce::String element, message;
    };
    // The first two cases point outside the preset's folder. The last two name files beside the
    // preset that exist but are of the wrong kind: a text file and a sample used as pictures.
    // Lying in the right folder is therefore not enough; the kind must suit the element.
    const Case cases[] = {
        { "a sample path naming a key file",
          "<groups><group><sample path=\"" + home.getHome().getChildFile (".ssh/id_rsa").getFullPathName() + "\"/></group></groups>",
          "refers to \"" + home.getHome().getChildFile (".ssh/id_rsa").getFullPathName() + "\" (path of <sample>), which is not an audio file" },
        { "a sample path climbing out to a system file",
          "<groups><group><sample path=\"../../../../../../../../etc/passwd\"/></group></groups>",
          "refers to \"../../../../../../../../etc/passwd\" (path of <sample>), which is not an audio file" },
        { "a picture element naming a text file", "<ui><tab><image path=\"notes.txt\"/></tab></ui>",
          "refers to \"notes.txt\" (path of <image>), which is not a picture" },
        { "a page background naming a sample", "<ui><tab bgImage=\"Samples/Kick.wav\"/></ui>",
          "refers to \"Samples/Kick.wav\" (bgImage of <tab>), which is not a picture" },
    };

    for (const auto& c : cases)
    {
        // The second <ui> adds a reference that could be exported. The bundle must still be absent
        // at the end, so one refused reference stops the whole export.
        const auto preset = writeFile (origin / "Refused.ztpreset", "<Zentaro>" + c.element + "<ui bgImage=\"Images/bg.png\"/></Zentaro>");
        // Loading such a preset succeeds; it is the export that refuses it.
        ASSERT_TRUE (load (preset)) << c.what;
        const auto bundle = target / "Refused.ztbundle";
        EXPECT_FALSE (files.exportPresetBundle (bundle)) << c.what;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.what << ": " << files.getLastSaveError();
        EXPECT_FALSE (bundle.exists()) << c.what << ": nothing of a refused export is left";
    }
}

TEST_F (ZTFileManagerExportTest, ExportingAgainWhereTheLastExportWentCopiesNothingTwice)
{
    loadPresetWithFiles();
    const auto bundle = target / "Drums.ztbundle";
    ASSERT_TRUE (files.exportPresetBundle (bundle));
    const auto first = snapshotOf (bundle);

    // The preset now lives in the bundle, its references name the bundle's own files.
    ASSERT_TRUE (load (bundle.getChildFile ("Drums.ztpreset")));
    // Source and destination are now the same files. Treated as new sources, Samples/Kick.wav
    // would be copied to the next free name, Samples/Kick_2.wav, and the bundle would grow with
    // every export.
    ASSERT_TRUE (files.exportPresetBundle (bundle)) << files.getLastSaveError();
    EXPECT_EQ (snapshotOf (bundle), first);
}
