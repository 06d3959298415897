/*
 * Checks where settings are stored, when they reach the disk and how keys are looked up. Each test
 * works in a temporary home, and where the disk matters it parses the XML file itself, since a
 * property set would also answer with values it has not saved yet. A holder offers a user set and
 * a common set, the second serving as fallback for the first. Values are written either at once
 * through the holder, or later when set directly on the user set.
 */
#include "foundation/ZTSettingsFiles.h"

#include "support/ZTScopedTemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
class ZTSettingsFilesTest : public ::testing::Test
{
protected:
    // Built from the temporary home on each call, so the tests compare against a path inside it.
    juce::File dataFolder() const { return home.getAppDataFolder().getChildFile ("Quenfold/Zentaro"); }

    /** The value stored on disk for a key, read past the property sets. */
    juce::String storedValue (const juce::String& fileName, const juce::String& key) const
    {
        // Null when the file is missing or is not valid XML; the marker texts returned here and
        // below keep such failures apart from an empty value.
        const auto xml = juce::parseXML (dataFolder().getChildFile (fileName));
        if (xml == nullptr)
            return "<no file>";
        // This comparison is case-sensitive, unlike the lookup in the property sets, so a test
        // must ask for the key as it was written.
        for (auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
            if (entry->getStringAttribute ("name") == key)
                return entry->getStringAttribute ("val");
        return "<no key>";
    }

    // GoogleTest makes a new fixture for each test, so none sees another's files. Holders local to
    // a test body are destroyed, and save, before this home goes.
    ZTScopedTemporaryHome home;
};
} // namespace

TEST_F (ZTSettingsFilesTest, BothFilesLiveInTheDataFolder)
{
    for (const auto* name : { "Zentaro.xml", "ZentaroStandalone.xml" })
    {
        ZTSettingsFiles settings (name);
        EXPECT_EQ (settings.getFile(), dataFolder().getChildFile (name));
        EXPECT_FALSE (settings.getFile().exists()) << "constructing opens nothing";

        EXPECT_TRUE (settings.setValueAndSave ("windowX", 120));
        EXPECT_EQ (storedValue (name, "windowX"), "120");
    }
}

TEST_F (ZTSettingsFilesTest, KeysAreFoundWhateverTheirCase)
{
    ZTSettingsFiles settings ("Zentaro.xml");
    settings.setValueAndSave ("midiOutputEnabled", true);

    auto* user = settings.getUserSettings();
    EXPECT_TRUE (user->getBoolValue ("MidiOutputEnabled", false));
    EXPECT_TRUE (user->getBoolValue ("MIDIOUTPUTENABLED", false));

    // If the spelling made a second key, the first would remain true and the read below would
    // return it.
    user->setValue ("MidiOutputEnabled", false);
    EXPECT_FALSE (user->getBoolValue ("midiOutputEnabled", true)) << "one key, not two";
}

TEST_F (ZTSettingsFilesTest, MissingKeysGiveTheTypedDefault)
{
    ZTSettingsFiles settings ("Zentaro.xml");
    auto* user = settings.getUserSettings();

    EXPECT_EQ (user->getIntValue ("maxVoices", 100), 100);
    EXPECT_DOUBLE_EQ (user->getDoubleValue ("mpeTimbreSensitivity", 0.5), 0.5);
    EXPECT_TRUE (user->getBoolValue ("sampleEngineAutoMode", true));
    EXPECT_EQ (user->getValue ("libraryFolder", "none"), "none");

    // A stored value wins over the default passed to the read.
    user->setValue ("maxVoices", 64);
    EXPECT_EQ (user->getIntValue ("maxVoices", 100), 64);
}

TEST_F (ZTSettingsFilesTest, CommonSetIsTheUserSetsFallback)
{
    {
        // The writer is gone before the next holder opens the file, so the value is read from disk
        // and not from shared memory.
        ZTSettingsFiles writer ("Zentaro.xml");
        writer.setValueAndSave ("engineMode", 1);
    }

    ZTSettingsFiles settings ("Zentaro.xml");
    auto* user = settings.getUserSettings();
    // Removes the key from the user set alone. A read that then gives 1, not the default 2, must
    // have reached the common set, while containsKey looks at the user set only.
    user->removeValue ("engineMode");

    EXPECT_FALSE (user->containsKey ("engineMode"));
    EXPECT_EQ (user->getIntValue ("engineMode", 2), 1) << "found in the common set";
    EXPECT_EQ (settings.getCommonSettings()->getIntValue ("EngineMode", 2), 1);
}

TEST_F (ZTSettingsFilesTest, SetValuesAreSavedAtOnceOrWhenTheHolderGoes)
{
    ZTSettingsFiles settings ("Zentaro.xml");
    settings.setValueAndSave ("detailedLoggingEnabled", true);
    // JUCE stores a true boolean as "1".
    EXPECT_EQ (storedValue ("Zentaro.xml", "detailedLoggingEnabled"), "1");

    {
        ZTSettingsFiles other ("Zentaro.xml");
        // Setting a value on the set itself only marks it as changed, so the file read straight
        // afterwards still lacks the key.
        other.getUserSettings()->setValue ("dontQueryForUpdate", true);
        EXPECT_EQ (storedValue ("Zentaro.xml", "dontQueryForUpdate"), "<no key>") << "saved later";
    }
    EXPECT_EQ (storedValue ("Zentaro.xml", "dontQueryForUpdate"), "1") << "saved on destruction";
}

TEST_F (ZTSettingsFilesTest, OptionsFollowTheProgramsConventions)
{
    const auto user = ZTSettingsFiles::makeOptions (false);
    const auto common = ZTSettingsFiles::makeOptions (true);

    EXPECT_EQ (user.applicationName, "Zentaro");
    EXPECT_EQ (user.filenameSuffix, "xml");
    EXPECT_TRUE (user.ignoreCaseOfKeyNames);
    // This delay is what lets the test above find the file unchanged right after a plain setValue.
    EXPECT_EQ (user.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (user.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_FALSE (user.commonToAllUsers);
    EXPECT_TRUE (common.commonToAllUsers);
}
