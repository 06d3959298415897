/*
 * Holds the rules for talking to the store server: which addresses may be used, how its answers
 * become messages or a token, and how a name it sends becomes a path component. The functions keep
 * no state. Bodies are parsed through objectOf, which turns anything but a JSON object into a void
 * value, and textOf reads that as empty texts.
 */
#include "online/ZTStoreProtocol.h"

#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTInstallNaming.h"

#include <juce_cryptography/juce_cryptography.h>

namespace ZTStoreProtocol
{
namespace
{
bool isLoopbackHost (juce::String host)
{
    host = host.trimCharactersAtStart ("[").trimCharactersAtEnd ("]").toLowerCase();
    if (host == "localhost" || host == "::1")
        return true;

    const auto parts = juce::StringArray::fromTokens (host, ".", {});
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

juce::String hostOf (const juce::URL& address)
{
    // "scheme://user@host:port/path": the host alone, an IPv6 one with its brackets.
    const auto text = address.toString (false);
    if (! text.contains ("://"))
        return {};
    auto authority = text.fromFirstOccurrenceOf ("://", false, false);
    const auto end = authority.indexOfAnyOf ("/?#");
    if (end >= 0)
        authority = authority.substring (0, end);
    authority = authority.fromLastOccurrenceOf ("@", false, false);
    // An IPv6 host contains colons itself, so it ends at its bracket: "[::1]:8080" gives "[::1]".
    if (authority.startsWithChar ('['))
        return authority.upToFirstOccurrenceOf ("]", true, false);
    return authority.upToFirstOccurrenceOf (":", false, false);
}

juce::var objectOf (const juce::String& body)
{
    const auto parsed = ZTOutsideJson::parse (body);
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}

juce::String textOf (const juce::var& object, const char* key)
{
    const auto value = object.getProperty (key, {});
    return value.isVoid() || value.isUndefined() ? juce::String() : value.toString();
}
} // namespace

bool isAllowedAddress (const juce::URL& address)
{
    const auto scheme = address.getScheme().toLowerCase();
    if (hostOf (address).isEmpty())
        return false;
    return scheme == "https" || (scheme == "http" && isLoopbackHost (hostOf (address)));
}

bool isAllowedAddressEndingWith (const juce::String& address, const juce::String& pathSuffix)
{
    const juce::URL url (address);
    // getSubPath gives the path without its leading slash. Adding it back lets a suffix such as
    // "/zip" match both "zip" and "store/zip", but not "myzip".
    return address.isNotEmpty() && isAllowedAddress (url) && ("/" + url.getSubPath()).endsWith (pathSuffix);
}

Classified classify (int statusCode, const juce::String& body)
{
    if (statusCode < 400)
        return { true, {} };

    // The raw body is the fallback. "message" is read after "error" and replaces it when both hold
    // text.
    Classified result { false, body };
    if (const auto object = objectOf (body); ! object.isVoid())
    {
        if (const auto error = textOf (object, "error"); error.isNotEmpty())
            result.message = "Server response: " + error;
        if (const auto message = textOf (object, "message"); message.isNotEmpty())
            result.message = "Server response: " + message;
    }
    return result;
}

TokenAnswer readTokenAnswer (const juce::String& body)
{
    TokenAnswer answer;
    const auto object = objectOf (body);
    if (object.isVoid())
    {
        answer.message = "Unable to parse the Tindrel server's response.";
        return answer;
    }

    // An error outranks everything else, so an answer carrying both an error and a token is
    // refused. Unlike in classify, "error" wins over "message" here.
    const auto error = textOf (object, "error");
    if (error == "Unauthorized")
        answer.message = "The username or password you have entered is invalid.";
    else if (error.isNotEmpty())
        answer.message = "The token was not valid. Server response: " + error;
    else if (const auto message = textOf (object, "message"); message.isNotEmpty())
        answer.message = "Server response: " + message;
    else if (const auto token = textOf (object, "access_token"); token.isEmpty())
        answer.message = "The server's response did not contain the expected access token.";
    else
    {
        answer.ok = true;
        answer.token = token;
        // A lifetime beyond any login must not overflow the expiry time computed from it.
        constexpr juce::int64 hundredYears = 100LL * 365 * 24 * 3600;
        // The limit is 3153600000 seconds, whose value in milliseconds is still far inside 64
        // bits. A missing "expires_in" gives 0.
        answer.expiresInSeconds = juce::jlimit (-hundredYears, hundredYears,
                                                ZTOutsideJson::toInt64 (object.getProperty ("expires_in", 0)));
    }
    return answer;
}

juce::String signUpErrors (const juce::String& body)
{
    juce::String message;
    // Expects lists of texts under "errors", one per field:
    // {"errors":{"email":["Taken."],"name":["Short."]}} gives "Taken. Short. " with the trailing
    // space. Other shapes are skipped and may leave the result empty.
    const auto object = objectOf (body);
    const auto errors = object.getProperty ("errors", {});
    if (auto* errorObject = errors.getDynamicObject())
        for (const auto& property : errorObject->getProperties())
            if (const auto* list = property.value.getArray())
                for (const auto& element : *list)
                    message << element.toString() << " ";
    return message;
}

juce::String makeRequestKey (juce::Time now)
{
    // Dropping minutes and seconds gives each call within one local clock hour the same key: 14:05
    // and 14:59 agree, 15:00 differs. Months count from 0 in both the getter and the constructor.
    const juce::Time hour (now.getYear(), now.getMonth(), now.getDayOfMonth(), now.getHours(), 0, 0, 0, true);
    const auto seconds = juce::String (hour.toMilliseconds() / 1000);
    return juce::MD5 (seconds.toUTF8()).toHexString();
}

juce::String toSafePathComponent (const juce::String& name)
{
    const auto trimmed = name.trim();
    // An empty result means refused, and callers must check for it. Absolute, home and drive forms
    // such as "/x", "~x" and "C:x" end here.
    if (trimmed.isEmpty() || trimmed.startsWithChar ('/') || trimmed.startsWithChar ('\\')
        || trimmed.startsWithChar ('~') || (trimmed.length() >= 2 && trimmed[1] == ':'))
        return {};

    // Both separators split the name on every platform. "Kits/../x" is refused, while "Kits..2"
    // passes because only a whole part of ".." counts.
    for (const auto& part : juce::StringArray::fromTokens (trimmed, "/\\", {}))
        if (part.trim() == "..")
            return {};

    return ZTInstallNaming::toSingleComponent (trimmed);
}
} // namespace ZTStoreProtocol
