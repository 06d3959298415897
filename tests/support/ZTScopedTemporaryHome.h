#pragma once

#include <juce_core/juce_core.h>

/**
    Points HOME (and with it the application-data folder) and TMPDIR at fresh empty folders for
    as long as it exists, so a test never reads or writes the user's own settings, logs or
    libraries, and restores both afterwards. XDG_CONFIG_HOME is cleared meanwhile, so the
    application-data folder is HOME/.config.
*/
class ZTScopedTemporaryHome
{
public:
    ZTScopedTemporaryHome();
    ~ZTScopedTemporaryHome();

    ZTScopedTemporaryHome (const ZTScopedTemporaryHome&) = delete;
    ZTScopedTemporaryHome& operator= (const ZTScopedTemporaryHome&) = delete;

    const juce::File& getHome() const noexcept { return home; }
    const juce::File& getTemporaryFolder() const noexcept { return temporary; }
    juce::File getAppDataFolder() const { return home.getChildFile (".config"); }

private:
    struct SavedVariable
    {
        const char* name;
        bool wasSet;
        std::string value;
    };

    static SavedVariable save (const char* name);
    static void restore (const SavedVariable& saved);

    SavedVariable savedHome, savedTemporary, savedConfig;
    juce::File root, home, temporary;
};
