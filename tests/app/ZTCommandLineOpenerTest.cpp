/*
 * Checks how command line text turns into a file that gets opened. The fixture builds a scratch
 * folder of sample files and gives the opener a callback that records what it receives and answers
 * whether the file opened. Tests compare that record with the expected files, so they see which
 * files were tried and in what order. The record accumulates, so it has to be cleared before a
 * further case within a test.
 */
#include "app/ZTCommandLineOpener.h"

#include <gtest/gtest.h>

namespace
{
    class ZTCommandLineOpenerTest : public ::testing::Test
    {
    protected:
        // Supplies only a unique path, which the next member uses as a directory, so it must stay
        // declared first.
        juce::TemporaryFile folderName;
        juce::File folder { folderName.getFile() };
        juce::Array<juce::File> opened;
        juce::Array<juce::File> refused; // files that open nothing
        // Records the file before answering, so a refused file still shows up in `opened`.
        ZTCommandLineOpener opener { [this] (const juce::File& f) {
            opened.add (f);
            return ! refused.contains (f);
        } };

        void SetUp() override
        {
            // This sample is a directory, so existence checks that accept only regular files would
            // fail these tests.
            ASSERT_TRUE (folder.getChildFile ("Strings.ztbundle").createDirectory());
            ASSERT_TRUE (folder.getChildFile ("folder with blanks/Pad Sounds.ztlibrary").create());
            ASSERT_TRUE (folder.getChildFile ("My Piano.ztpreset").create());
            ASSERT_TRUE (folder.getChildFile ("Drums.ZIP").create());
            ASSERT_TRUE (folder.getChildFile ("notes.txt").create());
        }
        void TearDown() override { folder.deleteRecursively(); }
    };
}

TEST_F (ZTCommandLineOpenerTest, OpensOnlyExistingFilesOfTheKnownKinds)
{
    const auto absolute = [this] (const char* name) { return folder.getChildFile (name).getFullPathName(); };
    // An empty `expected` means the text must be rejected without the callback being reached.
    const struct { juce::String text; juce::String expected; } cases[] = {
        { absolute ("Strings.ztbundle"), "Strings.ztbundle" },
        { "Strings.ztbundle", "Strings.ztbundle" },
        { "\"" + absolute ("folder with blanks/Pad Sounds.ztlibrary") + "\"", "folder with blanks/Pad Sounds.ztlibrary" },
        { "'My Piano.ztpreset'", "My Piano.ztpreset" },
        { "Drums.ZIP", "Drums.ZIP" },
        { "Missing.ztpreset", "" },
        { "notes.txt", "" },
        { "Strings", "" },
        { "\"\"", "" },
        { "", "" },
    };
    for (auto& c : cases)
    {
        opened.clear();
        const bool accepted = opener.openFileFromCommandLine (c.text, folder);
        EXPECT_EQ (accepted, c.expected.isNotEmpty()) << c.text;
        if (c.expected.isNotEmpty())
            EXPECT_EQ (opened, juce::Array<juce::File> (folder.getChildFile (c.expected))) << c.text;
        else
            EXPECT_TRUE (opened.isEmpty()) << c.text;
    }
}

TEST_F (ZTCommandLineOpenerTest, FirstNamedFileWinsAndTheRestAreIgnored)
{
    // The first two arguments name no existing file, so the bundle is the first candidate, and its
    // success keeps the preset from being tried.
    EXPECT_TRUE (opener.openFirstFile ({ "--verbose", "Missing.ztpreset", "Strings.ztbundle", "My Piano.ztpreset" }, folder));
    EXPECT_EQ (opened, juce::Array<juce::File> (folder.getChildFile ("Strings.ztbundle")));

    opened.clear();
    EXPECT_FALSE (opener.openFirstFile ({ "Missing.ztpreset", "notes.txt" }, folder));
    EXPECT_TRUE (opened.isEmpty());
}

TEST_F (ZTCommandLineOpenerTest, AFileThatOpensNothingLetsTheNextArgumentTry)
{
    refused.add (folder.getChildFile ("Strings.ztbundle"));
    EXPECT_TRUE (opener.openFirstFile ({ "Strings.ztbundle", "My Piano.ztpreset", "Drums.ZIP" }, folder));
    // The refused bundle is recorded, then the preset succeeds, so the ZIP is never tried.
    EXPECT_EQ (opened, juce::Array<juce::File> ({ folder.getChildFile ("Strings.ztbundle"), folder.getChildFile ("My Piano.ztpreset") }));

    opened.clear();
    refused.add (folder.getChildFile ("My Piano.ztpreset"));
    EXPECT_FALSE (opener.openFirstFile ({ "Strings.ztbundle", "My Piano.ztpreset" }, folder));
    EXPECT_EQ (opened.size(), 2);
}

TEST_F (ZTCommandLineOpenerTest, HandOverTextReachesTheFileFromAnotherFolder)
{
    // The second launch starts in `folder`; the running instance started somewhere else.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::StringArray launches[] = { { "folder with blanks/Pad Sounds.ztlibrary" },
                                           { "My Piano.ztpreset" },
                                           { folder.getChildFile ("Strings.ztbundle").getFullPathName() } };
    for (auto& arguments : launches)
    {
        opened.clear();
        // The text has to carry the launch folder: a bare "My Piano.ztpreset" would be looked up
        // in `elsewhere` and not found.
        const auto text = ZTCommandLineOpener::makeHandOverText (arguments, folder);
        EXPECT_TRUE (opener.openFileFromCommandLine (text, elsewhere)) << text;
        // For the absolute argument, getChildFile returns that path itself, so one comparison fits
        // all launches.
        EXPECT_EQ (opened, juce::Array<juce::File> (folder.getChildFile (arguments[0])));
    }
}
