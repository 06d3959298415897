#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The online settings in the program's settings file: where the store, the maker's web site
    and the version list are, and how long a request may wait for a silent server.

    The program ships with no store address: until one is set, nothing is sent anywhere.
    Addresses must be https (plain http is accepted only for this machine, for tests and local
    servers); an address of the wrong shape counts as not set.
*/
namespace ZTOnlineSettings
{
inline constexpr const char* storeAddressKey = "storeAddress";             // ".../store"
inline constexpr const char* websiteAddressKey = "websiteAddress";         // the maker's site root
inline constexpr const char* versionListAddressKey = "versionListAddress"; // ".../zentaro-versions.json"
inline constexpr const char* requestTimeoutKey = "onlineRequestTimeoutMs";
inline constexpr const char* dontQueryForUpdateKey = "dontQueryForUpdate";

inline constexpr int defaultRequestTimeoutMs = 30000;
inline constexpr int shortestRequestTimeoutMs = 1000;

/** What a server may send. An answer of the store or the version list is a few hundred
    kilobytes; a library archive a few gigabytes. Anything beyond these is a broken or hostile
    server, and is not read further. */
inline constexpr size_t maxAnswerBytes = 16 * 1024 * 1024;
inline constexpr juce::int64 maxDownloadBytes = 64LL * 1024 * 1024 * 1024;

/** How long the transfer of one answer may take in all, after the connection: a server that
    trickles its answer in never holds a request longer. */
inline constexpr int maxAnswerMilliseconds = 120000;

/** The store's base address, or empty when none (or none of the right shape) is set. */
juce::String getStoreAddress (const juce::PropertySet& settings);

/** The site root, without a trailing "/", or empty when none is set. */
juce::String getWebsiteAddress (const juce::PropertySet& settings);

/** The version list's address, or empty when none is set. */
juce::String getVersionListAddress (const juce::PropertySet& settings);

/** The time-out of one request, 1000 to 30000 ms. */
int getRequestTimeoutMs (const juce::PropertySet& settings);
} // namespace ZTOnlineSettings
