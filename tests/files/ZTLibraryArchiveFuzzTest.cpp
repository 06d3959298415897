// Library archives come from anywhere: a mutated one must install or be refused, and whatever
// it holds, nothing may be written outside the library folder and the temporary-files folder.
// The seeds are small archives of library layouts and the archives once found to crash the
// installer; ZENTARO_FUZZ_RUNS raises the count for a long run.
#include "ZTFileManagerTestSupport.h"
#include "ZTLibraryFixtures.h"

#include "foundation/ZTLibraryArchive.h"
#include "files/ZTLibraryInstaller.h"
#include "foundation/ZTFolders.h"
#include "support/ZTMutationFuzzer.h"

using namespace zentaro::test;

namespace
{
FuzzBytes archiveBytes (const juce::File& scratch, const std::vector<ZTArchiveEntry>& entries)
{
    const auto file = scratch.getChildFile ("seed.zip");
    writeArchive (file, entries);
    return bytesOfFile (file.getFullPathName().toStdString());
}

std::vector<FuzzBytes> seedArchives (const juce::File& scratch)
{
    const auto sample = juce::String::repeatedString ("RIFF", 64);
    std::vector<FuzzBytes> corpus {
        archiveBytes (scratch, { { "Lib/Piano.ztpreset", "<Zentaro><groups/></Zentaro>" }, { "Lib/Samples/c4.wav", sample } }),
        archiveBytes (scratch, { { "Lib/", "" }, { "Lib/a.ztpreset", "p" }, { "__MACOSX/Lib/._a.ztpreset", "m" }, { ".DS_Store", "d" } }),
        archiveBytes (scratch, { { "A/a.ztpreset", "a" }, { "B/b.ztpreset", "b" }, { "readme.txt", "r" } }),
        archiveBytes (scratch, { { "Deep/er/still/x.ztpreset", juce::String::repeatedString ("compressible ", 200) } }),
    };
    for (const auto& fixture : juce::File (ZT_FILES_FIXTURES).findChildFiles (juce::File::findFiles, false, "*.zip"))
        corpus.push_back (bytesOfFile (fixture.getFullPathName().toStdString()));
    return corpus;
}

/** Every path below the folder, whatever it is, but the program's own settings and log. */
juce::StringArray everythingBelow (const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        if (const auto path = entry.getFile().getRelativePathFrom (folder); ! path.startsWith (".config"))
            paths.add (path);
    paths.sort (false);
    return paths;
}
} // namespace

TEST (ZTLibraryArchiveFuzz, MutatedArchivesInstallOrAreRefusedAndNothingLeavesTheirFolders)
{
    const ZTScopedTemporaryHome home;
    const ZTScopedTempFolder temp;
    const auto scratch = temp / "scratch";
    const auto library = temp / "Library";
    const auto archive = temp / "Fuzzed.ztlibrary";
    scratch.createDirectory();
    library.createDirectory();

    // The archive's folder and the home folder hold only what the test put there: anything
    // else came out of an archive through a path that escaped.
    auto corpus = seedArchives (scratch);
    ASSERT_TRUE (archive.replaceWithText ("placeholder"));
    const auto before = everythingBelow (temp.get());
    const auto homeBefore = everythingBelow (home.getHome());

    const ZTLogCapture quiet (ZTLog::levelAlwaysWritten); // a long run's refusals would fill the log
    ZTMutationFuzzer fuzzer (std::move (corpus), { 0x617263686976ULL, 500, 64 * 1024 });
    int index = 0;
    const auto result = fuzzer.run ([&] (const FuzzBytes& input) {
        SCOPED_TRACE ("input " + std::to_string (index++));
        // (replaceWithData would delete the file for an empty input.)
        {
            juce::FileOutputStream out (archive);
            ASSERT_TRUE (out.openedOk() && out.setPosition (0) && out.truncate().wasOk());
            out.write (input.data(), input.size());
        }

        // The entry checks on their own, as the unpacking runs them.
        {
            juce::ZipFile zip (new juce::MemoryInputStream (input.data(), input.size(), false), true);
            for (int i = 0; i < zip.getNumEntries(); ++i)
                if (const auto* entry = zip.getEntry (i))
                    ZTLibraryArchive::whyEntryIsRefused (*entry);
        }

        const auto unpacked = ZTLibraryInstaller::unpackArchive (juce::URL (archive), true, library, nullptr);
        if (unpacked.installed)
        {
            EXPECT_TRUE (unpacked.folder.isAChildOf (library)) << unpacked.folder.getFullPathName();
        }
        else if (unpacked.folder != juce::File())
        {
            EXPECT_TRUE (unpacked.folder.isAChildOf (getTemporaryFilesFolder())) << unpacked.folder.getFullPathName();
        }

        // Each input starts from the same folders.
        library.deleteRecursively();
        library.createDirectory();
        getTemporaryFilesFolder().deleteRecursively();
        ASSERT_EQ (everythingBelow (temp.get()).joinIntoString (", "), before.joinIntoString (", "));
        ASSERT_EQ (everythingBelow (home.getHome()).joinIntoString (", "), homeBefore.joinIntoString (", "));
    });

    EXPECT_GE (result.inputsTried, 500);
}
