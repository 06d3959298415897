#include "foundation/ZTFolders.h"

#include "foundation/ZTLog.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* libraryItemPatterns = "*.ztpreset;*.ztlibrary;*.ztbundle;*.zip";
constexpr const char* libraryInfoFileName = "ZTLibraryInfo.xml";
constexpr int folderCreationAttempts = 100;

bool isHiddenName (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}

/** True when anything, a dangling link included, stands at the path. */
bool pathEntryExists (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

/**
    Makes sure the path is a real folder owned by the user with mode 0700, creating it when
    missing. The folder is opened without following links, and ownership and mode are checked and
    set on that open handle, so a link planted at the path is never used.
*/
bool makePrivateFolder (const juce::File& folder)
{
    const auto* path = folder.getFullPathName().toRawUTF8();
    if (::mkdir (path, 0700) != 0 && errno != EEXIST)
        return false;

    const int fd = ::open (path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;

    struct stat info;
    bool safe = ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid();
    if (safe && (info.st_mode & 07777) != 0700)
        safe = ::fchmod (fd, 0700) == 0;

    ::close (fd);
    return safe;
}

/**
    Creates the folder and its missing parents. Instances starting at the same time race to make
    the same folders, so a folder that exists once the attempt is over counts as made, whoever
    made it: the framework's own creation reports the loser's "already exists" as a failure.
*/
bool createFolderWithParents (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();
    if (parent != folder && ! createFolderWithParents (parent))
        return false;

    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory();
}

/**
    A folder can exist and still refuse files; only writing one proves it usable. Each probe is
    created exclusively, so an instance starting at the same time, probing the same folder, can
    neither make this one fail nor delete the file under it: a name taken meanwhile is drawn again.
*/
bool canCreateFilesIn (const juce::File& folder)
{
    for (int attempt = 0; attempt < folderCreationAttempts; ++attempt)
    {
        const auto probe = folder.getNonexistentChildFile ("test-file", ".tmp", true);
        const int fd = ::open (probe.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            ::close (fd);
            probe.deleteFile();
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

juce::StringArray splitWildcards (const juce::String& wildcards)
{
    juce::StringArray patterns;
    patterns.addTokens (wildcards, ",;|", "\"");
    for (auto& pattern : patterns)
        pattern = pattern.unquoted();
    return patterns;
}

juce::Array<juce::File> listFolderSortedByName (const juce::File& folder)
{
    auto entries = folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    std::sort (entries.begin(), entries.end(), [] (const juce::File& a, const juce::File& b)
    {
        const int order = a.getFileName().compareIgnoreCase (b.getFileName());
        return order != 0 ? order < 0 : a.getFileName() < b.getFileName();
    });
    return entries;
}

void collectToDepth (const juce::File& folder, int depth, int whatToLookFor,
                     const juce::StringArray& patterns, juce::Array<juce::File>& result)
{
    const auto entries = listFolderSortedByName (folder);

    // Each entry is asked once whether it is a folder: a library of thousands of presets is
    // walked on the message thread when it opens.
    juce::Array<bool> isFolder;
    for (const auto& entry : entries)
        isFolder.add (entry.isDirectory());

    const auto ofKind = [whatToLookFor] (bool folderEntry) {
        return (whatToLookFor & (folderEntry ? juce::File::findDirectories : juce::File::findFiles)) != 0;
    };

    for (const auto& pattern : patterns)
        for (int i = 0; i < entries.size(); ++i)
            if (ofKind (isFolder[i]) && ! isHiddenName (entries[i])
                && entries[i].getFileName().matchesWildcard (pattern, true))
                result.add (entries[i]);

    if (depth <= 0)
        return;

    for (int i = 0; i < entries.size(); ++i)
        if (isFolder[i] && ! isHiddenName (entries[i]))
            collectToDepth (entries[i], depth - 1, whatToLookFor, patterns, result);
}

bool isLibraryFolder (const juce::File& folder)
{
    return folder.hasFileExtension (".ztbundle")
           || folder.getChildFile (libraryInfoFileName).existsAsFile();
}
} // namespace

//==============================================================================
juce::File getRoamingAppDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

juce::File getPreferredAppDataFolder()
{
    return getRoamingAppDataFolder().getChildFile ("Quenfold").getChildFile ("Zentaro");
}

juce::File getFallbackAppDataFolder()
{
    return getRoamingAppDataFolder().getChildFile ("Zentaro");
}

juce::File getAppDataFolder()
{
    auto folder = getPreferredAppDataFolder();
    if (! createFolderWithParents (folder))
    {
        folder = getFallbackAppDataFolder();
        createFolderWithParents (folder);
    }

    return canCreateFilesIn (folder) ? folder : getFallbackAppDataFolder();
}

juce::File getDefaultSampleLibraryFolder()
{
    return getAppDataFolder().getChildFile ("Sample Libraries");
}

juce::File getThumbnailCacheFolder()
{
    const auto folder = getFallbackAppDataFolder().getChildFile ("Cache").getChildFile ("Images");
    if (createFolderWithParents (folder))
        return folder;

    ZTLog::getInstance()->logError ("Unable to create a thumbnail directory at " + folder.getFullPathName());
    return {};
}

juce::File getSystemTemporaryFolder()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File getTemporaryFilesFolder()
{
    const auto folder = getSystemTemporaryFolder().getChildFile ("Zentaro");
    if (makePrivateFolder (folder))
        return folder;

    ZTLog::getInstance()->logError ("getTemporaryFilesFolder(): unable to use " + folder.getFullPathName()
                                    + " as a private temporary folder");
    return {};
}

juce::File getNonexistentTemporaryFolder()
{
    const auto base = getTemporaryFilesFolder();
    if (base == juce::File())
        return {};

    thread_local juce::Random random = []
    {
        juce::Random seeded;
        seeded.setSeedRandomly();
        return seeded;
    }();

    for (;;)
    {
        const auto digits = juce::String::toHexString ((juce::int64) (juce::uint32) random.nextInt());
        const auto candidate = base.getChildFile ("temp_" + digits);
        if (! pathEntryExists (candidate))
            return candidate;
    }
}

juce::File createTemporaryFolder()
{
    juce::File folder;
    for (int attempt = 0; attempt < folderCreationAttempts; ++attempt)
    {
        folder = getNonexistentTemporaryFolder();
        if (folder == juce::File())
            return {};

        if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) == 0)
            return folder;

        if (errno != EEXIST)
            break;
        // Someone took the name between the test and the creation: draw another.
    }

    ZTLog::getInstance()->logError ("createTemporaryFolder(): unable to create " + folder.getFullPathName());
    return {};
}

juce::Array<juce::File> findFilesToDepth (const juce::File& folder, int depth, int whatToLookFor,
                                          const juce::String& wildcards)
{
    juce::Array<juce::File> result;
    if (folder.isDirectory())
        collectToDepth (folder, depth, whatToLookFor, splitWildcards (wildcards), result);
    return result;
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    return findFilesToDepth (folder, 1, juce::File::findFiles, "*.ztpreset");
}

juce::Array<juce::File> findLibraryItems (const juce::File& folder, int depth)
{
    auto result = findFilesToDepth (folder, depth, juce::File::findFiles, libraryItemPatterns);

    for (const auto& candidate : findFilesToDepth (folder, depth, juce::File::findDirectories, "*"))
    {
        if (! isLibraryFolder (candidate))
            continue;

        result.removeIf ([&] (const juce::File& item) { return item.isAChildOf (candidate); });
        result.add (candidate);
    }

    return result;
}

juce::File getSingleSubfolderOrSelf (const juce::File& folder)
{
    const auto subfolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    return subfolders.size() == 1 ? subfolders.getFirst() : folder;
}

juce::String getUrlFileExtension (const juce::URL& url)
{
    auto text = juce::URL::removeEscapeChars (url.toString (true));
    const int lastDot = text.lastIndexOfChar ('.');
    if (lastDot > 0)
        text = text.substring (lastDot);

    while (text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);

    return text;
}

void ensureTrailingSeparator (juce::String& path)
{
    if (path.isNotEmpty() && ! path.endsWithChar ('/') && ! path.endsWithChar ('\\'))
        path += juce::File::getSeparatorString();
}

juce::String generateRandomIdentifier()
{
    static constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr int letters = 52;
    static constexpr int letterOrDigit = 62;
    static constexpr int length = 11;

    juce::Random random;
    random.setSeedRandomly();

    juce::String identifier;
    identifier << alphabet[random.nextInt (letters)];
    for (int i = 1; i < length; ++i)
        identifier << alphabet[random.nextInt (letterOrDigit)];
    return identifier;
}
