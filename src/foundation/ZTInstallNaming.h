#pragma once

#include <juce_core/juce_core.h>

/**
    The names under which a library is installed into the library folder.

    Every name comes from outside: an archive's or a bundle's file name, often taken from a
    URL whose %-escapes may decode to separators or "..". Each is reduced to one path component
    and joined to the folder literally (a leading "~" is part of the name, no home folder), so
    an install never lands anywhere but directly inside the folder it was meant for.
*/
class ZTInstallNaming
{
public:
    /** The fallback for a name with nothing usable left in it. */
    static constexpr const char* fallbackName = "Library";

    /** The text as one path component: separators (either kind) and control characters become
        "_", surrounding white space goes; "", "." and ".." become the fallback name. */
    static juce::String toSingleComponent (const juce::String& name);

    /** An archive's install name: its decoded file name up to the first ".", as one component. */
    static juce::String archiveBaseName (const juce::URL& archive);

    /** The first child of `parent` that does not exist yet among base, "base (2)", "base (3)", … */
    static juce::File firstFreeArchiveTarget (const juce::File& parent, const juce::String& baseName);

    /**
        Where a bundle named `fileName` is copied inside `libraryFolder`: the name itself while no
        folder of that name exists, else the name numbered from 0 before its ".ztbundle"
        extension ("Piano (0).ztbundle", "Piano (1).ztbundle", …), so the copy still ends in
        ".ztbundle" and stays a library for every scan. Names without that extension get the
        number at the end ("Strings (0)"). A file of the chosen name is not skipped: creating
        the folder then fails.
    */
    static juce::File bundleDestination (const juce::File& libraryFolder, const juce::String& fileName);

    /** The name with " (n)" placed before a ".ztbundle" extension, or at the end. */
    static juce::String numberedBundleName (const juce::String& fileName, int number);
};
