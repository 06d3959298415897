#pragma once

#include <juce_core/juce_core.h>

/**
    A major.minor.patch version: the program's own, a preset's minimum version, a library's
    version and the store's. 0.0.0 means "not set". Compared part by part, major first.
*/
struct ZTVersionNumber
{
    int major = 0;
    int minor = 0;
    int patch = 0;

    /** Reads dotted text: the first three parts, each from its leading digits the way atol
        reads (white space and a sign allowed; no digits give 0); missing parts are 0. */
    static ZTVersionNumber fromString (const juce::String& text);

    /** "major.minor.patch" in plain decimal, e.g. "1.22.0". */
    juce::String toString() const;

    bool isZero() const noexcept { return major == 0 && minor == 0 && patch == 0; }

    /** The version of this build of the program. */
    static ZTVersionNumber getProgramVersion();

    friend bool operator== (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept
    {
        return a.major == b.major && a.minor == b.minor && a.patch == b.patch;
    }
    friend bool operator!= (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept { return ! (a == b); }
    friend bool operator< (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept
    {
        if (a.major != b.major) return a.major < b.major;
        if (a.minor != b.minor) return a.minor < b.minor;
        return a.patch < b.patch;
    }
    friend bool operator> (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept  { return b < a; }
    friend bool operator<= (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept { return ! (b < a); }
    friend bool operator>= (const ZTVersionNumber& a, const ZTVersionNumber& b) noexcept { return ! (a < b); }
};
