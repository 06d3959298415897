/*
 * Loads presets into a file manager inside a headless test host and checks what each load leaves
 * behind. A test writes a preset into a temporary folder, hands its XML to the manager, and runs
 * the message loop while other threads open the samples; the end of the load and its verification
 * then reach the loading status, the engine's sounds, the log and the delegate. A successful
 * return from a load only means that the document was accepted, so sounds and messages are
 * compared after the load has ended. Hooks in the host slow or block the opening of samples where
 * a test needs a load that is still running.
 */
#include "ZTFileManagerTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Records what verification hands to the delegate. */
struct RecordingDelegate : ZTFileManagerHeadlessDelegate
{
    // Each call becomes one line of text, so a single comparison of the array checks which dialogs
    // appeared, at what size, in which order and how often. A version dialog of 350 by 160 is
    // recorded as "version 350x160".
    void showMinVersionModal (std::shared_ptr<ZTModal>, int width, int height, bool) override
    {
        shown.add ("version " + juce::String (width) + "x" + juce::String (height));
    }
    void showMissingLibraryModal (std::shared_ptr<ZTModal>, int width, int height, bool) override
    {
        shown.add ("missing library " + juce::String (width) + "x" + juce::String (height));
    }
    void showSampleLoadingModal (bool refresh) override { shown.add (refresh ? "loading refresh" : "loading"); }

    // Grows in the order of the calls and is not cleared, so an expectation has to list everything
    // shown since the delegate was made.
    juce::StringArray shown;
};

struct ZTFileManagerLoadTest : ::testing::Test
{
    // The order of the members matters: the temporary home is in place before the host is built,
    // and the host is destroyed before either folder goes. The reference in files points into this
    // host, so tests that need a host of their own build a local one and use its manager.
    ZTScopedTemporaryHome home;
    ZTScopedTempFolder temp;
    std::unique_ptr<ZTTestFileManagerHost> host = std::make_unique<ZTTestFileManagerHost>();
    ZTFileManager& files = host->fileManager;

    // The temporary folder is both where makePreset is told to write and the path given to the
    // load, which is how relative names in a document find their files. The result says whether
    // the document was accepted, not whether its samples have been opened.
    bool load (std::unique_ptr<juce::XmlElement> document, juce::URL url = {})
    {
        return files.loadStateFromXML (document, url, {}, {}, "Test preset", temp.get().getFullPathName(),
                                       ZTSampleLoadingStatus::contextUserAction);
    }

    // Files are named by prefix and index, so a count of 4 with the default prefix gives s0.wav to
    // s3.wav. An index listed in missing still has its zone in the document but no file, and ends
    // up as an error line in the status.
    bool loadSamples (int count, juce::Array<int> missing = {}, const juce::String& prefix = "s")
    {
        return load (ZTTestPresetWriter::makePreset (temp.get(), count, missing, 0.05, 1, prefix));
    }

    // The preset has no samples, so its load is complete when load() returns and the effect of the
    // attribute can be checked without waiting.
    std::unique_ptr<juce::XmlElement> withRootAttribute (const juce::String& name, const juce::String& value)
    {
        auto document = ZTTestPresetWriter::makePreset (temp.get(), 0);
        document->setAttribute (name, value);
        return document;
    }

    // Both conditions are needed: after a refused document no load is in progress either, and only
    // the code tells the two apart. The message loop runs while waiting, so the queued messages of
    // the load get delivered.
    bool waitForLoad()
    {
        return ZTTestFileManagerHost::runUntil ([this] {
            return ! files.isLoadInProgress()
                   && files.getLoadingStatus().getCode() == ZTSampleLoadingStatus::initialLoadComplete;
        });
    }
};
} // namespace

TEST_F (ZTFileManagerLoadTest, RejectsAnotherRootAndKeepsThePreviousPreset)
{
    ASSERT_TRUE (loadSamples (2));
    ASSERT_TRUE (waitForLoad());
    // A copied ValueTree refers to the same node, and its comparison tests for that identity. The
    // later check therefore proves that the preset was left in place, not replaced by one with
    // equal contents.
    const auto previousTree = host->presetTree;

    struct Case
    {
        const char* name;
        std::unique_ptr<juce::XmlElement> document;
    };
    // The documents are owned by the table and moved out of it one by one, which is why neither
    // the array nor the loop variable is const.
    Case cases[] = { { "other root", std::make_unique<juce::XmlElement> ("Preset") }, { "no document", nullptr } };

    for (auto& c : cases)
    {
        const juce::URL url (temp / "bad.ztpreset");
        EXPECT_FALSE (load (std::move (c.document), url)) << c.name;

        const auto& status = files.getLoadingStatus();
        EXPECT_EQ (status.getCode(), ZTSampleLoadingStatus::documentRejected) << c.name;
        EXPECT_FALSE (status.isLoadInProgress()) << c.name;
        const ZTSampleLoadingStatus::Entry expected { "Unable to parse XML from Zentaro preset file: "
                                                          + url.toString (false), true };
        // The list must be known to hold something before back() is called on it. Only the last
        // entry is compared, so lines that were there earlier do not matter.
        ASSERT_FALSE (status.getMessages().empty()) << c.name;
        EXPECT_EQ (status.getMessages().back(), expected) << c.name;

        EXPECT_EQ (host->presetTree, previousTree) << c.name;
        EXPECT_EQ (host->getNumEngineSounds(), 2) << c.name;
    }

    // The root's name is accepted in lower case as well. One sample instead of two makes it
    // visible that this document did replace the earlier preset.
    auto lowerCase = ZTTestPresetWriter::makePreset (temp.get(), 1);
    lowerCase->setTagName ("zentaro");
    EXPECT_TRUE (load (std::move (lowerCase)));
    EXPECT_TRUE (waitForLoad());
    EXPECT_EQ (host->getNumEngineSounds(), 1);
}

TEST_F (ZTFileManagerLoadTest, ARefusedDocumentKeepsAPresetWhoseLoadItCutShortSilent)
{
    // Twenty sounds at 20 ms each make 400 ms of waiting to share among the loading threads, so
    // the refused document arrives while sounds are still to be opened.
    host->preloadHook = [] (ZTSamplerSound&) { juce::Thread::sleep (20); };
    ASSERT_TRUE (loadSamples (20));
    ASSERT_FALSE (load (std::make_unique<juce::XmlElement> ("Preset")));

    // A refusal does not count as the end of the load it cut short: the load stays in progress,
    // with fewer than 20 sounds in the engine. In the test above the earlier load had already
    // finished, so there the status is not in progress after the refusal.
    EXPECT_TRUE (files.isLoadInProgress());
    EXPECT_LT (host->getNumEngineSounds(), 20);
    // Gives a completion message that might be queued the chance to arrive; without this the
    // second check would only repeat the first.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_TRUE (files.isLoadInProgress());
}

TEST_F (ZTFileManagerLoadTest, AppliesOnlyAReferenceFrequencyOffTheStandardPitch)
{
    struct Case
    {
        const char* frequency;
        float expected;
    };
    // 440 and 439.7 count as the standard pitch and change nothing, while 442 is far enough away
    // to be applied. 50 and 1400 fall outside the accepted range and are ignored rather than
    // clamped to its ends.
    const Case cases[] = { { "440", 445.0f }, { "439.7", 445.0f }, { "50", 445.0f }, { "1400", 445.0f },
                           { "432", 432.0f }, { "442", 442.0f } };

    for (const auto& c : cases)
    {
        // Starting from 445 makes an ignored attribute visible: from 440, ignoring "440" and
        // applying it would look the same. It also removes the pitch that the case before may have
        // set.
        host->tuning.remapA4 (445.0f);
        ASSERT_TRUE (load (withRootAttribute ("_tuningA69Frequency", c.frequency)));
        EXPECT_FLOAT_EQ (host->tuning.getA4Frequency(), c.expected) << c.frequency;
    }
}

TEST_F (ZTFileManagerLoadTest, ClampsThePerformanceValuesItCarries)
{
    auto document = ZTTestPresetWriter::makePreset (temp.get(), 0);
    document->setAttribute ("_velocityPreprocessorOutHigh", "300");
    document->setAttribute ("_velocityPreprocessorOutLow", "12.9");
    document->setAttribute ("_velocityPreprocessorRandom", "-5");
    document->setAttribute ("_velocityPreprocessorDrive", "-3");
    document->setAttribute ("_mpeTimbreSensitivity", "250");
    document->setAttribute ("_mpePressureMax", "0.25");
    ASSERT_TRUE (load (std::move (document)));

    // Out-of-range values land on the nearest limit: 300 becomes 127, -5 becomes 0, -3 becomes -1
    // and 250 becomes 100. Whole-number values are cut, not rounded, so 12.9 gives 12, and 0.25 is
    // within range and passes unchanged.
    const auto& o = host->lastOverrides;
    EXPECT_EQ (o.velocityOutHigh, 127);
    EXPECT_EQ (o.velocityOutLow, 12);
    EXPECT_EQ (o.velocityRandom, 0);
    EXPECT_EQ (o.velocityDrive, -1.0f);
    EXPECT_EQ (o.mpeTimbreSensitivity, 100.0f);
    EXPECT_EQ (o.mpePressureMax, 0.25f);
    // An attribute that the document lacks stays an empty optional and is not filled with a
    // default, so "not stated" remains distinct from any value.
    EXPECT_FALSE (o.velocityCompression.has_value());
    EXPECT_FALSE (o.mpeTimbreMin.has_value());
}

TEST_F (ZTFileManagerLoadTest, LoadsTheFoundSamplesReportsTheMissingOneAndVerifies)
{
    auto& manager = host->fileManager;
    // The start value lies outside the range of 0 to 1, so a hook that never ran would fail the
    // comparison. The variable is atomic because the hook need not run on the test's thread.
    std::atomic<double> progressBeforeCompletion { -1.0 };
    host->prepareHook = [&] { progressBeforeCompletion = manager.getLoadingStatus().getProgress(); };

    // Has to exist before the load starts, or the line logged at its beginning would be missed.
    ZTLogCapture capture (ZTLog::levelDetail);
    auto document = ZTTestPresetWriter::makePreset (temp.get(), 4, { 2 });
    ASSERT_TRUE (manager.loadStateFromXML (document, {}, {}, {}, "Four", temp.get().getFullPathName(),
                                           ZTSampleLoadingStatus::contextUserAction));
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! manager.isLoadInProgress(); }));

    const auto& status = manager.getLoadingStatus();
    // Three of four samples were opened, so progress stands at 3 / 4 = 0.75 just before
    // completion. Completion then sets it to 1.0, although the missing sample is never counted as
    // loaded.
    EXPECT_EQ (status.getLoadedSamples(), 3);
    EXPECT_DOUBLE_EQ (progressBeforeCompletion.load(), 0.75);
    EXPECT_DOUBLE_EQ (status.getProgress(), 1.0);
    // The lines follow the order of the zones in the document, with the missing sample's error in
    // its own place between its neighbours.
    const std::deque<ZTSampleLoadingStatus::Entry> expected { { "s0.wav: OK", false }, { "s1.wav: OK", false },
                                                              { "s2.wav: ERROR", true }, { "s3.wav: OK", false } };
    EXPECT_EQ (status.getMessages(), expected);
    EXPECT_EQ (host->getEngineSoundNames(), (juce::StringArray { "s0.wav", "s1.wav", "s3.wav" }));
    EXPECT_EQ (manager.getNumSamplesWaiting(), 1);

    EXPECT_EQ (capture.linesContaining ("Beginning sample load process.").size(), 1);
    const auto took = capture.linesContaining ("initializeSynthBasedonPreset(): Samples loading took ");
    ASSERT_EQ (took.size(), 1);
    EXPECT_TRUE (took[0].endsWith (" seconds"));

    // The timer's next tick verifies: the missing sample is reported through the delegate.
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return status.verified.load(); }));
    // A missing sample does not hold verification back: it is counted, logged and reported once,
    // and then the timer stops of its own accord.
    EXPECT_EQ (capture.linesContaining ("At the end of verifyPreset(), there were still 1 samples missing.").size(), 1);
    EXPECT_EQ (capture.linesContaining ("[Sample Loading] Modal shown").size(), 1);
    EXPECT_TRUE (status.verificationReported.load());
    EXPECT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! manager.isTimerRunning(); }));
}

TEST_F (ZTFileManagerLoadTest, VerificationShowsTheVersionDialogForANewerPresetOnly)
{
    struct Case
    {
        const char* minVersion;
        bool dialog;
    };
    // Versions are compared part by part as numbers against the host's 1.22.0: "1.3" is older
    // because 3 is less than 22, though as text or as a decimal it would look newer. Parts left
    // out do not prevent the comparison, so "2" is newer, and an empty version asks for nothing.
    const Case cases[] = { { "1.22.0", false }, { "1.21.9", false }, { "1.3", false }, { "", false },
                           { "1.22.1", true }, { "1.23", true }, { "2", true } };

    for (const auto& c : cases)
    {
        // A new delegate for each case starts with an empty record. It is declared before the host
        // that holds its address, so it outlives that host.
        RecordingDelegate delegate;
        ZTTestFileManagerHost local (&delegate);
        auto& manager = local.fileManager;
        // One of the two samples is missing, so both checks have something to report, and what is
        // shown reveals which of them ran.
        auto document = ZTTestPresetWriter::makePreset (temp.get(), 2, { 1 });
        document->setAttribute ("minVersion", c.minVersion);
        ASSERT_TRUE (manager.loadStateFromXML (document, {}, {}, {}, "v", temp.get().getFullPathName(), 3));
        ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] { return ! manager.isLoadInProgress(); }));

        // With true the version is checked first, and a dialog for it ends the call before the
        // samples are looked at. The call with false further down goes on to the missing sample,
        // so a case with a dialog records two lines in all.
        manager.verifyPreset (true);
        const juce::StringArray expected = c.dialog ? juce::StringArray { "version 350x160" }
                                                    : juce::StringArray { "loading refresh" };
        EXPECT_EQ (delegate.shown, expected) << c.minVersion;

        // After the version dialog the missing-sample check follows the dialog's own call.
        manager.verifyPreset (false);
        if (c.dialog)
        {
            EXPECT_EQ (delegate.shown, (juce::StringArray { "version 350x160", "loading refresh" })) << c.minVersion;
        }
        manager.unloadPreset (false, true);
    }
}

TEST_F (ZTFileManagerLoadTest, ASecondPresetDropsTheFirstLoadsTasks)
{
    std::atomic<int> firstPresetOpens { 0 };
    // Only files of the first preset are slowed and counted: 60 of them at 20 ms are 1200 ms of
    // waiting, so the second load begins while the first is running. The count is atomic because
    // the loading threads raise it.
    host->preloadHook = [&] (ZTSamplerSound& sound) {
        if (sound.getFileName().startsWith ("a"))
        {
            ++firstPresetOpens;
            juce::Thread::sleep (20);
        }
    };

    ASSERT_TRUE (loadSamples (60, {}, "a"));
    ASSERT_TRUE (files.isLoadInProgress());
    ASSERT_TRUE (loadSamples (4, {}, "s"));
    // Read once the second load has been accepted. From then on no sound of the first preset may
    // be opened, so the count has to be the same after the second load has ended.
    const auto opensWhenReplaced = firstPresetOpens.load();

    ASSERT_TRUE (waitForLoad());
    const auto& status = files.getLoadingStatus();
    // The totals belong to the second preset alone: 4, not 64.
    EXPECT_EQ (status.getTotalSamples(), 4);
    EXPECT_EQ (status.getLoadedSamples(), 4);
    EXPECT_EQ (host->getEngineSoundNames(), (juce::StringArray { "s0.wav", "s1.wav", "s2.wav", "s3.wav" }));
    for (const auto& entry : status.getMessages())
        EXPECT_TRUE (entry.text.startsWith ("s")) << entry.text;

    // The first load's remaining sounds were never opened afterwards.
    EXPECT_LT (opensWhenReplaced, 60);
    EXPECT_EQ (firstPresetOpens.load(), opensWhenReplaced);
}

TEST_F (ZTFileManagerLoadTest, AnEmptyPresetCompletesAtOnce)
{
    ASSERT_TRUE (loadSamples (0));
    // Checked before the message loop has run, because a preset without samples has no completion
    // to wait for.
    EXPECT_FALSE (files.isLoadInProgress());
    EXPECT_EQ (files.getLoadingStatus().getCode(), ZTSampleLoadingStatus::initialLoadComplete);
    EXPECT_TRUE (waitForLoad());
}

TEST_F (ZTFileManagerLoadTest, MalformedMidiElementsJoinTheLoadsErrorsBeforeItsSampleLines)
{
    using Entry = ZTSampleLoadingStatus::Entry;
    auto document = ZTTestPresetWriter::makePreset (temp.get(), 2, { 1 });
    // The document owns the elements created here, and the pointers are used only until it is
    // moved into the load.
    auto* midi = document->createNewChildElement ("midi");
    midi->createNewChildElement ("cc")->setAttribute ("number", 200);
    midi->createNewChildElement ("note")->setAttribute ("eventType", "NOTE_ON");
    midi->createNewChildElement ("note")->setAttribute ("note", "128");
    midi->createNewChildElement ("note")->setAttribute ("note", "C3-C4"); // well-formed
    auto* velocity = midi->createNewChildElement ("velocity");
    velocity->createNewChildElement ("binding");

    ASSERT_TRUE (load (std::move (document)));
    ASSERT_TRUE (waitForLoad());
    auto& status = files.getLoadingStatus();
    // The errors of the MIDI elements come in document order and ahead of the sample lines.
    // Numbers from 0 to 127 are valid, so 200 and 128 are refused, while the note range "C3-C4"
    // and the velocity binding add no line.
    const std::deque<Entry> expected { { "Invalid CC Number 200 in MIDI bindings.", true },
                                       { "Invalid eventType NOTE_ON in MIDI bindings.", true },
                                       { "Invalid MIDI Note 128 in MIDI bindings.", true },
                                       { "s0.wav: OK", false },
                                       { "s1.wav: ERROR", true } };
    EXPECT_EQ (status.getMessages(), expected);

    // A binding removed later reads the MIDI elements again: the list hears their errors anew.
    status.clearMessages();
    // The change to the tree is heard during the call itself, so the three errors are there
    // without running the message loop. The list was emptied just before, so a size of 3 means new
    // lines and not old ones.
    host->presetTree.getChildWithName ("midi").getChildWithName ("velocity").removeAllChildren (nullptr);
    EXPECT_EQ (status.getMessages().size(), 3u);
    EXPECT_EQ (status.getMessages().front(), (Entry { "Invalid CC Number 200 in MIDI bindings.", true }));

    // The next preset's list holds none of them.
    ASSERT_TRUE (loadSamples (1));
    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (status.getMessages(), (std::deque<Entry> { { "s0.wav: OK", false } }));
}

TEST_F (ZTFileManagerLoadTest, UnloadingKeepsOrResetsTheStatusAsAsked)
{
    ASSERT_TRUE (loadSamples (2));
    ASSERT_TRUE (waitForLoad());
    auto& status = files.getLoadingStatus();

    // With both flags false the sounds, the registry entries and the library id go, but the status
    // keeps its code and its pending verification.
    files.unloadPreset (false, false);
    EXPECT_TRUE (status.isVerificationPending());
    EXPECT_EQ (status.getCode(), ZTSampleLoadingStatus::initialLoadComplete);
    EXPECT_EQ (host->getNumEngineSounds(), 0);
    EXPECT_EQ (host->registry.size(), 0);
    EXPECT_EQ (files.getCurrentLibraryId(), -1);

    // With both flags true the tree is emptied and the status starts afresh. A fresh status has
    // the code documentRejected, so that code alone does not prove that a document was refused.
    files.unloadPreset (true, true);
    EXPECT_FALSE (status.isVerificationPending());
    EXPECT_EQ (status.getCode(), ZTSampleLoadingStatus::documentRejected);
    EXPECT_FALSE (status.isLoadInProgress());
    EXPECT_EQ (host->presetTree.getNumProperties(), 0);
}

TEST_F (ZTFileManagerLoadTest, SearchesForTheLibraryListOnlyInsideTheLibraryOrThePresetsFolder)
{
    const auto library = temp / "Library";
    const auto outside = temp / "Outside";
    for (auto folder : { library.getChildFile ("Piano"), outside })
        ASSERT_TRUE (folder.createDirectory());
    for (auto file : { library.getChildFile ("Piano/b.ztpreset"), library.getChildFile ("Piano/a.ztpreset"),
                       outside.getChildFile ("c.ztpreset") })
        ASSERT_TRUE (file.replaceWithText ("<Zentaro/>"));
    files.setSampleLibraryFolder (library.getFullPathName());

    // The folder to search is taken from an attribute of the document itself, so a preset can name
    // any place on the disk. The manager therefore has to decide whether that place may be listed.
    auto loadFrom = [&] (const juce::File& preset) {
        auto document = ZTTestPresetWriter::makePreset (temp.get(), 0);
        document->setAttribute ("_libraryCanonicalUrl", juce::URL (preset).toString (false));
        files.loadStateFromXML (document, {}, {}, {}, "x", {}, 2);
        juce::StringArray names;
        for (const auto& url : files.getLibraryPresetList())
            names.add (url.getLocalFile().getFileName());
        return names;
    };

    // The names come back sorted, although b.ztpreset was written first and is the one being
    // loaded. The empty lists that follow also show that a refused place does not leave the
    // previous list standing.
    EXPECT_EQ (loadFrom (library.getChildFile ("Piano/b.ztpreset")), (juce::StringArray { "a.ztpreset", "b.ztpreset" }));
    EXPECT_TRUE (loadFrom (outside.getChildFile ("c.ztpreset")).isEmpty());
    // The root contains the library but is not inside it, so it is refused. The last path begins
    // in the library and climbs out to Outside, so where a path ends is what counts.
    EXPECT_TRUE (loadFrom (juce::File ("/")).isEmpty());
    EXPECT_TRUE (loadFrom (library.getChildFile ("Piano/../../Outside/c.ztpreset")).isEmpty());
}

TEST_F (ZTFileManagerLoadTest, TheFirstTickAfterTheStartUpDelayHandsTheInitialLoadOverOnce)
{
    int initialLoads = 0;
    files.setInitialLoadHandler ([&] { ++initialLoads; });
    files.initialise();
    EXPECT_EQ (files.getTimerPeriod(), ZTFileManager::idleTimerPeriodMs);
    EXPECT_EQ (files.getPresetName(), "Zentaro 1.22.0 (Test)");

    host->pastStartupDelay = false;
    // Ticks are made by calling the callback directly, so the test depends on no real time. Before
    // the delay has passed a tick does nothing and leaves the timer running for the next one.
    files.timerCallback();
    files.timerCallback();
    EXPECT_EQ (initialLoads, 0);
    EXPECT_TRUE (files.isTimerRunning());

    host->pastStartupDelay = true;
    // This tick calls the handler, marks the initial load as done and stops the timer. The mark is
    // what keeps a further tick from calling the handler again.
    files.timerCallback();
    EXPECT_EQ (initialLoads, 1);
    EXPECT_TRUE (files.isInitialLoadDone());
    EXPECT_FALSE (files.isTimerRunning());

    files.timerCallback();
    EXPECT_EQ (initialLoads, 1);
}

TEST_F (ZTFileManagerLoadTest, RecordsThePresetAndFindsItsLibraryInTheDatabase)
{
    struct Owner : ZTDatabase::Owner
    {
        juce::File getSampleLibraryFolder() override { return {}; }
    } owner;
    host->database = std::make_unique<ZTDatabase> (&owner);
    ASSERT_TRUE (host->database->open());

    const auto libraryFolder = temp / "Keys.ztbundle";
    ASSERT_TRUE (libraryFolder.createDirectory());
    juce::String libraryName ("Keys"), productId;
    const auto libraryId = host->database->addOrUpdateSampleLibrary (libraryFolder, libraryName, productId, {});
    ASSERT_GE (libraryId, 0);

    const auto presetFile = libraryFolder.getChildFile ("Soft.ztpreset");
    ASSERT_TRUE (presetFile.replaceWithText ("<Zentaro/>"));

    auto document = ZTTestPresetWriter::makePreset (temp.get(), 0);
    // The preset's own URL and that of its library are passed separately, and the name is left
    // empty. The new row takes "Soft" from the file name and is tied to the library registered for
    // that folder.
    ASSERT_TRUE (files.loadStateFromXML (document, juce::URL (presetFile), juce::URL (libraryFolder), {}, "",
                                         libraryFolder.getFullPathName(), 3));
    EXPECT_EQ (files.getCurrentLibraryId(), libraryId);
    const auto row = host->database->getPresetByFileUrl (juce::URL (presetFile));
    EXPECT_EQ (row.name, "Soft");
    EXPECT_EQ (row.sampleLibraryId, libraryId);
    EXPECT_EQ (files.getCurrentPresetId(), -1); // the row is looked up by the canonical URL: the library

    // Opened as itself, the preset finds its own row and favourite mark.
    host->database->togglePresetFavorite (row.presetId);
    document = ZTTestPresetWriter::makePreset (temp.get(), 0);
    ASSERT_TRUE (files.loadStateFromXML (document, juce::URL (presetFile), {}, {}, "Soft",
                                         libraryFolder.getFullPathName(), 3));
    // Without a separate library URL the preset's own URL is used for the lookup, so its row is
    // found. The favourite mark was toggled before this load because the value is read from the
    // row while loading.
    EXPECT_EQ (files.getCurrentPresetId(), row.presetId);
    EXPECT_TRUE ((bool) files.getCurrentPresetIsFavoriteValue().getValue());
    EXPECT_EQ (files.getCurrentLibraryId(), libraryId);

    files.unloadPreset (true, true);
    EXPECT_EQ (files.getCurrentPresetId(), -1);
    EXPECT_EQ (files.getCurrentLibraryId(), -1);
}

TEST_F (ZTFileManagerLoadTest, WithoutADatabaseRowTheLibraryIdComesFromTheState)
{
    // The host has no database here, so the id can only come from the attribute. A document
    // without the attribute gives -1 and does not keep the 17 of the preset before it.
    ASSERT_TRUE (load (withRootAttribute ("_sampleLibraryId", "17")));
    EXPECT_EQ (files.getCurrentLibraryId(), 17);
    ASSERT_TRUE (load (ZTTestPresetWriter::makePreset (temp.get(), 0)));
    EXPECT_EQ (files.getCurrentLibraryId(), -1);
}

TEST_F (ZTFileManagerLoadTest, LoadsTheTuningFilesAbsoluteFirstThenBesideTheSamples)
{
    const auto scale = temp / "just.scl";
    const auto mapping = temp / "keys.kbm";
    const auto broken = temp / "broken.scl";
    ASSERT_TRUE (scale.replaceWithText ("Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n"));
    // The mapping repeats every 12 keys, and its last twelve lines give one entry per key: seven
    // of them are the degrees 0 to 6 of the seven-note scale, and an x leaves a key without a
    // note.
    ASSERT_TRUE (mapping.replaceWithText ("12\n0\n127\n60\n69\n440\n7\n0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n"));
    ASSERT_TRUE (broken.replaceWithText ("not a scale\n"));

    struct Case
    {
        const char* name;
        std::initializer_list<std::pair<const char*, juce::String>> attributes;
        juce::File expectedScale, expectedMapping;
        const char* loggedError;
    };
    // Names with a leading underscore hold full paths and are tried first; those without one are
    // looked up in the sample folder. The order of the cases matters too: "none" follows a case
    // that loaded a scale, so it shows that a load clears the earlier tuning.
    const Case cases[] = {
        { "absolute", { { "_tuningSclFile", scale.getFullPathName() }, { "_tuningKbmFile", mapping.getFullPathName() } },
          scale, mapping, nullptr },
        { "beside the samples", { { "tuningSclFile", "just.scl" }, { "tuningKbmFile", "keys.kbm" } }, scale, mapping, nullptr },
        { "absolute missing, relative found", { { "_tuningSclFile", "/nowhere/x.scl" }, { "tuningSclFile", "just.scl" } },
          scale, {}, nullptr },
        { "none", {}, {}, {}, nullptr },
        { "broken", { { "_tuningSclFile", broken.getFullPathName() } }, {}, {}, "readSCLUrl() error: " },
        // The reference frequency replaces a loaded mapping.
        { "mapping then reference", { { "_tuningKbmFile", mapping.getFullPathName() }, { "_tuningA69Frequency", "432" } },
          {}, {}, nullptr },
    };

    for (const auto& c : cases)
    {
        // A new capture for each case keeps the lines of one from being counted in the next. Even
        // the broken scale lets the preset load, at the price of one logged error.
        ZTLogCapture capture (ZTLog::levelWarning);
        auto document = ZTTestPresetWriter::makePreset (temp.get(), 0);
        for (auto& [name, value] : c.attributes)
            document->setAttribute (name, value);
        ASSERT_TRUE (load (std::move (document))) << c.name;

        EXPECT_EQ (host->tuning.getScaleFile().getLocalFile(), c.expectedScale) << c.name;
        EXPECT_EQ (host->tuning.getKeyboardMappingFile().getLocalFile(), c.expectedMapping) << c.name;
        EXPECT_EQ (capture.linesContaining ("error: ").size(), c.loggedError != nullptr ? 1 : 0) << c.name;
        if (c.loggedError != nullptr)
        {
            EXPECT_TRUE (capture.linesContaining (c.loggedError)[0].startsWith (c.loggedError)) << c.name;
        }
    }
}

TEST_F (ZTFileManagerLoadTest, ATuningFileThatIsADeviceIsRefusedAndThePresetLoads)
{
    // A preset once found to hang the load: its scale file is /dev/zero, which never ends.
    const auto fixture = juce::File (ZT_FILES_FIXTURES).getChildFile ("preset-tuning-file-is-a-device.xml");
    ASSERT_TRUE (fixture.existsAsFile());

    ZTLogCapture capture (ZTLog::levelWarning);
    ASSERT_TRUE (load (juce::parseXML (fixture)));
    ASSERT_TRUE (waitForLoad());
    // Only the tuning is given up: no scale file is recorded and the standard tuning stays, while
    // the preset itself loads to its end.
    EXPECT_EQ (host->tuning.getScaleFile(), juce::URL());
    EXPECT_FALSE (host->tuning.isCustomTuning());
    EXPECT_EQ (capture.linesContaining ("readSCLUrl() error: the scale file \"/dev/zero\" is not a regular file").size(), 1)
        << capture.getLines().joinIntoString ("\n");
}

// Under the thread sanitizer: the threads that open a load's files never read the tree, which
// the message thread goes on editing meanwhile.
TEST_F (ZTFileManagerLoadTest, TheMessageThreadEditsTheZonesWhileTheirFilesOpen)
{
    host->preloadHook = [] (ZTSamplerSound&) { juce::Thread::sleep (1); };
    ASSERT_TRUE (loadSamples (24));

    auto group = host->presetTree.getChildWithName ("groups").getChild (0);
    // The loop does not run the message loop, which works because a loading thread ends the load.
    // The limit on the edits stops the loop if that end should not come.
    for (int edit = 0; files.isLoadInProgress() && edit < 100000; ++edit)
    {
        // Each element is a handle to the node in the live tree, so setting a property on the copy
        // edits the preset itself.
        for (auto sample : group)
            sample.setProperty ("comment", edit, nullptr);
        group.setProperty ("comment", edit, nullptr);
    }

    ASSERT_TRUE (waitForLoad());
    EXPECT_EQ (files.getLoadingStatus().getLoadedSamples(), 24);
    EXPECT_EQ (host->getNumEngineSounds(), 24);
}

TEST_F (ZTFileManagerLoadTest, EveryCompletedLoadIsVerifiedOnceWhereverTheTimersTicksFall)
{
    enum class Tick { whileSamplesLoad, betweenTheEndAndItsMessage };
    struct Case
    {
        const char* name;
        Tick tick;
    };
    const Case cases[] = { { "tick while the samples load", Tick::whileSamplesLoad },
                           { "tick after the loading thread ended the load", Tick::betweenTheEndAndItsMessage } };

    for (const auto& c : cases)
    {
        // The samples open only once the gate is open, so the load is certain to run at the tick.
        auto gate = std::make_shared<juce::WaitableEvent> (true);
        RecordingDelegate delegate;
        ZTTestFileManagerHost local (&delegate);
        // Declared after the host and so destroyed before it, also when a failed ASSERT leaves the
        // test early. Loading threads still held at the gate would otherwise keep the host from
        // finishing.
        struct OpenOnExit
        {
            std::shared_ptr<juce::WaitableEvent> gate;
            ~OpenOnExit() { gate->signal(); } // before the host waits for its loading threads
        } openOnExit { gate };
        // The hook shares ownership of the gate, so the event exists for as long as a loading
        // thread may wait on it. It is a manual-reset event: one signal releases every waiting
        // thread and leaves the gate open for those that come later.
        local.preloadHook = [gate] (ZTSamplerSound&) { gate->wait(); };

        auto& manager = local.fileManager;
        auto document = ZTTestPresetWriter::makePreset (temp.get(), 3, { 1 });
        ASSERT_TRUE (manager.loadStateFromXML (document, {}, {}, {}, "Slow", temp.get().getFullPathName(),
                                               ZTSampleLoadingStatus::contextUserAction))
            << c.name;
        EXPECT_EQ (manager.getTimerPeriod(), ZTFileManager::loadTimerPeriodMs) << c.name;

        if (c.tick == Tick::whileSamplesLoad)
        {
            manager.timerCallback(); // nothing is due yet: the timer stops
            EXPECT_TRUE (manager.isLoadInProgress()) << c.name;
            EXPECT_FALSE (manager.isTimerRunning()) << c.name;
            gate->signal();
        }
        else
        {
            // The completion task ends the load; its message waits in the queue while this tick
            // verifies.
            gate->signal();
            // Sleeps instead of running the message loop, because the completion message must
            // still be in the queue when the tick comes.
            for (int i = 0; i < 10000 && manager.isLoadInProgress(); ++i)
                juce::Thread::sleep (1);
            ASSERT_FALSE (manager.isLoadInProgress()) << c.name;
            manager.timerCallback();
            EXPECT_EQ (delegate.shown, (juce::StringArray { "loading refresh" })) << c.name;
        }

        ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([&] {
            return manager.getLoadingStatus().verified.load() && ! manager.isTimerRunning();
        })) << c.name;
        // A second verification would come with a tick of a restarted timer.
        ZTTestFileManagerHost::runUntil ([] { return false; }, 2 * ZTFileManager::loadTimerPeriodMs);
        // The wait before this has a condition that is never true, so it lasts for two full timer
        // periods. A second verification in that time would have added a second entry.
        EXPECT_EQ (delegate.shown, (juce::StringArray { "loading refresh" })) << c.name;
        EXPECT_TRUE (manager.getLoadingStatus().verificationReported.load()) << c.name;
    }
}

namespace
{
/** Whether a thread of this process waits in the opening of a named pipe that nobody writes:
    how a read of a file on a stalled network mount looks. */
bool aThreadWaitsToOpenAPipe()
{
    // Linux lists every thread of the process here, and wchan names the kernel function in which a
    // thread sleeps. Where the name cannot be read the answer is false, and the caller goes on
    // waiting until its time is up.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("wchan").loadFileAsString().trim() == "wait_for_partner")
            return true;
    return false;
}
} // namespace

TEST_F (ZTFileManagerLoadTest, AStalledSampleReadGivesUpAfterTheTimeOutAndKeepsWhatItUses)
{
    // The second sample is a pipe: opening it waits until someone writes to it.
    const auto stalled = temp / "s1.wav";
    auto document = ZTTestPresetWriter::makePreset (temp.get(), 2, { 1 });
    // The preset was written without s1.wav, so that name is free for the pipe.
    ASSERT_EQ (::mkfifo (stalled.getFullPathName().toRawUTF8(), 0600), 0);
    files.setSampleTaskTimeout (100);
    ASSERT_TRUE (load (std::move (document)));
    // The read has to be stuck, and the healthy sample in the engine, before anything is unloaded.
    // Otherwise the unload could come too early and succeed.
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([] { return aThreadWaitsToOpenAPipe(); }));
    ASSERT_TRUE (ZTTestFileManagerHost::runUntil ([this] { return host->getNumEngineSounds() == 1; }));

    // Neither an unload nor the next load waits for it, and nothing it uses goes.
    EXPECT_FALSE (files.unloadPreset (true, true));
    // Refusing means leaving everything as it is: the loaded sound and the tree remain, because
    // the stuck thread may still use them. The next load is refused for the same reason and does
    // not replace the preset.
    EXPECT_EQ (host->getNumEngineSounds(), 1);
    EXPECT_TRUE (host->presetTree.getChildWithName ("groups").isValid());
    EXPECT_FALSE (loadSamples (1, {}, "next"));
    EXPECT_EQ (host->getNumEngineSounds(), 1);

    // Once the reads end (each folder searched opens the pipe again), the unload goes through.
    const auto endWaitingReads = [&stalled] {
        // Without a reader, a non-blocking open for writing fails at once, so this cannot hang the
        // test. With one, it completes the reader's open, and closing the pipe again gives the
        // reader an end of file.
        const int writer = ::open (stalled.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close (writer);
    };
    EXPECT_TRUE (ZTTestFileManagerHost::runUntil ([&] {
        endWaitingReads();
        return files.unloadPreset (true, true);
    }));
    EXPECT_EQ (host->getNumEngineSounds(), 0);
    EXPECT_TRUE (loadSamples (1, {}, "next"));
    EXPECT_TRUE (waitForLoad());
}
