/*
 * Asks the maker's site for the latest release and turns a newer one into an offer.
 * checkForNewVersion reads the opt-out setting, has the URL built from the settings, fetches and
 * parses the answer, then compares versions; a step that gives nothing ends the check with an
 * empty optional. The object holds a reference to the settings, which must outlive it, and keeps
 * no result for a later call.
 */
#include "online/ZTVersionCheck.h"

#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTTextParsing.h"
#include "foundation/ZTVersionNumber.h"
#include "online/ZTOnlineSettings.h"
#include "online/ZTStoreProtocol.h"
#include "foundation/ZTLog.h"

#include <juce_audio_processors/juce_audio_processors.h>

bool ZTVersionCheck::VersionLookupResult::isNewerThan (const juce::String& runningVersion) const
{
    // Strictly less, so a list that names the running version itself gives no offer.
    return ZTVersionNumber::fromString (runningVersion) < ZTVersionNumber::fromString (version);
}

bool ZTVersionCheck::VersionLookupResult::isNewerThanRunningVersion() const
{
    return isNewerThan (ZTVersionNumber::getProgramVersion().toString());
}

ZTVersionCheck::ZTVersionCheck (juce::PropertySet& s) : settings (s) {}

bool ZTVersionCheck::isDontAskAgainSet() const
{
    return settings.getBoolValue (ZTOnlineSettings::dontQueryForUpdateKey, false);
}

void ZTVersionCheck::setDontAskAgain (bool dontAskAgain)
{
    settings.setValue (ZTOnlineSettings::dontQueryForUpdateKey, dontAskAgain);
    // PropertySet itself cannot save, hence the cast; with a set that has no file behind it, the
    // choice lives in memory only.
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (&settings))
        file->saveIfNeeded();
}

juce::String ZTVersionCheck::describeHost()
{
    return juce::PluginHostType().getHostDescription();
}

juce::URL ZTVersionCheck::makeLookupUrl (const juce::String& format, const juce::String& hostDescription) const
{
    const auto address = ZTOnlineSettings::getVersionListAddress (settings);
    if (address.isEmpty())
        return {};
    return juce::URL (address)
        .withParameter ("os", operatingSystem)
        .withParameter ("version", ZTVersionNumber::getProgramVersion().toString())
        .withParameter ("format", format)
        .withParameter ("host", hostDescription);
}

juce::URL ZTVersionCheck::getProductPageUrl() const
{
    const auto site = ZTOnlineSettings::getWebsiteAddress (settings);
    return site.isEmpty() ? juce::URL() : juce::URL (site + "/product/zentaro-plugin/");
}

std::optional<ZTVersionCheck::VersionLookupResult>
ZTVersionCheck::fetchLatestVersionInfo (const juce::String& format, const juce::String& hostDescription) const
{
    const auto url = makeLookupUrl (format, hostDescription);
    if (url.isEmpty())
        return std::nullopt;

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withNumRedirectsToFollow (5);
    const auto stream = url.createInputStream (options);
    if (stream == nullptr)
        return std::nullopt;

    // Size and time are both capped here, because the connection time-out above does not limit a
    // body that is endless or trickles in.
    const auto answer = textFromOutsideStream (*stream, ZTOnlineSettings::maxAnswerBytes, answerTimeLimitMs);
    if (! answer.has_value())
        return std::nullopt;
    const auto parsed = ZTOutsideJson::parse (*answer);
    // A JSON array, string or number has no dynamic object and stops here, before any property is
    // read.
    if (parsed.getDynamicObject() == nullptr)
        return std::nullopt;

    // A missing property reads as an empty string: without a tag the lookup ends below, while a
    // missing body just leaves the release notes empty.
    const auto tagName = parsed.getProperty ("tag_name", {}).toString();
    if (tagName.isEmpty())
        return std::nullopt;

    return VersionLookupResult { tagName, parsed.getProperty ("body", {}).toString() };
}

std::optional<ZTVersionCheck::Offer> ZTVersionCheck::checkForNewVersion (const juce::String& format,
                                                                        const juce::String& hostDescription)
{
    if (isDontAskAgainSet())
        return std::nullopt;

    const auto result = fetchLatestVersionInfo (format, hostDescription);
    if (! result.has_value())
    {
        // An unset address ends up here too, not only a failed request, since both come back as an
        // empty optional.
        ZTLog::getInstance()->logDebug ("Unable to lookup latest version.");
        return std::nullopt;
    }
    if (! result->isNewerThanRunningVersion())
        return std::nullopt;

    return Offer { "Zentaro Version " + result->version, result->releaseNotes };
}
