#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Picks the file that a launch of the program names and hands it to the file opener.

    An argument names a file when, with " and ' removed from both ends, it ends in ".ztbundle",
    ".ztpreset", ".ztlibrary" or ".zip" (case ignored) and, resolved against the folder the
    launch started from, names an existing file or folder. Message thread only. */
class ZTCommandLineOpener
{
public:
    /** Receives the chosen file and opens it as a command-line load; false when nothing
        opened, so that the next argument is tried. */
    using Opener = std::function<bool (const juce::File&)>;

    explicit ZTCommandLineOpener (Opener opener);

    /** Hands the file named by text to the opener; true when it named one that opened. */
    bool openFileFromCommandLine (const juce::String& text, const juce::File& startFolder) const;

    /** Offers each argument in turn, stopping at the first that opens. */
    bool openFirstFile (const juce::StringArray& arguments, const juce::File& startFolder) const;

    /** The file that text names, or an empty File when it names none. */
    static juce::File findNamedFile (const juce::String& text, const juce::File& startFolder);

    /** The arguments as one parameter text for the running instance: each relative path made
        absolute against startFolder (the running instance started elsewhere), arguments that
        hold blanks put in double quotes. */
    static juce::String makeHandOverText (const juce::StringArray& arguments, const juce::File& startFolder);

private:
    Opener opener;
};
