/*
 * Keeps the login token in one file through plain POSIX calls, which give it control over mode,
 * owner and links. Saving makes or tightens the folder, fills a new file beside the target and
 * renames it into place. Loading opens the target, checks what it opened and then reads it. The
 * object holds just the folder path, so each call works from what the disk holds at that moment.
 */
#include "online/ZTTokenStore.h"

#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isPrivateTo (const struct stat& info, bool directory)
{
    // No group or other bit may be set: 0640 leaves 0040 after the mask and is refused, 0600
    // leaves 0.
    return info.st_uid == geteuid() && (directory ? S_ISDIR (info.st_mode) : S_ISREG (info.st_mode))
        && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

bool writeAll (int descriptor, const char* data, size_t size)
{
    // One write may take fewer bytes than asked: if 100 of 300 go out, the next round starts at
    // byte 100 with 200 left.
    while (size > 0)
    {
        const auto written = ::write (descriptor, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

ZTTokenStore::ZTTokenStore (juce::File f) : folder (std::move (f)) {}

juce::File ZTTokenStore::getDefaultFolder()
{
    return getAppDataFolder().getChildFile ("Private");
}

juce::File ZTTokenStore::getFile() const
{
    return folder.getChildFile ("login-token-" + juce::String ((juce::int64) geteuid()));
}

bool ZTTokenStore::makePrivateFolder() const
{
    const auto path = folder.getFullPathName();
    // A path that already exists passes here and is judged below, where lstat reports a link as a
    // link instead of following it. mkdir makes one level, so the parent folder must exist.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    if (::lstat (path.toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode) || ! S_ISDIR (info.st_mode)
        || info.st_uid != geteuid())
        return false;

    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod (path.toRawUTF8(), 0700) != 0)
        return false;
    return true;
}

juce::String ZTTokenStore::load() const
{
    const auto path = getFile().getFullPathName();
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
    {
        if (errno != ENOENT)
            ZTLog::getInstance()->logWarning ("The stored login could not be opened and is ignored: " + path);
        return {};
    }

    struct stat info {};
    juce::MemoryBlock content;
    // Checks the descriptor, not the path, so the file checked is the file read even if the path
    // is replaced in between.
    const bool trusted = ::fstat (descriptor, &info) == 0 && isPrivateTo (info, false);
    if (trusted)
    {
        char buffer[4096];
        for (ssize_t got; (got = ::read (descriptor, buffer, sizeof (buffer))) > 0;)
            content.append (buffer, (size_t) got);
    }
    ::close (descriptor);

    if (! trusted)
    {
        ZTLog::getInstance()->logWarning ("The stored login is not private to this user and is ignored: " + path);
        return {};
    }
    return content.toString().trim();
}

bool ZTTokenStore::save (const juce::String& token) const
{
    if (! makePrivateFolder())
    {
        ZTLog::getInstance()->logError ("Unable to make a private folder for the login: " + folder.getFullPathName());
        return false;
    }

    const auto target = getFile();
    // Beside the target, so that rename stays within one folder and can replace the old file in
    // one step.
    const auto partial = folder.getChildFile (target.getFileName() + ".new-" + generateRandomIdentifier());
    const auto partialPath = partial.getFullPathName();
    const int descriptor = ::open (partialPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
    {
        ZTLog::getInstance()->logError ("Unable to store the login in " + folder.getFullPathName());
        return false;
    }

    const auto utf8 = token.toStdString();
    // Flushed before the rename, so the final name is not given to bytes that may still be
    // unwritten.
    const bool written = writeAll (descriptor, utf8.data(), utf8.size()) && ::fsync (descriptor) == 0;
    ::close (descriptor);

    if (! written || ::rename (partialPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (partialPath.toRawUTF8());
        ZTLog::getInstance()->logError ("Unable to store the login in " + folder.getFullPathName());
        return false;
    }
    return true;
}

bool ZTTokenStore::remove() const
{
    const auto path = getFile().getFullPathName();
    return ::unlink (path.toRawUTF8()) == 0 || errno == ENOENT;
}
