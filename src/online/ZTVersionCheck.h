#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

/**
    The check for a newer release of the program: one GET of the version list on the maker's
    web site, the comparison with the running version, and the "Don't ask again" setting.

    The lookup blocks its caller for at most the connection time-out plus `answerTimeLimitMs`
    for the transfer, so it runs on a worker thread (the editor's); it touches no control. The settings may be read
    there. Nothing is fetched while "dontQueryForUpdate" is on or no version-list address is
    set.
*/
class ZTVersionCheck
{
public:
    static constexpr int connectionTimeoutMs = 1000;
    static constexpr int answerTimeLimitMs = 10000; // a list of a few kilobytes: more is a stalled server
    static constexpr const char* operatingSystem = "Linux";

    struct VersionLookupResult
    {
        juce::String version;      // "tag_name" as received
        juce::String releaseNotes; // "body"

        /** Compared part by part with the running version (or the one given). */
        bool isNewerThanRunningVersion() const;
        bool isNewerThan (const juce::String& runningVersion) const;
    };

    /** What the dialog shows when a newer version exists. */
    struct Offer
    {
        juce::String title;        // "Zentaro Version " + the version as received
        juce::String releaseNotes;
    };

    /** `settings` is the program's user settings (the addresses and the setting live there). */
    explicit ZTVersionCheck (juce::PropertySet& settings);

    /** The whole check: nothing when the setting is on, when the lookup gives nothing (logged
        as "Unable to lookup latest version.") or when the version is not newer. */
    std::optional<Offer> checkForNewVersion (const juce::String& format, const juce::String& hostDescription);

    /** The lookup alone; nothing for no answer, an answer that is not a JSON object or an empty
        "tag_name". The HTTP status is not looked at: an error page is not a JSON object. */
    std::optional<VersionLookupResult> fetchLatestVersionInfo (const juce::String& format,
                                                               const juce::String& hostDescription) const;

    /** The version list's address with "os", "version", "format" and "host", in that order;
        an empty URL when no address is set. */
    juce::URL makeLookupUrl (const juce::String& format, const juce::String& hostDescription) const;

    /** The program's page on the maker's site ("/product/zentaro-plugin/"), which "Download"
        opens; empty when no site address is set. */
    juce::URL getProductPageUrl() const;

    bool isDontAskAgainSet() const;

    /** Stores "dontQueryForUpdate" and saves the settings at once (what "Cancel" does). */
    void setDontAskAgain (bool dontAskAgain);

    /** The host's description as the framework names it, "Unknown" when it knows none. */
    static juce::String describeHost();

private:
    juce::PropertySet& settings;
};
