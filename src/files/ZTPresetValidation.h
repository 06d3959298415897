#pragma once

#include <juce_core/juce_core.h>

/** What a check of the current preset file found, for the preset's author. */
struct ZTValidationReport
{
    static constexpr int error = 0;
    static constexpr int warning = 1;

    struct Issue
    {
        int severity = error;
        juce::String message;

        bool operator== (const Issue& other) const { return severity == other.severity && message == other.message; }
    };

    juce::String presetFile; // the file examined; empty when no local file was found
    bool isPresetFile = false;
    bool xmlParsed = false;
    juce::Array<Issue> issues; // in the order found
};

/**
    Checks a preset file's references to samples, impulse responses and images against the disk.

    Presets are often written on systems whose file names ignore case; there a wrongly cased
    path works, here it names nothing. Each reference is therefore looked up ignoring case and
    reported as missing, or as cased differently from the disk (with the disk's spelling), so
    the author can mend the preset before it reaches such users.

    Never fails: every problem becomes an issue, and the flags say how far the check got.
    Reads files; message thread (or any thread but the audio thread).
*/
struct ZTPresetValidation
{
    /** Checks the preset at the current URL, or the canonical one when the current is empty. */
    static ZTValidationReport validate (const juce::URL& currentUrl, const juce::URL& canonicalUrl);

    /** Checks a parsed preset's references against the folder its relative paths start from. */
    static void checkReferences (const juce::XmlElement& document, const juce::File& presetFolder,
                                 juce::Array<ZTValidationReport::Issue>& issues);
};
