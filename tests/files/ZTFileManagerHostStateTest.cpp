/*
 * Saves a file manager's state as XML, packs it into the binary block a host stores and gives it
 * back to the same or another file manager, then checks what was loaded. Paths in the library are
 * saved with a placeholder for its root, so a second host with another library folder can play the
 * other computer. Facts about the sample files may reach the tree after a load has ended, so tests
 * that compare whole states wait for both. The other tests give states that are broken, early,
 * sent from another thread, or whose files have moved or gone.
 */
#include "ZTFileManagerTestSupport.h"

#include "files/ZTHostStateDocument.h"
#include "foundation/ZTFolders.h"

namespace
{
struct ZTFileManagerHostStateTest : ::testing::Test
{
    // The order of the members matters: the library path needs temp, the host needs the library,
    // and files refers into the host. Destruction runs in reverse, so the host goes before the
    // folders it uses.
    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    const juce::File library = temp / "Sample Libraries";
    std::unique_ptr<ZTTestFileManagerHost> host = makeHost (library);
    // Bound once to the first host, so that host must not be replaced during a test; tests needing
    // another instance make their own.
    ZTFileManager& files = host->fileManager;

    // The library folder is set before anything loads, since saved paths are resolved against it.
    // Also used for second instances, which may share the folder or have their own.
    static std::unique_ptr<ZTTestFileManagerHost> makeHost (const juce::File& libraryFolder)
    {
        libraryFolder.createDirectory();
        auto h = std::make_unique<ZTTestFileManagerHost>();
        h->fileManager.setSampleLibraryFolder (libraryFolder.getFullPathName());
        return h;
    }

    /** A preset file of two zones with its samples beside it. */
    static juce::File writePreset (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        // The two zones are the 2 that later checks of getNumEngineSounds() expect.
        ZTTestPresetWriter::makePreset (file.getParentDirectory(), 2)->writeTo (file);
        return file;
    }

    static bool waitForLoad (ZTFileManager& manager)
    {
        // Both conditions are needed: no load is in progress before one has begun either, as when
        // a state is still on its way from another thread.
        return ZTTestFileManagerHost::runUntil ([&manager] {
            return ! manager.isLoadInProgress()
                   && manager.getLoadingStatus().getCode() == ZTSampleLoadingStatus::initialLoadComplete;
        });
    }

    /** The sample files' facts land in the tree as the files open, maybe after the load ends. */
    static bool waitForFileFacts (const juce::ValueTree& tree)
    {
        return ZTTestFileManagerHost::runUntil ([&tree] { return hasFileFacts (tree); }, 2000);
    }

    // Looks at _fileLength alone as the sign that a sample's facts have arrived. A tree without
    // groups or samples gives true at once, so this says something only after zones were loaded.
    static bool hasFileFacts (const juce::ValueTree& tree)
    {
        for (const auto& group : tree.getChildWithName ("groups"))
            for (const auto& sample : group)
                if (! sample.hasProperty ("_fileLength"))
                    return false;
        return true;
    }

    // Opens a preset as a user would and returns true once the load has finished. If the load is
    // refused, the wait is skipped. The file serves as both the URL and the canonical URL.
    bool open (const juce::File& preset)
    {
        const juce::URL url (preset);
        return files.loadPresetFromUrl (url, url, {}, false, ZTSampleLoadingStatus::contextUserAction).success
               && waitForLoad (files);
    }

    static juce::MemoryBlock blockOf (const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        ZTHostStateDocument::writeBlock (state, block);
        return block;
    }

    // Enters where a host would: raw bytes with an int size.
    static void restore (ZTFileManager& manager, const juce::MemoryBlock& block)
    {
        manager.setStateInformation (block.getData(), (int) block.getSize());
    }
};
} // namespace

TEST_F (ZTFileManagerHostStateTest, BeforeAnyLoadTheStateNamesTheProgramAndNoLibrary)
{
    files.initialise();
    const auto state = files.createStateXml (true);
    EXPECT_EQ (state->getStringAttribute ("_presetName"), "Zentaro 1.22.0 (Test)");
    // With no library loaded the id is written as -1 rather than left out. The scale file below is
    // the opposite case: with none set, its attribute is missing.
    EXPECT_EQ (state->getStringAttribute ("_sampleLibraryId"), "-1");
    EXPECT_EQ (state->getStringAttribute ("_tuningA69Frequency"), "440.0");
    EXPECT_FALSE (state->hasAttribute ("_tuningSclFile"));
}

TEST_F (ZTFileManagerHostStateTest, RoundTripsIntoAFreshInstanceWhoseLibraryLiesElsewhere)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Keys/Soft.ztpreset"))));
    // Both instances wait for the facts because the comparison at the end also counts the order of
    // attributes.
    ASSERT_TRUE (waitForFileFacts (host->presetTree));
    const auto saved = files.createStateXml (true);
    EXPECT_EQ (saved->getStringAttribute ("_presetName"), "Soft");
    // The library folder at the start of the path is replaced by the placeholder and the rest
    // stays, so the state does not depend on where this computer keeps its library.
    EXPECT_EQ (saved->getStringAttribute ("_libraryUrl"), "file://{instrumentLibraryRoot}/Keys/Soft.ztpreset");
    EXPECT_EQ (saved->getStringAttribute ("_libraryCanonicalUrl"), "file://{instrumentLibraryRoot}/Keys/Soft.ztpreset");
    EXPECT_EQ (saved->getStringAttribute ("_samplePath"), "{instrumentLibraryRoot}/Keys");

    // The project opens on a computer whose library folder is another one.
    const auto otherLibrary = temp / "Elsewhere/Libraries";
    // The first library still exists, so finding the samples proves little. The checks below
    // require the paths to lie in the copy.
    ASSERT_TRUE (library.copyDirectoryTo (otherLibrary));
    auto other = makeHost (otherLibrary);
    restore (other->fileManager, blockOf (*saved));
    ASSERT_TRUE (waitForLoad (other->fileManager));
    ASSERT_TRUE (waitForFileFacts (other->presetTree));

    EXPECT_EQ (other->getNumEngineSounds(), 2);
    EXPECT_EQ (other->fileManager.getPresetName(), "Soft");
    EXPECT_EQ (juce::File (other->fileManager.getSamplePath()), otherLibrary.getChildFile ("Keys"));
    EXPECT_EQ (other->fileManager.getCurrentUrl().getLocalFile(), otherLibrary.getChildFile ("Keys/Soft.ztpreset"));

    // The folders differ, but the placeholder hides that, so saving again must give the same
    // document.
    const auto savedAgain = other->fileManager.createStateXml (true);
    EXPECT_TRUE (savedAgain->isEquivalentTo (saved.get(), false))
        << savedAgain->toString() << "\n" << saved->toString();
}

TEST_F (ZTFileManagerHostStateTest, AStateFromAnotherSystemFindsItsSamplesInThisLibrary)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Keys/Soft.ztpreset"))));
    const auto saved = files.createStateXml (true);

    // How other computers write the sample folder of the same library preset.
    for (const auto* samplePath : {
             "{instrumentLibraryRoot}\\Keys",
             "C:\\Users\\ann\\AppData\\Roaming\\Quenfold\\Zentaro\\Sample Libraries\\Keys",
             "/home/ann/.config/Quenfold/Zentaro/Sample Libraries/Keys",
             "~/.config/Quenfold/Zentaro/Sample Libraries/Keys",
             "/Users/ann/Music/Audio Music Apps/Quenfold/Zentaro/Sample Libraries/Keys",
         })
    {
        SCOPED_TRACE (samplePath);
        // A fresh copy for each path, so the state differs from the saved one in _samplePath
        // alone.
        auto state = std::make_unique<juce::XmlElement> (*saved);
        state->setAttribute ("_samplePath", samplePath);
        // Set by hand so that a false afterwards is the work of the restore and not just the
        // starting value.
        files.getLoadingStatus().offerMissingLibrary = true;

        restore (files, blockOf (*state));
        ASSERT_TRUE (waitForLoad (files));
        EXPECT_FALSE (files.getLoadingStatus().offerMissingLibrary.load());
        EXPECT_EQ (host->getNumEngineSounds(), 2);
        // Windows, Linux and macOS forms, a home shortcut and a placeholder with a backslash must
        // all end at the Keys folder of this library, although the written folders belong to other
        // computers.
        EXPECT_EQ (juce::File (files.getSamplePath()), library.getChildFile ("Keys"));
    }
}

TEST_F (ZTFileManagerHostStateTest, ASaveAsTheLoadEndsHasTheFilesFactsThatTheMessageThreadWritesLater)
{
    const auto preset = writePreset (library.getChildFile ("Keys/Soft.ztpreset"));
    const juce::URL url (preset);
    // Started directly rather than through open(), whose wait would let the message thread write
    // the facts this test needs to find missing.
    ASSERT_TRUE (files.loadPresetFromUrl (url, url, {}, false, ZTSampleLoadingStatus::contextUserAction).success);

    // Every change of the tree from here on comes from the load's files.
    struct ThreadRecorder : juce::ValueTree::Listener
    {
        // A value tree calls its listeners on the thread that sets the property, so the thread
        // seen here is the one that made the change.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& name) override
        {
            ++changes;
            if (! juce::MessageManager::existsAndIsCurrentThread())
                offMessageThread.add (name.toString());
        }
        std::atomic<int> changes { 0 };
        juce::StringArray offMessageThread;
    } recorder;
    // Another handle to the same tree data. Listeners belong to the handle they were added to, so
    // the same variable must be used to remove the recorder.
    auto tree = host->presetTree;
    tree.addListener (&recorder);

    // The loading thread ends the load while nothing has run on the message thread yet.
    for (int i = 0; i < 10000 && files.isLoadInProgress(); ++i)
        juce::Thread::sleep (1);
    ASSERT_FALSE (files.isLoadInProgress());
    // The tree has no facts yet, so those found in the saved state below must have been added
    // while saving.
    EXPECT_FALSE (hasFileFacts (tree));

    const auto saved = files.createStateXml (true);
    auto* groups = saved->getChildByName ("groups");
    ASSERT_NE (groups, nullptr);
    int samples = 0;
    for (auto* group : groups->getChildIterator())
    {
        for (auto* sample : group->getChildIterator())
        {
            ++samples;
            // 0.05 seconds at 44100 samples a second are 2205 samples. The text is compared, so
            // the value must be written as a whole number.
            EXPECT_EQ (sample->getStringAttribute ("_fileLength"), juce::String ((int) (0.05 * 44100.0)))
                << sample->toString();
            // Compared as a number, so it does not matter whether the text has decimals.
            EXPECT_EQ (sample->getDoubleAttribute ("_fileSampleRate"), 44100.0) << sample->toString();
            EXPECT_EQ (sample->getStringAttribute ("_fileLoopStart"), "0") << sample->toString();
            EXPECT_EQ (sample->getStringAttribute ("_fileLoopEnd"), "0") << sample->toString();
        }
    }
    // Without this count, a state with empty groups would pass the loops above unchecked.
    EXPECT_EQ (samples, 2);

    // The zones write the same facts on the message thread, and only there.
    ASSERT_TRUE (waitForFileFacts (tree));
    // Shows that the recorder did hear the writes. Otherwise the empty list of other threads would
    // prove nothing.
    EXPECT_GT (recorder.changes.load(), 0);
    EXPECT_TRUE (recorder.offMessageThread.isEmpty()) << recorder.offMessageThread.joinIntoString (", ");
    const auto savedLater = files.createStateXml (true);
    // Here true ignores the order of attributes: the facts got into the two documents by different
    // ways, and their values are what must agree.
    EXPECT_TRUE (savedLater->isEquivalentTo (saved.get(), true)) << savedLater->toString() << "\n" << saved->toString();
    tree.removeListener (&recorder);
}

TEST_F (ZTFileManagerHostStateTest, APresetOutsideTheLibraryKeepsItsFullPaths)
{
    // The first folder's name begins with the library folder's own name. Comparing just the start
    // of the text would wrongly place it inside the library and save "{instrumentLibraryRoot}
    // Old".
    for (const auto& folder : { temp / "Sample Libraries Old", temp / "Elsewhere" })
    {
        const auto preset = writePreset (folder.getChildFile ("Soft.ztpreset"));
        ASSERT_TRUE (open (preset));
        const auto saved = files.createStateXml (true);
        EXPECT_EQ (saved->getStringAttribute ("_samplePath"), folder.getFullPathName());
        // Compared as a file rather than as text, because a URL may write the spaces in the folder
        // name as escapes.
        EXPECT_EQ (juce::URL (saved->getStringAttribute ("_libraryUrl")).getLocalFile(), preset);
    }
}

TEST_F (ZTFileManagerHostStateTest, ThePresetFileFormHasNoPrivateAttributesDownToTenLevels)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Soft.ztpreset"))));
    auto node = host->presetTree;
    // Builds a chain in which the root is level 0 and each node has one child. Levels 0 to 11
    // carry one private and one ordinary property, and a bare node ends the chain.
    for (int level = 0; level <= 11; ++level)
    {
        node.setProperty ("_uid", level, nullptr);
        node.setProperty ("kept", level, nullptr);
        auto child = juce::ValueTree ("level");
        node.appendChild (child, nullptr);
        // The handle moves on to the child, which is already attached, so the next properties land
        // in the same tree.
        node = child;
    }

    // With false the result is the form of a preset file, without the name and paths that a host
    // state adds.
    const auto saved = files.createStateXml (false);
    EXPECT_FALSE (saved->hasAttribute ("_presetName"));
    EXPECT_FALSE (saved->hasAttribute ("_samplePath"));
    auto* element = saved.get();
    for (int level = 0; level <= 11; ++level, element = element->getChildByName ("level"))
    {
        ASSERT_NE (element, nullptr) << level;
        // Private attributes are removed from levels 0 to 10 and remain at level 11. The chain
        // goes one level past the limit to show where it lies.
        EXPECT_EQ (element->hasAttribute ("_uid"), level > 10) << level;
        EXPECT_TRUE (element->hasAttribute ("kept")) << level;
    }
}

TEST_F (ZTFileManagerHostStateTest, AStateWhoseTuningFileIsADeviceLoadsWithoutIt)
{
    // A state once found to hang the restore: its scale file is /dev/zero, which never ends.
    const auto fixture = juce::File (ZT_FILES_FIXTURES).getChildFile ("preset-tuning-file-is-a-device.xml");
    const auto state = juce::parseXML (fixture);
    ASSERT_NE (state, nullptr);

    ZTLogCapture log (ZTLog::levelWarning);
    restore (files, blockOf (*state));
    // Reading the device would never end, so the load finishing at all is part of the check. The
    // scale file is then left unset and the refusal is logged once.
    ASSERT_TRUE (waitForLoad (files));
    EXPECT_EQ (host->tuning.getScaleFile(), juce::URL());
    EXPECT_EQ (log.linesContaining ("readSCLUrl() error: the scale file \"/dev/zero\" is not a regular file").size(), 1)
        << log.getLines().joinIntoString ("\n");
}

TEST_F (ZTFileManagerHostStateTest, APresetFileWhoseTextIsNotUtf8LoadsWithReplacementCharacters)
{
    // Written by a tool in Latin-1: the accented letter becomes U+FFFD, and the rest of the
    // document reads as written.
    const auto preset = library.getChildFile ("Latin.ztpreset");
    // Held as bytes in a std::string because \xe9 alone is not valid UTF-8. The hex escape ends at
    // the quote that follows it.
    const std::string text = "<Zentaro><groups/><ui><tab><labeled-knob label=\"Caf\xe9\" value=\"0.5\"/></tab></ui></Zentaro>";
    // Writes the bytes as they are, with no conversion that could repair the text before it is
    // loaded.
    ASSERT_TRUE (preset.replaceWithData (text.data(), text.size()));

    ASSERT_TRUE (open (preset));
    const auto knob = host->presetTree.getChildWithName ("ui").getChild (0).getChild (0);
    // EF BF BD is U+FFFD in UTF-8: the single byte E9 becomes one replacement character, and the
    // attribute still ends at its quote.
    EXPECT_EQ (knob["label"].toString(), juce::String::fromUTF8 ("Caf\xef\xbf\xbd"));
    EXPECT_EQ (knob["value"].toString(), "0.5");
}

TEST_F (ZTFileManagerHostStateTest, AProcessingInstructionBeforeTextNeitherHangsAPresetNorAState)
{
    // Found by fuzzing: the framework's parser never returned from this document.
    const auto fixture = juce::File (ZT_FILES_FIXTURES).getChildFile ("preset-processing-instruction-before-text.xml");
    const auto preset = library.getChildFile ("Instruction.ztpreset");
    ASSERT_TRUE (fixture.copyFileTo (preset));
    ASSERT_TRUE (open (preset));
    EXPECT_TRUE (host->presetTree.getChildWithName ("groups").isValid());

    const auto text = fixture.loadFileAsString();
    // Packed by hand, because blockOf() takes a parsed element and this text is the one the
    // framework's parser does not return from.
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    // The length counts the closing zero byte and is stored in little-endian order. A text of 100
    // bytes gives 101 here and a block of 4 + 4 + 101 = 109 bytes.
    const auto count = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.getNumBytesAsUTF8() + 1);
    block.append (&count, 4);
    block.append (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
    restore (files, block);
    ASSERT_TRUE (waitForLoad (files));
    // A preset opened from a file is named after it, so an empty name shows that the block has
    // taken the place of the one opened above.
    EXPECT_EQ (files.getPresetName(), "");
}

TEST_F (ZTFileManagerHostStateTest, ABrokenBlockIsLoggedAndTheCurrentPresetStays)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Soft.ztpreset"))));
    const auto tree = host->presetTree;
    const auto good = blockOf (*files.createStateXml (true));

    // Returns a copy of the good block with four bytes replaced, so each broken block has a single
    // thing wrong with it.
    auto withBytes = [&good] (size_t offset, const char* bytes) {
        juce::MemoryBlock block (good);
        block.copyFrom (bytes, (int) offset, 4);
        return block;
    };
    // In turn: a header with no text after it, a wrong mark at the start, and a length of zero.
    const juce::MemoryBlock broken[] = { juce::MemoryBlock (good.getData(), 8), withBytes (0, "ABCD"), withBytes (4, "\0\0\0\0") };

    for (const auto& block : broken)
    {
        ZTLogCapture log;
        restore (files, block);
        // The condition is never true, so this runs for its full time and gives a load started by
        // mistake the chance to show.
        ZTTestFileManagerHost::runUntil ([] { return false; }, 50);
        EXPECT_EQ (log.linesContaining ("setStateInformation(): Unable to get XML from binary data. Not storing the data or anything").size(), 1);
        // Value trees compare equal when they share the same data, so this also rules out a reload
        // that gives equal content.
        EXPECT_EQ (host->presetTree, tree);
        EXPECT_EQ (host->getNumEngineSounds(), 2);
        EXPECT_EQ (files.getPresetName(), "Soft");
    }
}

TEST_F (ZTFileManagerHostStateTest, AStateGivenDuringTheStartUpDelayIsAppliedAtTheFirstTickAfterIt)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Soft.ztpreset"))));
    const auto state = blockOf (*files.createStateXml (true));

    auto fresh = makeHost (library);
    auto& manager = fresh->fileManager;
    // Holds the host inside its start-up delay. The state is accepted but must wait, as the log
    // line confirms.
    fresh->pastStartupDelay = false;
    {
        ZTLogCapture log;
        restore (manager, state);
        EXPECT_EQ (log.linesContaining ("setStateInformation(): We are still in the embargo stage.").size(), 1);
    }

    manager.timerCallback();
    // Gives a load begun too early time to add sounds before they are counted.
    ZTTestFileManagerHost::runUntil ([] { return false; }, 50);
    EXPECT_EQ (fresh->getNumEngineSounds(), 0);
    EXPECT_FALSE (manager.isInitialLoadDone());

    fresh->pastStartupDelay = true;
    manager.timerCallback();
    // Checked before waiting for the load: the flag turns true when the waiting state is taken up,
    // not when its samples are ready.
    EXPECT_TRUE (manager.isInitialLoadDone());
    ASSERT_TRUE (waitForLoad (manager));
    EXPECT_EQ (fresh->getNumEngineSounds(), 2);
    EXPECT_EQ (manager.getPresetName(), "Soft");
}

TEST_F (ZTFileManagerHostStateTest, AStateFromAHostThreadIsAppliedOnTheMessageThread)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Soft.ztpreset"))));
    const auto state = blockOf (*files.createStateXml (true));
    auto fresh = makeHost (library);

    std::unique_ptr<juce::XmlElement> savedOnHostThread;
    // The lambda uses the block and the host by reference. Both outlive it because this thread
    // goes on to wait for the load, and that wait also lets the state be applied here.
    juce::Thread::launch ([&] { restore (fresh->fileManager, state); });
    ASSERT_TRUE (waitForLoad (fresh->fileManager));
    EXPECT_EQ (fresh->fileManager.getPresetName(), "Soft");

    // Saving on a host thread reads what the message thread last published.
    juce::WaitableEvent saved;
    juce::Thread::launch ([&] {
        savedOnHostThread = fresh->fileManager.createStateXml (true);
        saved.signal();
    });
    // This blocks the message thread, so the save must finish without its help; a save that waited
    // for it would use up the five seconds and fail. The signal also makes the result ready to be
    // read here.
    ASSERT_TRUE (saved.wait (5000));
    EXPECT_EQ (savedOnHostThread->getStringAttribute ("_presetName"), "Soft");
    // The preset lies directly in the library folder, so the path relative to the root is a single
    // dot.
    EXPECT_EQ (savedOnHostThread->getStringAttribute ("_samplePath"), "{instrumentLibraryRoot}/.");
}

TEST_F (ZTFileManagerHostStateTest, LegacyNamesAreReadAndAMissingSampleFolderIsOffered)
{
    const auto preset = writePreset (temp / "Old/Soft.ztpreset");
    auto state = juce::parseXML (preset.loadFileAsString());
    state->setAttribute ("presetName", "From an old version");
    // Names a folder that was never created, while the preset and its samples do exist in another
    // place. The load has to end, but with the missing library on offer.
    state->setAttribute ("samplePath", (temp / "Gone").getFullPathName());
    state->setAttribute ("libraryUrl", juce::URL (preset).toString (false));

    restore (files, blockOf (*state));
    ASSERT_TRUE (waitForLoad (files));

    // The name given in the state wins over the one the file would give, which is "Soft".
    EXPECT_EQ (files.getPresetName(), "From an old version");
    EXPECT_EQ (files.getCurrentUrl().getLocalFile(), preset);
    EXPECT_TRUE (files.getLoadingStatus().offerMissingLibrary.load());

    // A state carrying both names keeps the current one.
    state->setAttribute ("_samplePath", preset.getParentDirectory().getFullPathName());
    restore (files, blockOf (*state));
    ASSERT_TRUE (waitForLoad (files));
    EXPECT_FALSE (files.getLoadingStatus().offerMissingLibrary.load());
    EXPECT_EQ (host->getNumEngineSounds(), 2);
    EXPECT_EQ (juce::File (files.getSamplePath()), preset.getParentDirectory());
}

TEST_F (ZTFileManagerHostStateTest, AStateFromAnUnpackedArchiveUnpacksItAgain)
{
    // Gives the database no library folder of its own. The database is there because the folder of
    // an unpacked archive is recorded in it, which the last check looks up.
    struct NoLibraryOwner : ZTDatabase::Owner
    {
        juce::File getSampleLibraryFolder() override { return {}; }
    } owner;
    host->database = std::make_unique<ZTDatabase> (&owner);

    // The archive as it was installed from; the folder it was unpacked into is gone.
    const auto contents = temp / "Archive contents";
    const auto preset = writePreset (contents.getChildFile ("Soft.ztpreset"));
    const auto archive = temp / "Keys.ztlibrary";
    {
        // The braces close the output stream, so the archive is complete on disk before the
        // restore opens it.
        juce::ZipFile::Builder builder;
        // The files are stored by name alone, so the preset and its samples lie at the top level
        // of the archive.
        for (const auto& file : contents.findChildFiles (juce::File::findFiles, false))
            builder.addFile (file, 0, file.getFileName());
        juce::FileOutputStream out (archive);
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }
    // Just a path; the folder is not created. The state's sample path and library URL both point
    // into it, and the canonical URL alone leads to something that exists, the archive.
    const auto goneFolder = getTemporaryFilesFolder().getChildFile ("temp_0dead");

    auto state = juce::parseXML (preset.loadFileAsString());
    state->setAttribute ("_presetName", "Soft");
    state->setAttribute ("_samplePath", goneFolder.getFullPathName());
    state->setAttribute ("_libraryUrl", juce::URL (goneFolder.getChildFile ("Soft.ztpreset")).toString (false));
    state->setAttribute ("_libraryCanonicalUrl", juce::URL (archive).toString (false));
    restore (files, blockOf (*state));
    ASSERT_TRUE (waitForLoad (files));

    const juce::File unpacked (files.getSamplePath());
    EXPECT_NE (unpacked, goneFolder);
    EXPECT_TRUE (unpacked.getChildFile ("s0.wav").existsAsFile());
    EXPECT_EQ (host->getNumEngineSounds(), 2);
    // The old URL is replaced by one in the new folder, which keeps the preset's file name.
    EXPECT_EQ (files.getCurrentUrl().getLocalFile(), unpacked.getChildFile ("Soft.ztpreset"));
    EXPECT_FALSE (files.getLoadingStatus().offerMissingLibrary.load());
    // An id of 0 or more means the new folder was found in the database.
    EXPECT_GE (host->database->getTempDirectoryByPath (unpacked.getFullPathName()).tempDirectoryId, 0);
}

TEST_F (ZTFileManagerHostStateTest, AStateWaitingToBeAppliedIsTheStateThatIsSaved)
{
    ASSERT_TRUE (open (writePreset (library.getChildFile ("Keys/Soft.ztpreset"))));
    ASSERT_TRUE (waitForFileFacts (host->presetTree));
    const auto given = files.createStateXml (true);

    auto fresh = makeHost (library);
    auto& manager = fresh->fileManager;
    // Keeps the state waiting, so the saves below happen before any of it has been loaded.
    fresh->pastStartupDelay = false;
    restore (manager, blockOf (*given));

    // Saved now, on the message thread or the host's, the project keeps what it was given.
    EXPECT_TRUE (manager.createStateXml (true)->isEquivalentTo (given.get(), false));
    std::unique_ptr<juce::XmlElement> savedOnHostThread;
    juce::WaitableEvent saved;
    juce::Thread::launch ([&] {
        savedOnHostThread = manager.createStateXml (true);
        saved.signal();
    });
    // The message thread stands still here, so the waiting state must be readable from another
    // thread without it.
    ASSERT_TRUE (saved.wait (5000));
    EXPECT_TRUE (savedOnHostThread->isEquivalentTo (given.get(), false)) << savedOnHostThread->toString();

    // The preset file form is still the live tree's.
    EXPECT_EQ (manager.createStateXml (false)->getChildByName ("groups"), nullptr);

    // An invalid block withdraws it; a valid one after that waits again.
    const char broken[] = "not a state";
    // The size includes the closing zero byte. The bytes are no valid block, and the missing
    // groups in the next save show that the earlier state is no longer waiting.
    manager.setStateInformation (broken, (int) sizeof (broken));
    EXPECT_EQ (manager.createStateXml (true)->getChildByName ("groups"), nullptr);
    restore (manager, blockOf (*given));

    fresh->pastStartupDelay = true;
    // This tick takes up the state given last. The single group checked below would be doubled if
    // the earlier one had been applied as well.
    manager.timerCallback();
    ASSERT_TRUE (waitForLoad (manager));
    ASSERT_TRUE (waitForFileFacts (fresh->presetTree));
    const auto afterLoad = manager.createStateXml (true);
    EXPECT_EQ (afterLoad->getChildByName ("groups")->getNumChildElements(), 1);
    EXPECT_TRUE (afterLoad->isEquivalentTo (given.get(), false)) << afterLoad->toString() << "\n" << given->toString();

    // Applied, it no longer stands in for the live tree.
    fresh->presetTree.setProperty ("editedAfterTheLoad", "yes", nullptr);
    EXPECT_EQ (manager.createStateXml (true)->getStringAttribute ("editedAfterTheLoad"), "yes");
}

TEST_F (ZTFileManagerHostStateTest, AMissingLibraryIsRelinkedOnlyToTheLibraryTheStateNames)
{
    // The database asks this object for the library folder, so the folder is set before the
    // database is made.
    struct LibraryOwner : ZTDatabase::Owner
    {
        juce::File folder;
        juce::File getSampleLibraryFolder() override { return folder; }
    } owner;
    owner.folder = library;
    host->database = std::make_unique<ZTDatabase> (&owner);
    auto& database = *host->database;

    const auto keys = library.getChildFile ("Keys.ztbundle");
    writePreset (keys.getChildFile ("Soft.ztpreset"));
    // Gives the library a name of its own, apart from its folder. The drums library has no such
    // file.
    keys.getChildFile ("ZTLibraryInfo.xml").replaceWithText (R"(<ZentaroLibraryInfo name="Keys Library"/>)");
    const auto drums = library.getChildFile ("Drums.ztbundle");
    writePreset (drums.getChildFile ("Kit.ztpreset"));

    auto openLibrary = [this] (const juce::File& folder) {
        return files.openFile (juce::URL (folder), false, false, ZTSampleLoadingStatus::contextUserAction).success
               && waitForLoad (files);
    };
    ASSERT_TRUE (openLibrary (keys));
    const int keysId = files.getCurrentLibraryId();
    ASSERT_GE (keysId, 0);
    // Saved once, while the library is still in its first place, and given back in every case. Its
    // id and paths are therefore those from before the moves.
    const auto state = blockOf (*files.createStateXml (true));

    struct Case
    {
        const char* what;
        // Also arranges the files on disk first, so it must run before the library is opened.
        std::function<juce::File()> loadNow; // the library loaded when the state comes back
        bool relinked;
    };
    const auto moved = temp / "Moved/Keys.ztbundle";
    const auto renamed = temp / "Renamed/Piano.ztbundle";
    // The cases build on each other and must stay in this order. The keys library goes from the
    // library folder to Moved, then to Renamed/Piano, and is at last copied back as "Keys (2)".
    // The first case moves it away too, so its saved folder is missing in all four.
    const Case cases[] = {
        { "another library", [&] {
             moved.getParentDirectory().createDirectory();
             keys.moveFileTo (moved);
             return drums;
         }, false },
        { "the same library, moved", [&] { return moved; }, true },
        { "the same library, renamed, its row following it", [&] {
             renamed.getParentDirectory().createDirectory();
             moved.moveFileTo (renamed);
             // Takes the database row along from the first path to the new one, so the library
             // keeps its id under another folder name.
             database.relocateSampleLibraries (keys.getFullPathName(), renamed.getFullPathName());
             return renamed;
         }, true },
        { "the same library, installed again under a new row", [&] {
             const auto again = library.getChildFile ("Keys (2).ztbundle");
             renamed.copyDirectoryTo (again);
             renamed.deleteRecursively();
             return again;
         }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto loaded = c.loadNow();
        ASSERT_TRUE (openLibrary (loaded));
        // These two checks confirm the set-up: the renamed library must have kept its id and the
        // reinstalled one must have a new id. Otherwise both cases would test the same thing.
        if (juce::String (c.what).contains ("renamed"))
            EXPECT_EQ (files.getCurrentLibraryId(), keysId);
        if (juce::String (c.what).contains ("again"))
            EXPECT_NE (files.getCurrentLibraryId(), keysId);

        restore (files, state);
        ASSERT_TRUE (waitForLoad (files));
        EXPECT_EQ (files.getPresetName(), "Soft");
        EXPECT_EQ (files.getLoadingStatus().offerMissingLibrary.load(), ! c.relinked);
        // The saved folder is gone, so the samples can come from the loaded library alone. With
        // the drums loaded that must not happen, even though they are ready to use: the name is
        // still "Soft", no sounds are loaded and the missing library is offered.
        EXPECT_EQ (juce::File (files.getSamplePath()) == loaded, c.relinked) << files.getSamplePath();
        EXPECT_EQ (host->getNumEngineSounds(), c.relinked ? 2 : 0);
    }
}

TEST_F (ZTFileManagerHostStateTest, EveryNameInTheLibraryComesBackAfterARestore)
{
    // These characters have a meaning in URLs. Left unescaped, # and ? would cut the path short,
    // and decoding once too often would turn %41 into A and look for "What?A #b.ztpreset".
    const auto preset = writePreset (library.getChildFile ("Lib #1?/What?%41 #b.ztpreset"));
    ASSERT_TRUE (open (preset));
    const auto saved = files.createStateXml (true);

    const auto otherLibrary = temp / "Other Libraries";
    ASSERT_TRUE (library.copyDirectoryTo (otherLibrary));
    auto other = makeHost (otherLibrary);
    restore (other->fileManager, blockOf (*saved));
    ASSERT_TRUE (waitForLoad (other->fileManager));

    // The same names under the other root. Both URLs and the sample path are checked, since each
    // is stored as text of its own and has to come back by itself.
    const auto expected = otherLibrary.getChildFile ("Lib #1?/What?%41 #b.ztpreset");
    EXPECT_EQ (other->fileManager.getCurrentUrl().getLocalFile(), expected);
    EXPECT_EQ (other->fileManager.getCanonicalUrl().getLocalFile(), expected);
    EXPECT_EQ (juce::File (other->fileManager.getSamplePath()), expected.getParentDirectory());
    EXPECT_EQ (other->getNumEngineSounds(), 2);
}
