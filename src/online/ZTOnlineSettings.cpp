/*
 * Reads the online settings from a property set and checks each on the way out, so a caller gets a
 * usable address, an empty string or a time-out within range.
 */
#include "online/ZTOnlineSettings.h"

#include "online/ZTStoreProtocol.h"

namespace ZTOnlineSettings
{
namespace
{
juce::String addressEndingWith (const juce::PropertySet& settings, const char* key, const char* suffix)
{
    const auto address = settings.getValue (key).trim();
    return ZTStoreProtocol::isAllowedAddressEndingWith (address, suffix) ? address : juce::String();
}
} // namespace

juce::String getStoreAddress (const juce::PropertySet& settings)
{
    return addressEndingWith (settings, storeAddressKey, "/store");
}

juce::String getWebsiteAddress (const juce::PropertySet& settings)
{
    // All trailing slashes go, so a caller can append a path that begins with one.
    const auto address = settings.getValue (websiteAddressKey).trim().trimCharactersAtEnd ("/");
    return ZTStoreProtocol::isAllowedAddress (juce::URL (address)) ? address : juce::String();
}

juce::String getVersionListAddress (const juce::PropertySet& settings)
{
    return addressEndingWith (settings, versionListAddressKey, "/zentaro-versions.json");
}

int getRequestTimeoutMs (const juce::PropertySet& settings)
{
    // A stored 200 becomes 1000 and 90000 becomes 30000; text that is no number reads as 0 and
    // becomes 1000.
    return juce::jlimit (shortestRequestTimeoutMs, defaultRequestTimeoutMs,
                         settings.getIntValue (requestTimeoutKey, defaultRequestTimeoutMs));
}
} // namespace ZTOnlineSettings
