/*
 * Checks how paths and URLs are sorted into kinds, which step follows when such an item is opened,
 * and which paths count as presets or sample libraries. The first two are tables run case by case,
 * with the path in the failure message. Most paths name nothing on disk, so those answers have to
 * come from the name alone; the folders that must exist are made under a temporary home.
 */
#include "files/ZTFileType.h"
#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
    class ZTFileTypeTest : public ::testing::Test
    {
    protected:
        juce::File folder (const char* name) const
        {
            auto f = home.getHome().getChildFile (name);
            f.createDirectory();
            return f;
        }

        const ZTScopedTemporaryHome home;
        // Must stay below home: members are initialised in the order they are declared, and
        // folder() already uses home here.
        const juce::File library = folder ("Sample Libraries");
    };
}

TEST_F (ZTFileTypeTest, TellsKindsByExtensionWhateverTheirCase)
{
    using Kind = ZTFileType::Kind;
    struct Case { juce::String path; Kind kind; };
    // A real folder without an extension, the one case in the table that depends on what is on
    // disk.
    const auto plainFolder = folder ("Just a folder").getFullPathName();
    const Case cases[] = {
        { plainFolder, Kind::libraryFolder },
        { "/nowhere/Missing.ztbundle", Kind::libraryFolder },
        { "/nowhere/Missing.ZTBUNDLE", Kind::libraryFolder },
        { "/nowhere/Library.ztlibrary", Kind::libraryArchive },
        { "/nowhere/x.ZIP", Kind::libraryArchive },
        { "/nowhere/Song.ZTPRESET", Kind::preset },
        { "/nowhere/My.Piano.ztpreset", Kind::preset },
        { "/nowhere/Strings.sfz", Kind::sfzInstrument },
        { "/nowhere/Strings.EXS", Kind::exsInstrument },
        { "/nowhere/notes.txt", Kind::unknown },
        { "/nowhere/README", Kind::unknown },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTFileType::of (juce::URL (juce::File (c.path))), c.kind) << c.path;

    // The trailing slash must not hide the extension, and in the next check neither may the web
    // scheme or the escaped space.
    EXPECT_EQ (ZTFileType::of (juce::URL ("file:///nowhere/Piano.ztbundle/")), Kind::libraryFolder);
    EXPECT_EQ (ZTFileType::of (juce::URL ("https://example.com/My%20Piano.ztpreset")), Kind::preset);
}

TEST_F (ZTFileTypeTest, AsksOnlyForItemsFromOutsideTheLibraryThatWouldNotInstallAnyway)
{
    using Step = ZTFileType::InstallStep;
    struct Case { juce::String path; bool askToInstall; Step step; };
    const auto outside = home.getHome().getChildFile ("Downloads").getFullPathName();
    const auto inside = library.getChildFile ("Keys").getFullPathName();
    // The flag matters only for some kinds: the archives give openAndInstall with it on or off,
    // and a .ztbundle opens where it lies although it is on. The last case sits in a sibling
    // folder whose name begins with the library's own, so comparing the paths as plain text
    // prefixes would wrongly take it as inside.
    const Case cases[] = {
        { outside + "/Library.ztlibrary", true, Step::openAndInstall },
        { outside + "/Library.zip", false, Step::openAndInstall },
        { outside + "/Piano.ztpreset", true, Step::askFirst },
        { outside + "/Piano.ztpreset", false, Step::openWhereItLies },
        { outside + "/Strings.sfz", true, Step::askFirst },
        { outside + "/Piano.ztbundle", true, Step::openWhereItLies },
        { inside + "/Piano.ztpreset", true, Step::openWhereItLies },
        { library.getSiblingFile ("Sample Libraries Old").getFullPathName() + "/Piano.ztpreset", true, Step::askFirst },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ZTFileType::chooseInstallStep (juce::URL (juce::File (c.path)), c.askToInstall, library), c.step)
            << c.path << " ask " << c.askToInstall;
}

TEST_F (ZTFileTypeTest, RecognisesPresetAndLibraryPaths)
{
    const auto withInfo = folder ("With info");
    withInfo.getChildFile ("ZTLibraryInfo.xml").replaceWithText ("<ZentaroLibraryInfo/>");
    // A directory that bears the info file's name must not make its parent a library.
    const auto infoIsAFolder = folder ("Info folder");
    infoIsAFolder.getChildFile ("ZTLibraryInfo.xml").createDirectory();

    EXPECT_TRUE (ZTFileType::isPresetPath (juce::File ("/x/Piano.ZTPreset")));
    // Only the last extension counts, here .bak.
    EXPECT_FALSE (ZTFileType::isPresetPath (juce::File ("/x/Piano.ztpreset.bak")));

    EXPECT_TRUE (ZTFileType::isSampleLibraryPath (withInfo));
    EXPECT_FALSE (ZTFileType::isSampleLibraryPath (infoIsAFolder));
    EXPECT_FALSE (ZTFileType::isSampleLibraryPath (folder ("Plain")));
    EXPECT_TRUE (ZTFileType::isSampleLibraryPath (juce::File ("/not/there/Piano.ztbundle")));
    EXPECT_TRUE (ZTFileType::isSampleLibraryPath (juce::File ("/not/there/Piano.ZTLIBRARY")));
    // Differs from ZTFileType::of, which takes a .zip as a library archive.
    EXPECT_FALSE (ZTFileType::isSampleLibraryPath (juce::File ("/not/there/Piano.zip")));
}
