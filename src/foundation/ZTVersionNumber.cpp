/*
 * Turns dotted version text into three numbers and back; the program's own version takes the same
 * route from a build-time text.
 */
#include "foundation/ZTVersionNumber.h"

#include <cstdlib>

namespace
{
int readLeadingInteger (const juce::String& part)
{
    // Stored versions and store answers were written by a reader with atol's rules; keep them.
    return (int) std::atol (part.toRawUTF8());
}
} // namespace

ZTVersionNumber ZTVersionNumber::fromString (const juce::String& text)
{
    juce::StringArray parts;
    // Empty text leaves no parts, so all three numbers become 0. "1.22" gives 1, 22, 0, and a
    // fourth part is ignored.
    if (text.isNotEmpty())
        parts.addTokens (text, ".", {});

    ZTVersionNumber version;
    version.major = parts.size() > 0 ? readLeadingInteger (parts[0]) : 0;
    version.minor = parts.size() > 1 ? readLeadingInteger (parts[1]) : 0;
    version.patch = parts.size() > 2 ? readLeadingInteger (parts[2]) : 0;
    return version;
}

juce::String ZTVersionNumber::toString() const
{
    return juce::String (major) + "." + juce::String (minor) + "." + juce::String (patch);
}

ZTVersionNumber ZTVersionNumber::getProgramVersion()
{
    return fromString (ZENTARO_VERSION_TEXT);
}
