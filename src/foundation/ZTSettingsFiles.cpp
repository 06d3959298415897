/*
 * Opens one settings file on demand as two property sets and links them, so a key the user set
 * lacks is looked up in the common set. Both getters go through openFiles(), which creates only
 * what is still absent; saving works on whatever is open by then and opens nothing itself.
 */
#include "foundation/ZTSettingsFiles.h"

#include "foundation/ZTFolders.h"

ZTSettingsFiles::ZTSettingsFiles (const juce::String& fileName)
    : file (getAppDataFolder().getChildFile (fileName)),
      userOptions (makeOptions (false)),
      commonOptions (makeOptions (true))
{
}

ZTSettingsFiles::~ZTSettingsFiles()
{
    saveIfNeeded();
    // The user set goes first: it refers to the common set as its fallback.
    userSettings.reset();
    commonSettings.reset();
}

juce::PropertiesFile::Options ZTSettingsFiles::makeOptions (bool commonToAllUsers)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zentaro";
    options.filenameSuffix = "xml";
    options.folderName = "Quenfold" + juce::File::getSeparatorString() + "Zentaro";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = commonToAllUsers;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    // Each change restarts this delay, so a burst of changes ends in one write. Zero would write
    // at every change, and a negative value would leave saving to explicit calls.
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

void ZTSettingsFiles::openFiles()
{
    if (userOptions.applicationName.isEmpty())
        return;

    if (userSettings == nullptr)
        userSettings = std::make_unique<juce::PropertiesFile> (file, userOptions);

    if (commonSettings == nullptr)
        commonSettings = std::make_unique<juce::PropertiesFile> (file, commonOptions);

    userSettings->setFallbackPropertySet (commonSettings.get());
}

juce::PropertiesFile* ZTSettingsFiles::getUserSettings()
{
    openFiles();
    return userSettings.get();
}

juce::PropertiesFile* ZTSettingsFiles::getCommonSettings()
{
    openFiles();
    return commonSettings.get();
}

bool ZTSettingsFiles::setValueAndSave (juce::StringRef key, const juce::var& value)
{
    auto* settings = getUserSettings();
    if (settings == nullptr)
        return false;

    settings->setValue (key, value);
    // Writes the whole set, so earlier changes still waiting for the delay go out with this one.
    return settings->save();
}

bool ZTSettingsFiles::saveIfNeeded()
{
    // A set that was never opened counts as saved, so destroying an unused holder touches no file.
    bool saved = userSettings == nullptr || userSettings->saveIfNeeded();
    if (saved && commonSettings != nullptr)
        saved = commonSettings->saveIfNeeded();
    return saved;
}
