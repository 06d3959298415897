#pragma once

#include "foundation/ZTVersionNumber.h"

#include <juce_core/juce_core.h>

/*
    The library info file "ZTLibraryInfo.xml": a small XML file directly in a library folder that
    names the library, links it to a store product and a version, and points to a cover image.
    Its presence makes a folder a library.

    Root element `ZentaroLibraryInfo` with the attributes `name`, `productId`, `version`
    (major.minor.patch) and `coverArt` (the cover image's path relative to the folder). The
    writer rewrites the parsed file, so attributes and children it does not know survive.

    Free functions; any thread but the audio thread (they touch the disk).
*/

/** True for an existing folder that holds a file (not a folder) named "ZTLibraryInfo.xml", and
    for any path whose name ends in ".ztlibrary" or ".ztbundle" (case ignored; it need not exist). */
bool isSampleLibraryPath (const juce::File& file);

/**
    Fills the values from the folder's info file: each attribute the file holds replaces its
    value (an empty `version` does not); values the file lacks, and all values when there is no
    such file or its root is another element, stay as they came. `coverArt` becomes the URL of
    the folder's child with the stored relative path.
*/
void readLibraryInfoFile (const juce::File& folder, juce::String& name, juce::String& productId,
                          juce::URL& coverArt, ZTVersionNumber& version);

/**
    Writes the folder's info file: `name` always, `productId` when not empty, `coverArt` when the
    cover is a local file with a non-empty path relative to the folder, `version` when not 0.0.0.
    The folder must exist, or be named like a bundle. Returns false, after logging
    "Unable to write a ZTLibraryInfo.xml file to " and the file's path at error level, when the
    file cannot be written.
*/
bool writeLibraryInfoFile (const juce::File& folder, const juce::String& name, const juce::String& productId,
                           const juce::URL& coverArt, const ZTVersionNumber& version);
