// Saving the current preset: the file written, what it holds, where the preset is afterwards,
// and that a failed save leaves the earlier file as it was.

#include "ZTPresetSaveFixtures.h"

#include "files/ZTAtomicFileWriter.h"
#include "files/ZTPresetSaveName.h"
#include "foundation/ZTSafePath.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Presets start in origin and are mostly saved into target, so a reference that still counts from
// the old folder shows up as a wrong path.
struct ZTFileManagerSaveTest : ZTPresetFilesTest
{
    /** origin/Lead.ztpreset: two sine zones in "Samples" and a background image, loaded with
        its samples. */
    void loadOriginPreset()
    {
        // The files are written before the preset is loaded, because the load opens them. A failed
        // ASSERT in this helper leaves only the helper, so the calling test continues.
        writeSines ({ { "Samples/s0.wav", 441.0 }, { "Samples/s1.wav", 550.0 } }, 2205);
        writeFile (origin / "Images/bg.png", "not really a picture");

        const auto preset = origin / "Lead.ztpreset";
        ASSERT_TRUE (preset.replaceWithText ("<Zentaro volume='0.5'><ui bgImage='Images/bg.png' width='812'/>"
                                             "<groups><group><sample path='Samples/s0.wav' rootNote='60' loNote='0' hiNote='63'/>"
                                             "<sample path='Samples/s1.wav' rootNote='64' loNote='64' hiNote='127'/>"
                                             "</group></groups></Zentaro>"));
        ASSERT_TRUE (load (preset));
    }

    // The result is null when the file is absent or is not well-formed XML, so callers check it
    // before they use it.
    std::unique_ptr<juce::XmlElement> savedDocument (const juce::File& file) { return juce::parseXML (file); }

    // "sample" is a special case: it means the child at the given index in the first group. Any
    // other name means a direct child of the root, and the index is ignored. The element asked for
    // has to exist in the document.
    juce::String attributeAt (const juce::XmlElement& document, const char* child, const char* attribute, int index = 0)
    {
        if (auto* element = document.getChildByName ("groups"); element != nullptr && juce::String (child) == "sample")
            return element->getChildByName ("group")->getChildElement (index)->getStringAttribute (attribute);
        return document.getChildByName (child)->getStringAttribute (attribute);
    }
};
} // namespace

TEST_F (ZTFileManagerSaveTest, ASavedPresetLoadsAgainAsTheSameTreeWithoutTheProgramsOwnAttributes)
{
    loadOriginPreset();
    ASSERT_EQ (host->getNumEngineSounds(), 2);
    // Attributes of the program's own, at the root and deep inside: the save must drop them.
    host->presetTree.setProperty ("_uid", "root", nullptr);
    host->presetTree.getChildWithName ("groups").getChild (0).getChild (1).setProperty ("_fileLength", 2205, nullptr);
    const auto before = files.createStateXml (false);
    // The state used for comparison must be free of these attributes itself; otherwise an equal
    // saved file would not prove that they were dropped.
    ASSERT_EQ (privateAttributesOf (*before).size(), 0);

    const auto saved = origin / "Saved.ztpreset";
    ASSERT_TRUE (files.savePresetAs (saved));

    const auto text = saved.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml")) << text;
    // Lines end in a carriage return and a line feed throughout: with those pairs taken out, no
    // single line feed may remain.
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
    auto document = savedDocument (saved);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (privateAttributesOf (*document).isEmpty()) << privateAttributesOf (*document).joinIntoString (", ");
    // The false makes the order of the attributes count as well, so the file has to match the
    // state in sequence and not just in content.
    EXPECT_TRUE (document->isEquivalentTo (before.get(), false)) << text;

    // A successful save moves the preset: its name, folder and both URLs now belong to the new
    // file.
    EXPECT_EQ (files.getPresetName(), "Saved");
    EXPECT_EQ (juce::File (files.getPresetFolderPath()), origin.get());
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (saved));
    EXPECT_EQ (files.getCanonicalUrl(), juce::URL (saved));
    EXPECT_TRUE (files.getLastSaveError().isEmpty());

    ASSERT_TRUE (load (saved));
    EXPECT_EQ (host->getNumEngineSounds(), 2);
    const auto after = files.createStateXml (false);
    EXPECT_TRUE (after->isEquivalentTo (before.get(), false)) << after->toString() << "\n" << before->toString();
}

TEST_F (ZTFileManagerSaveTest, APresetSavedInAnotherFolderStillFindsItsFiles)
{
    loadOriginPreset();
    // The folder is created first because a save does not create it; a missing folder is refused.
    const auto saved = target / "Deeper/Moved.ztpreset";
    ASSERT_TRUE (saved.getParentDirectory().createDirectory());
    ASSERT_TRUE (files.savePresetAs (saved));

    // The references now start from the saved file's folder.
    auto document = savedDocument (saved);
    ASSERT_NE (document, nullptr);
    for (const auto& [index, name] : { std::pair { 0, "s0.wav" }, std::pair { 1, "s1.wav" } })
    {
        // The path is followed from the saved file's folder and must arrive at the original
        // sample, so it has to climb out of target and into origin. Backslashes are ruled out in
        // what is written, although references containing them can be read.
        const auto path = attributeAt (*document, "sample", "path", index);
        EXPECT_FALSE (path.containsChar ('\\')) << path;
        EXPECT_EQ (saved.getParentDirectory().getChildFile (path), (origin / "Samples").getChildFile (name)) << path;
    }
    EXPECT_EQ (saved.getParentDirectory().getChildFile (attributeAt (*document, "ui", "bgImage")), origin / "Images/bg.png");
    EXPECT_EQ (juce::File (files.getPresetFolderPath()), saved.getParentDirectory());

    // Opened on its own, with nothing remembered of where it came from.
    host.reset();
    host = std::make_unique<ZTTestFileManagerHost>();
    ZTFileManager& reopened = host->fileManager;
    ASSERT_TRUE (reopened.loadPresetFromUrl (juce::URL (saved), {}, {}, false, 3).success);
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! reopened.isLoadInProgress(); }));
    EXPECT_EQ (host->getNumEngineSounds(), 2);
    EXPECT_EQ (reopened.getNumSamplesWaiting(), 0);
}

TEST_F (ZTFileManagerSaveTest, TheDatabaseAndTheRecentFilesFollowTheSavedPreset)
{
    struct NoLibraryOwner : ZTDatabase::Owner
    {
        juce::File getSampleLibraryFolder() override { return {}; }
    } owner;
    // The database is in place before the preset is loaded and saved, so the save can add the row
    // that is looked up below.
    host->database = std::make_unique<ZTDatabase> (&owner);
    loadOriginPreset();

    const auto saved = target / "Keeper.ztpreset";
    ASSERT_TRUE (files.savePresetAs (saved));

    // The latest entry comes first, under the file's name without its extension.
    const auto& recent = files.getRecentFiles().getEntries();
    ASSERT_FALSE (recent.isEmpty());
    EXPECT_EQ (recent.getFirst().url, juce::URL (saved));
    EXPECT_EQ (recent.getFirst().friendlyName, "Keeper");

    const auto row = host->database->getPresetByFileUrl (juce::URL (saved));
    EXPECT_GE (row.presetId, 0);
    EXPECT_EQ (row.name, "Keeper");
    EXPECT_EQ (files.getCurrentPresetId(), row.presetId);

    // Stored: a later run lists it too.
    ZTRecentFiles later (host->settings);
    // This second list is built from the host's settings alone, so an entry in it must have been
    // stored and not merely kept in memory.
    ASSERT_FALSE (later.getEntries().isEmpty());
    EXPECT_EQ (later.getEntries().getFirst().url, juce::URL (saved));
}

TEST_F (ZTFileManagerSaveTest, AFailedReplaceLeavesTheEarlierFileByteForByte)
{
    loadOriginPreset();
    const auto saved = target / "Kept.ztpreset";
    ASSERT_TRUE (files.savePresetAs (saved));
    juce::MemoryBlock earlier;
    ASSERT_TRUE (saved.loadFileAsData (earlier));
    const auto folderBefore = snapshotOf (target.get());

    // The preset has to differ from the file by now; otherwise a save that did overwrite it could
    // leave the same bytes and go unnoticed.
    host->presetTree.setProperty ("volume", 0.25, nullptr);
    host->presetTree.getChildWithName ("ui").setProperty ("width", 900, nullptr);
    const auto elsewhere = target / "Renamed.ztpreset";
    {
        // The disk fills up a few bytes into the new text.
        const ZTAtomicFileWriter::ScopedSimulatedDiskSpace full (40);
        // Two situations are tried while the disk is full: replacing an existing file and creating
        // a new one. The simulated limit ends with this block, which lets the later save succeed.
        EXPECT_FALSE (files.savePresetAs (saved));
        EXPECT_TRUE (files.getLastSaveError().contains ("No space left on device")) << files.getLastSaveError();
        EXPECT_FALSE (files.savePresetAs (elsewhere));
    }

    EXPECT_EQ (snapshotOf (target.get()), folderBefore) << "no temporary file and no half-written preset";
    EXPECT_FALSE (elsewhere.exists());
    // A failed save does not move the preset to a file that was never written.
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (saved));
    EXPECT_EQ (files.getPresetName(), "Kept");

    // A replaced file keeps the permissions its owner gave it.
    ASSERT_EQ (::chmod (saved.getFullPathName().toRawUTF8(), 0640), 0);
    // The same manager can save again after its failures, and the width of 900 shows that the new
    // contents arrived.
    ASSERT_TRUE (files.savePresetAs (saved));
    EXPECT_TRUE (saved.loadFileAsString().contains ("width=\"900\""));
    struct stat status {};
    ASSERT_EQ (::stat (saved.getFullPathName().toRawUTF8(), &status), 0);
    // The mask keeps the nine permission bits and removes the file type, so the value can be
    // compared with 0640 directly.
    EXPECT_EQ (status.st_mode & 0777, 0640u);
    EXPECT_EQ (snapshotOf (target.get()).size(), folderBefore.size());
}

TEST_F (ZTFileManagerSaveTest, TargetsThatCannotBeWrittenFailWithAMessageAndTouchNothing)
{
    loadOriginPreset();
    // The link in target leads to a file outside it. Its contents are compared at the end, because
    // writing through the link would change that file without altering the list of names in
    // target.
    const auto outside = target / "outside";
    ASSERT_TRUE (outside.createDirectory());
    ASSERT_TRUE ((outside.getChildFile ("Linked.ztpreset")).replaceWithText ("someone else's file"));
    ASSERT_TRUE ((outside.getChildFile ("Linked.ztpreset")).createSymbolicLink (target / "Linked.ztpreset", true));
    ASSERT_TRUE ((target / "Folder.ztpreset").createDirectory());

    struct Case
    {
        const char* name;
        juce::File file;
        const char* message;
    };
    // The longest name is 291 + 9 = 300 bytes with its extension, above the limit of 255. The
    // literal with the control character is split in two because the letters "ad" are hexadecimal
    // digits and would otherwise be read as part of the escape.
    const Case cases[] = {
        { "missing folder", target / "missing/Lead.ztpreset", "The folder does not exist" },
        { "a symbolic link", target / "Linked.ztpreset", "symbolic link" },
        { "a folder in the way", target / "Folder.ztpreset", "A folder is in the way" },
        { "no file", juce::File(), "The name is empty" },
        { "control characters", ZTSafePath::childOf (target.get(), juce::String ("Le\x01" "ad.ztpreset")), "control characters" },
        { "300 bytes", ZTSafePath::childOf (target.get(), juce::String::repeatedString ("x", 291) + ".ztpreset"), "255 bytes" },
    };

    const auto before = snapshotOf (target.get());
    // Both ways of saving go through the same cases, since each has to refuse the target before it
    // writes anything.
    for (const auto& c : cases)
    {
        EXPECT_FALSE (files.savePresetAs (c.file)) << c.name;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.name << ": " << files.getLastSaveError();
        EXPECT_FALSE (files.savePresetTreeAs (c.file)) << c.name;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.name << ": " << files.getLastSaveError();
    }
    EXPECT_EQ (snapshotOf (target.get()), before);
    EXPECT_EQ ((outside.getChildFile ("Linked.ztpreset")).loadFileAsString(), "someone else's file");
    // None of the refused saves moved the preset, which still belongs to the file it was loaded
    // from.
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (origin / "Lead.ztpreset"));
}

TEST_F (ZTFileManagerSaveTest, PresetNamesAreJoinedToTheChosenFolderLiterallyOrRefused)
{
    loadOriginPreset();
    struct Case
    {
        juce::String name;
        bool usable;
    };
    // A tilde is an ordinary character here and does not stand for the home folder. The last name
    // has just 150 characters, but each takes two bytes, so with the extension it comes to 309
    // bytes and is too long.
    const Case cases[] = {
        { "Lead", true },
        { "~", true },
        { "~Lead", true },
        { "Lead~", true },
        { "a/b", false },
        { "a\\b", false },
        { "..", false },
        { "../Escaped", false },
        { "~/Home", false },
        { "", false },
        { juce::String ("Tab\tName"), false },
        { juce::String::repeatedString ("\xc3\xa9", 150), false },
    };

    auto presetsAt = [] (const juce::File& folder) {
        return folder.findChildFiles (juce::File::findFiles, true, "*.ztpreset").size();
    };
    // The places where a misread name would land are counted in advance: the home folder for a
    // tilde, and the parent of target for "..". Both searches include subfolders.
    ASSERT_EQ (presetsAt (home.getHome()), 0);
    const auto presetsNearby = presetsAt (target.get().getParentDirectory());
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        const auto file = ZTPresetSaveName::fileIn (target.get(), c.name, ".ztpreset", result);
        EXPECT_EQ (result.wasOk(), c.usable) << "\"" << c.name << "\" " << result.getErrorMessage();
        if (! c.usable)
        {
            // A refused name gives an empty file together with a message, so no usable path is
            // left for a caller to save to by mistake.
            EXPECT_EQ (file, juce::File()) << c.name;
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty()) << c.name;
            continue;
        }

        EXPECT_EQ (file.getParentDirectory(), target.get()) << c.name;
        EXPECT_EQ (file.getFileName(), c.name + ".ztpreset");
        ASSERT_TRUE (files.savePresetAs (file)) << c.name << ": " << files.getLastSaveError();
        EXPECT_TRUE (file.existsAsFile()) << c.name;
    }
    EXPECT_EQ (presetsAt (home.getHome()), 0);
    // Four of the names are usable, and each has to produce a file of its own directly in target.
    // Two names sharing a file, or one landing elsewhere, would break one of these counts.
    EXPECT_EQ (presetsAt (target.get().getParentDirectory()), presetsNearby + 4);
    EXPECT_EQ (target.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 4);
}

TEST_F (ZTFileManagerSaveTest, AFolderWithoutWritePermissionRefusesTheSave)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser; the read-only file system case covers it";

    loadOriginPreset();
    const auto folder = target / "locked";
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.setReadOnly (true));
    EXPECT_FALSE (files.savePresetAs (folder.getChildFile ("Lead.ztpreset")));
    EXPECT_TRUE (files.getLastSaveError().contains ("Permission denied")) << files.getLastSaveError();
    // Exporting a bundle meets the same locked folder and must not leave a partly built bundle
    // behind either.
    EXPECT_FALSE (files.exportPresetBundle (folder.getChildFile ("Lead.ztbundle")));
    EXPECT_TRUE (snapshotOf (folder).empty());
    folder.setReadOnly (false);
}

TEST_F (ZTFileManagerSaveTest, RealFileSystemsThatAreReadOnlyOrFullRefuseTheSave)
{
    loadOriginPreset();
    struct Case
    {
        const char* name;
        bool readOnly;
        int kilobytes;
        const char* message;
    };
    const Case cases[] = { { "read-only", true, 64, "Read-only file system" }, { "full", false, 4, "No space left" } };

    for (const auto& c : cases)
    {
        const auto mountPoint = target / c.name;
        // The mount lasts for one pass of the loop, so the files checked at the end of the pass
        // are those on the small disk and not those of the folder beneath it.
        const ZTScopedSmallFileSystem fileSystem (mountPoint, c.readOnly, c.kilobytes);
        if (! fileSystem.isMounted())
            GTEST_SKIP() << "this environment may not mount a file system";

        // A preset bigger than the disk.
        host->presetTree.setProperty ("notes", juce::String::repeatedString ("0123456789", 800), nullptr);
        // The notes alone take 800 * 10 = 8000 bytes, more than the 4 * 1024 = 4096 of the full
        // disk. The read-only disk has 64 kB and would have room, so there the refusal comes from
        // the way it is mounted.
        EXPECT_FALSE (files.savePresetAs (mountPoint.getChildFile ("Lead.ztpreset"))) << c.name;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.name << ": " << files.getLastSaveError();
        EXPECT_FALSE (files.exportPresetBundle (mountPoint.getChildFile ("Lead.ztbundle"))) << c.name;
        EXPECT_TRUE (files.getLastSaveError().contains (c.message)) << c.name << ": " << files.getLastSaveError();
        EXPECT_TRUE (snapshotOf (mountPoint).empty()) << c.name;
    }
}

TEST_F (ZTFileManagerSaveTest, SavingTheTreeKeepsEveryAttributeAndRenamesThePreset)
{
    loadOriginPreset();
    host->presetTree.setProperty ("_uid", "kept", nullptr);
    // Taken before the save as an independent copy, so later changes to the live tree cannot
    // affect the comparison.
    const auto live = host->presetTree.createXml();

    // The extension does not choose the format: the file holds the preset's XML whatever it is
    // called. Unlike savePresetAs(), this way of saving also keeps the attributes with a leading
    // underscore.
    const auto saved = target / "Instrument.sfz";
    ASSERT_TRUE (files.savePresetTreeAs (saved));
    auto document = savedDocument (saved);
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->isEquivalentTo (live.get(), false));
    EXPECT_TRUE (privateAttributesOf (*document).contains ("Zentaro@_uid"));
    EXPECT_TRUE (saved.loadFileAsString().startsWith ("<?xml"));

    EXPECT_EQ (files.getPresetName(), "Instrument");
    EXPECT_EQ (files.getCurrentUrl(), juce::URL (saved));
    EXPECT_EQ (juce::File (files.getPresetFolderPath()), target.get());
}

TEST_F (ZTFileManagerSaveTest, ReferencesResolveAgainstThePresetFolderThenTheSampleFolder)
{
    loadOriginPreset();
    // The sample folder receives a file that the preset's folder lacks, so finding it proves that
    // the second place was searched.
    const auto samples = target / "Elsewhere";
    ASSERT_TRUE ((samples.getChildFile ("only-here.wav")).create());
    ASSERT_TRUE ((samples.getChildFile ("sub")).createDirectory());
    ASSERT_TRUE (ZTSafePath::childOf (origin.get(), "~literal.wav").create());
    // The path is stored in the tree as an attribute and read back from there.
    files.setSamplePath (samples.getFullPathName());
    EXPECT_EQ (host->presetTree.getProperty ("_samplePath").toString(), samples.getFullPathName());
    EXPECT_EQ (files.getSamplePath(), samples.getFullPathName());

    struct Case
    {
        juce::String reference;
        juce::File resolved;
    };
    // The preset's folder is tried before the sample folder, and backslashes are read as
    // separators. A reference that leads to a folder counts as not found, while a full path is
    // returned even when no such file exists.
    const Case cases[] = {
        { "Samples/s0.wav", origin / "Samples/s0.wav" },
        { "Samples\\s1.wav", origin / "Samples/s1.wav" },
        { "only-here.wav", samples.getChildFile ("only-here.wav") },
        { "~literal.wav", ZTSafePath::childOf (origin.get(), "~literal.wav") },
        { "sub", {} },
        { "nowhere.wav", {} },
        { "", {} },
        { "/no/such/file.wav", juce::File ("/no/such/file.wav") }, // a full path names itself
    };
    for (const auto& c : cases)
        EXPECT_EQ (files.resolveReferencedFile (c.reference), c.resolved) << c.reference;

    // The result is a full path in spite of the method's name, and an empty string when no file is
    // found.
    EXPECT_EQ (files.getFileRelativeToPreset ("only-here.wav"), (samples.getChildFile ("only-here.wav")).getFullPathName());
    EXPECT_EQ (files.getFileRelativeToPreset ("Samples\\s0.wav"), (origin / "Samples/s0.wav").getFullPathName());
    EXPECT_EQ (files.getFileRelativeToPreset ("sub"), juce::String());
}

TEST_F (ZTFileManagerSaveTest, TheModelAddsErrorLinesToTheCurrentLoadsResults)
{
    loadOriginPreset();
    // The load has already left lines of its own, so the new error is expected as one more entry
    // at the end of the list.
    const auto before = files.getLoadingStatus().getMessages().size();
    files.reportLoadingError ("A binding names no control.");
    const auto messages = files.getLoadingStatus().getMessages();
    ASSERT_EQ (messages.size(), before + 1);
    const ZTSampleLoadingStatus::Entry expected { "A binding names no control.", true };
    EXPECT_EQ (messages.back(), expected);
}

TEST_F (ZTFileManagerSaveTest, AFileFoundOnlyInTheRememberedSampleFolderIsWrittenRelativeToTheSavedFile)
{
    loadOriginPreset(); // writes the samples
    // The sample does not lie beside this preset, and the document's plain "s0.wav" is found only
    // through the folder named in _samplePath.
    const auto preset = target / "Bare.ztpreset";
    ASSERT_TRUE (preset.replaceWithText ("<Zentaro _samplePath='" + (origin / "Samples").getFullPathName()
                                         + "'><groups><group><sample path='s0.wav' rootNote='60'/></group></groups></Zentaro>"));
    ASSERT_TRUE (load (preset));
    ASSERT_EQ (host->getNumEngineSounds(), 1);

    // Saved beside itself: the remembered folder is not saved, so the path must say it.
    const auto saved = target / "Bare again.ztpreset";
    ASSERT_TRUE (files.savePresetAs (saved));
    auto document = savedDocument (saved);
    ASSERT_NE (document, nullptr);
    // Had the path been written as plain "s0.wav", it would now point into target, where there is
    // no such file.
    EXPECT_EQ (target.get().getChildFile (attributeAt (*document, "sample", "path")), origin / "Samples/s0.wav");

    host.reset();
    host = std::make_unique<ZTTestFileManagerHost>();
    ASSERT_TRUE (host->fileManager.loadPresetFromUrl (juce::URL (saved), {}, {}, false, 3).success);
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([this] { return ! host->fileManager.isLoadInProgress(); }));
    EXPECT_EQ (host->getNumEngineSounds(), 1);
}
