#pragma once

// Presets with files to save and export, the folders they go to, and targets that cannot be
// written (read-only, too small) made as real file systems where the test may mount them.

#include "ZTFileManagerTestSupport.h"

#include <map>
#include <sys/mount.h>

/** A small tmpfs mounted on a fresh folder for as long as it exists, read-only or with a size;
    isMounted() is false where the test may not mount (then the caller skips). */
class ZTScopedSmallFileSystem
{
public:
    ZTScopedSmallFileSystem (const juce::File& mountPoint, bool readOnly, int sizeInKilobytes)
        : folder (mountPoint)
    {
        folder.createDirectory();
        const auto options = juce::String ("size=") + juce::String (sizeInKilobytes) + "k";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", readOnly ? MS_RDONLY : 0,
                           options.toRawUTF8())
                  == 0;
    }

    ~ZTScopedSmallFileSystem()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

private:
    juce::File folder;
    bool mounted = false;
};

/** Every file below a folder with its bytes, to show that nothing there changed. */
inline std::map<juce::String, juce::MemoryBlock> snapshotOf (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    // Hidden files count: a temporary file left behind would be one.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        juce::MemoryBlock bytes;
        if (entry.getFile().existsAsFile())
            entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }
    return files;
}

/** The attributes, anywhere in the document, whose names begin with "_". */
inline juce::StringArray privateAttributesOf (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("_"))
            names.add (element.getTagName() + "@" + element.getAttributeName (i));
    for (auto* child : element.getChildIterator())
        names.addArray (privateAttributesOf (*child));
    return names;
}

/** A file manager over a fresh home, with a folder the preset comes from and one it goes to. */
struct ZTPresetFilesTest : ::testing::Test
{
    ZTScopedTemporaryHome home;
    ZTScopedTempFolder origin, target;
    std::unique_ptr<ZTTestFileManagerHost> host = std::make_unique<ZTTestFileManagerHost>();
    ZTFileManager& files = host->fileManager;

    static juce::File writeFile (const juce::File& file, const juce::String& contents)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText (contents);
        return file;
    }

    /** Short sines of the given frequencies at paths below the origin folder. */
    void writeSines (std::initializer_list<std::pair<const char*, double>> files, int lengthInSamples)
    {
        for (const auto& [path, frequency] : files)
        {
            ZTTestSine sine;
            sine.lengthInSamples = lengthInSamples;
            sine.frequency = frequency;
            writeSineFile (origin / path, sine);
        }
    }

    /** Opens the preset file and waits for its samples. */
    bool load (const juce::File& preset)
    {
        if (! files.loadPresetFromUrl (juce::URL (preset), {}, {}, false, ZTSampleLoadingStatus::contextUserAction).success)
            return false;
        return ZTTestFileManagerHost::runUntil ([this] {
            return ! files.isLoadInProgress()
                   && files.getLoadingStatus().getCode() == ZTSampleLoadingStatus::initialLoadComplete;
        });
    }
};
