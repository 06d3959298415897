#pragma once

#include <juce_core/juce_core.h>

/**
    The store web service's rules that need no connection: which addresses may be talked to,
    how an answer is classified and read, the hourly request key, and which names from the
    server may become a path component. Pure functions; any thread.
*/
namespace ZTStoreProtocol
{
/** True for an https address, and for a plain http one only when its host is this machine
    (127.x.x.x, "localhost", ::1): the login token never travels in the clear to anyone else. */
bool isAllowedAddress (const juce::URL& address);

/** An allowed address whose path ends with the suffix ("/store", "/zentaro-versions.json"). */
bool isAllowedAddressEndingWith (const juce::String& address, const juce::String& pathSuffix);

/** The outcome of an answer: success below status 400; otherwise the message is the body, or
    "Server response: " + the JSON body's "error", and then its "message", which wins. */
struct Classified
{
    bool success = false;
    juce::String message;
};
Classified classify (int statusCode, const juce::String& body);

/** What a login, sign-up or refresh answer holds. */
struct TokenAnswer
{
    bool ok = false;
    juce::String message;
    juce::String token;
    juce::int64 expiresInSeconds = 0;
};
TokenAnswer readTokenAnswer (const juce::String& body);

/** The sign-up error texts of a JSON body's "errors" lists, each followed by a space; empty
    when there are none. */
juce::String signUpErrors (const juce::String& body);

/** The lowercase hex MD5 of the decimal seconds of the local hour that holds `now`: the same
    for a whole local hour. */
juce::String makeRequestKey (juce::Time now);

/** A name from the server as one path component: separators and control characters become
    "_". Refused (empty result) when it is empty, absolute, starts with "~" or climbs (".."),
    so it can never lead out of the folder it is joined to. */
juce::String toSafePathComponent (const juce::String& name);
} // namespace ZTStoreProtocol
