#pragma once

#include <juce_core/juce_core.h>

/**
    The names under which the parts of a relative path are written on disk, found without
    regard to case.

    Presets made on systems whose file names ignore case often name "Samples/piano/C4.WAV" for
    a file stored as "samples/Piano/C4.wav"; on this system such a path names nothing. This
    lookup finds the entries a part at a time and says how the path is really spelled, so the
    preset check can point at the difference and a loader can fall back to the file.

    Only the entries directly inside each folder are compared, each part's first match (in
    listing order) being taken; a ".." part climbs to the parent and stays in the answer as
    written. Free of state; any thread but the audio thread (it lists folders).
*/
struct ZTActualCasePath
{
    bool found = false;
    juce::String path; // the parts as spelled on disk, joined with "/"

    /** Looks the relative path up below the base folder. Either separator is accepted and
        white space around the text is ignored; the last part must name a file, every other
        part a folder. Not found for an empty path, one without parts, or a part that matches
        nothing. */
    static ZTActualCasePath find (const juce::File& baseFolder, const juce::String& relativePath);

    bool operator== (const ZTActualCasePath& other) const { return found == other.found && path == other.path; }
};
