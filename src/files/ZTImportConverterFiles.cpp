// The import conversion, the passes over the sample files: finding an EXS import's samples,
// finishing loop crossfades from the files, and making sample paths relative.
#include "files/ZTImportConverter.h"
#include "files/ZTImportConverterShared.h"

#include "foundation/ZTIdentifiers.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTWavChunkCheck.h"

namespace ids = ZTIdentifiers;
using namespace ZTImportConverterShared;

namespace
{
//==============================================================================
// Files named by sample paths

/** The file a path names: relative paths are taken from the working folder. */
juce::File fileNamedBy (const juce::String& path)
{
    // Without this check an empty path would resolve to the working folder itself.
    if (path.isEmpty())
        return {};
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool namesExistingFile (const juce::String& path)
{
    return path.isNotEmpty() && ZTSafePath::isRegularFile (fileNamedBy (path));
}
} // namespace

//==============================================================================
// Finding the samples of an EXS import

juce::File ZTImportConverter::searchBelow (const juce::File& folder, const juce::String& fileName)
{
    // Breadth first, so the file nearest the instrument wins; symbolic links are not followed,
    // so a link back up the tree cannot loop.
    juce::Array<juce::File> level { folder };
    // One count for the whole search, not per folder. Links and folders count too, and going over
    // the limit gives up with an empty file, which the caller treats like a file not found.
    int entriesRead = 0;
    // The first round lists the folder itself, so with a depth of 4 a file in a/b/c is still found
    // and one in a/b/c/d is not.
    for (int depth = 0; depth < searchDepth && ! level.isEmpty(); ++depth)
    {
        juce::Array<juce::File> next;
        for (const auto& current : level)
        {
            for (const auto& entry : current.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            {
                if (++entriesRead > searchEntryLimit)
                    return {};
                if (entry.isSymbolicLink())
                    continue;
                // Folders are only queued here, so the whole of this level is compared before any
                // deeper one. The name comparison is case-sensitive.
                if (entry.isDirectory())
                    next.add (entry);
                else if (entry.getFileName() == fileName && ZTSafePath::isRegularFile (entry))
                    return entry;
            }
        }
        level.swapWith (next);
    }
    return {};
}

// The element is passed by value, but it is a handle, so the new path lands in the tree. An
// element without a path counts as found.
bool ZTImportConverter::locateSample (juce::ValueTree element, const juce::File& exsFolder, const juce::String& exsName)
{
    if (! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (namesExistingFile (path))
    {
        output << ("Sample file \"" + path + "\" found.").toStdString() << "\n";
        // Stored as a full path so that the later passes no longer depend on the working folder.
        element.setProperty (ids::path, fileNamedBy (path).getFullPathName(), nullptr);
        return true;
    }

    juce::File found;
    if (path.isNotEmpty())
    {
        // The path may bring subfolders of its own, which are kept here. An absolute path replaces
        // the folder it is appended to, so for one that failed above only the search by name can
        // still help.
        for (const auto& candidate : { exsFolder.getChildFile (exsName).getChildFile (path),
                                       exsFolder.getChildFile ("Samples").getChildFile (path) })
            if (ZTSafePath::isRegularFile (candidate))
            {
                found = candidate;
                break;
            }

        // Cuts at both kinds of separator, whatever the platform: "Drums/kick.wav" and
        // "Drums\kick.wav" both search for kick.wav. A name without separators is used whole.
        if (found == juce::File() && exsFolder.isDirectory())
            found = searchBelow (exsFolder, path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false));
    }

    if (found == juce::File())
    {
        reportMissing (path);
        return false;
    }

    element.setProperty (ids::path, found.getFullPathName(), nullptr);
    output << ("Sample file path changed to \"" + found.getFullPathName() + "\".").toStdString() << "\n";
    return true;
}

// Parents come before their children, which finishLoopCrossfades needs to hand values down. The
// visits may change properties but must not add or remove children during the loop.
bool ZTImportConverter::forEachPathElement (const std::function<bool (juce::ValueTree&, Level)>& visit)
{
    auto groups = root.getChildWithName (ids::groups);
    if (! visit (groups, Level::groups))
        return false;

    for (auto group : groups)
    {
        if (! group.hasType (ids::group))
            continue;
        if (! visit (group, Level::group))
            return false;

        for (auto sample : group)
        {
            if (! sample.hasType (ids::sample))
                continue;
            if (! visit (sample, Level::sample))
            {
                reportMissing (sample[ids::path].toString());
                return false;
            }
        }
    }
    return true;
}

bool ZTImportConverter::locateSamples (const juce::File& exsFolder, const juce::String& exsName)
{
    // Only a missing sample stops the pass; a path on a group level is looked for all the same.
    return forEachPathElement ([&] (juce::ValueTree& element, Level level) {
        const auto found = locateSample (element, exsFolder, exsName);
        return level != Level::sample || found;
    });
}

bool ZTImportConverter::finishLoopCrossfade (juce::ValueTree element, int inheritedMilliseconds)
{
    const auto milliseconds = element.hasProperty (loopCrossfadeMilliseconds) ? (int) element[loopCrossfadeMilliseconds]
                                                                               : inheritedMilliseconds;
    // Removed before any early return, so the working attribute does not stay on an element this
    // method has handled, even if its file is missing.
    element.removeProperty (loopCrossfadeMilliseconds, nullptr);

    // -1 means that no level gave a crossfade. Zero is a real value and is written as 0 frames.
    if (milliseconds == -1 || ! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (! namesExistingFile (path))
    {
        reportMissing (path);
        return false;
    }

    auto reader = createCheckedReader (formatManager, fileNamedBy (path));
    if (reader == nullptr)
    {
        // Not readable as audio: the frames at 48 kHz written by the conversion stay.
        errors << ("Sample file \"" + path + "\" could not be read as audio.").toStdString() << "\n";
        return true;
    }

    const auto rate = (double) (juce::int64) reader->sampleRate;
    // Replaces the provisional 48 kHz figure, dropping any fraction: 15 ms at 44100 Hz is 661.5
    // and becomes 661 instead of 720.
    element.setProperty (ids::loopCrossfade, (juce::int64) (rate * ((double) (float) milliseconds * 0.001)), nullptr);
    return true;
}

// Run this after locateSamples and before makeSamplePathsRelative: it opens the files, and
// relative paths are resolved against the working folder, not the instrument's.
bool ZTImportConverter::finishLoopCrossfades()
{
    // Reads the value and strips it from the element, so the caller has to keep the result and
    // pass it on.
    auto takeOwnValue = [] (juce::ValueTree& element, int fallback) {
        const auto value = element.hasProperty (loopCrossfadeMilliseconds) ? (int) element[loopCrossfadeMilliseconds] : fallback;
        element.removeProperty (loopCrossfadeMilliseconds, nullptr);
        return value;
    };

    // A level without its own value takes the one above it.
    int groupsValue = -1, groupValue = -1;
    return forEachPathElement ([&] (juce::ValueTree& element, Level level) {
        switch (level)
        {
            case Level::groups:
                groupsValue = takeOwnValue (element, -1);
                return finishLoopCrossfade (element, 0);
            case Level::group:
                // Overwritten for each group, so nothing carries over from the previous one. With
                // 20 on `groups`, a group without a value passes 20 to its samples and a group
                // with 5 passes 5. An EXS conversion writes values on samples only, so both levels
                // stay at -1 there and zones without a crossfade are left alone.
                groupValue = takeOwnValue (element, groupsValue);
                return finishLoopCrossfade (element, groupValue);
            case Level::sample:
                break;
        }
        return finishLoopCrossfade (element, groupValue);
    });
}

bool ZTImportConverter::makeSamplePathRelative (juce::ValueTree element, const juce::File& exsFolder)
{
    if (! element.hasProperty (ids::path))
        return true;

    const auto path = element[ids::path].toString();
    if (! namesExistingFile (path))
    {
        reportMissing (path);
        return false;
    }

    // For an instrument folder /Lib/Piano, /Lib/Piano/Samples/c4.wav becomes Samples/c4.wav, and a
    // file outside the folder gets a path that climbs with "..".
    const auto relative = fileNamedBy (path).getRelativePathFrom (exsFolder);
    element.setProperty (ids::path, relative, nullptr);
    output << ("Sample file path changed to \"" + relative + "\".").toStdString() << "\n";
    return true;
}

// Unlike locateSamples, a missing file on a group level stops this pass too. Elements visited
// before the failure keep their new relative paths.
bool ZTImportConverter::makeSamplePathsRelative (const juce::File& exsFolder)
{
    return forEachPathElement ([&] (juce::ValueTree& element, Level) { return makeSamplePathRelative (element, exsFolder); });
}
