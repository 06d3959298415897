/*
 * Looks for the preset before or after the current one, first in a list of files and then through
 * a database, and checks both the answer and the questions the database was asked. The database is
 * a fake with fixed answers that records each question in order. A, B and C are in the list, while
 * Z is only on disk, so an answer of Z must have come from the database.
 */
#include "ZTLibraryFixtures.h"

#include "files/ZTPresetNeighbours.h"

#include <gtest/gtest.h>

namespace
{
struct ZTPresetNeighboursTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    juce::File library = home.getHome().getChildFile ("Lib.ztbundle");
    juce::Array<juce::URL> list;
    juce::StringArray asked; // the database's questions, "next path" or "previous path"

    void SetUp() override
    {
        // The files have to exist, because a neighbour that is gone from the disk is not offered.
        for (const auto* name : { "A.ztpreset", "B.ztpreset", "C.ztpreset", "Z.ztpreset" })
            writePreset (library.getChildFile (name));
        for (const auto* name : { "A.ztpreset", "B.ztpreset", "C.ztpreset" })
            list.add (url (name));
    }

    juce::URL url (const juce::String& name) const { return juce::URL (library.getChildFile (name)); }

    /** A database that names Z after anything and A before anything. */
    ZTPresetNeighbours::DatabaseNeighbour database()
    {
        // The answer is given whether or not its file exists, which lets a test delete Z and see
        // it refused. Only the file name is recorded, so expectations do not depend on the
        // temporary path.
        return [this] (const juce::String& path, bool next) {
            asked.add ((next ? "next " : "previous ") + juce::File (path).getFileName());
            return library.getChildFile (next ? "Z.ztpreset" : "A.ztpreset").getFullPathName();
        };
    }

    juce::String neighbour (const juce::URL& current, const juce::URL& canonical, bool next)
    {
        // An empty URL becomes "none", so finding nothing can be compared like a file name.
        const auto found = ZTPresetNeighbours::find (list, current, canonical, next, database());
        return found.isEmpty() ? juce::String ("none") : found.getLocalFile().getFileName();
    }
};
} // namespace

TEST_F (ZTPresetNeighboursTest, ListNeighboursComeFirstThenTheDatabasesOrder)
{
    struct Case
    {
        const char* current;
        const char* canonical;
        bool next;
        const char* expected;
        juce::StringArray asked;
    };
    // B is at index 1, so its neighbours come from the list and no question is asked. C is last
    // and A is first, so the database answers, even with A itself. In the last row the canonical C
    // is in the list but has nothing after it; the question then names the current file, and Z
    // ends the search before C is asked about.
    const Case cases[] = {
        { "B.ztpreset", "", true, "C.ztpreset", {} },
        { "B.ztpreset", "", false, "A.ztpreset", {} },
        { "", "B.ztpreset", true, "C.ztpreset", {} },          // found by the canonical URL
        { "C.ztpreset", "", true, "Z.ztpreset", { "next C.ztpreset" } },
        { "A.ztpreset", "", false, "A.ztpreset", { "previous A.ztpreset" } },
        { "Z.ztpreset", "", true, "Z.ztpreset", { "next Z.ztpreset" } }, // not in the list
        { "Other.ztpreset", "C.ztpreset", true, "Z.ztpreset", { "next Other.ztpreset" } },
    };
    for (const auto& c : cases)
    {
        asked.clear();
        // An empty name passed to url() would give the library folder itself, so a blank case
        // needs a truly empty URL.
        const auto current = juce::String (c.current).isEmpty() ? juce::URL() : url (c.current);
        const auto canonical = juce::String (c.canonical).isEmpty() ? juce::URL() : url (c.canonical);
        EXPECT_EQ (neighbour (current, canonical, c.next), c.expected) << c.current << " " << c.next;
        EXPECT_EQ (asked, c.asked) << c.current << " " << c.next;
    }
}

TEST_F (ZTPresetNeighboursTest, NeighboursThatAreGoneAreNeverOffered)
{
    // C is the list's answer after B, and Z is the fake's only answer forwards. With both gone
    // there is nothing left to offer.
    library.getChildFile ("C.ztpreset").deleteFile();
    library.getChildFile ("Z.ztpreset").deleteFile();

    // C is gone: the database is asked after the current file, then after the canonical one.
    asked.clear();
    EXPECT_EQ (neighbour (url ("B.ztpreset"), url ("Other.ztpreset"), true), "none");
    EXPECT_EQ (asked, juce::StringArray ({ "next B.ztpreset", "next Other.ztpreset" }));

    // C is last in the list and there is no database function, so the result is an empty URL.
    EXPECT_TRUE (ZTPresetNeighbours::find (list, url ("C.ztpreset"), {}, true, nullptr).isEmpty());
    EXPECT_EQ (ZTPresetNeighbours::indexOfCurrent (list, {}, {}), -1);
    // The index comes from the URLs alone: C is found at 2 by its canonical URL although its file
    // was deleted above.
    EXPECT_EQ (ZTPresetNeighbours::indexOfCurrent (list, url ("Q.ztpreset"), url ("C.ztpreset")), 2);
}
