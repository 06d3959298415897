/*
 * Moves items to the trash by rename alone, never by copying. moveToTrash compares mount points to
 * choose between the home trash and the one at the top of the item's drive, then moveIntoTrash
 * claims a free name by creating its info file and renames the item to match. The order matters:
 * the info file exists before the item arrives, and is deleted again if the rename fails.
 */
#include "files/ZTTrash.h"

#include "foundation/ZTSafePath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Creates the file only when it does not exist yet, with the text; false when the name is taken
    or the file cannot be written. */
bool createExclusively (const juce::File& file, const juce::String& text)
{
    // O_EXCL makes the check and the creation one step, so two programs cannot both claim a name.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;

    const auto utf8 = text.toStdString();
    const auto written = ::write (fd, utf8.data(), utf8.size());
    const auto closed = ::close (fd) == 0;
    // A partly written record is removed, which also frees the name it claimed.
    if (written != (ssize_t) utf8.size() || ! closed)
    {
        file.deleteFile();
        return false;
    }
    return true;
}

/** The name the item takes in the trash: its own, numbered from the second on. Joined to the
    trash folders literally, so a name such as "~Strings" stays inside them. */
juce::String candidateName (const juce::File& item, int attempt)
{
    // For "C4.wav" the attempts give "C4.wav", "C4_1.wav", "C4_2.wav".
    const auto name = attempt == 0 ? item.getFileName()
                                   : item.getFileNameWithoutExtension() + "_" + juce::String (attempt) + item.getFileExtension();
    return ZTSafePath::toSingleComponent (name, "item");
}
} // namespace

juce::File ZTTrash::getHomeTrashFolder()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    const auto home = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    if (! juce::File::isAbsolutePath (home))
        return {};
    return juce::File (home).getChildFile (".local/share/Trash");
}

juce::String ZTTrash::encodePath (const juce::String& path)
{
    static const juce::String unreserved ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~/");
    juce::String encoded;
    const auto utf8 = path.toStdString();
    for (const auto byte : utf8)
    {
        // Where char is signed, a byte such as 0xC3 would otherwise turn negative and print as
        // eight hex digits.
        const auto c = (unsigned char) byte;
        if (c < 128 && unreserved.containsChar ((juce::juce_wchar) c))
            encoded += (char) c;
        else
            encoded += "%" + juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return encoded;
}

juce::String ZTTrash::makeTrashInfo (const juce::String& path, juce::Time deletionTime)
{
    return "[Trash Info]\nPath=" + encodePath (path) + "\nDeletionDate=" + deletionTime.formatted ("%Y-%m-%dT%H:%M:%S")
           + "\n";
}

juce::File ZTTrash::getMountPoint (const juce::File& folder)
{
    struct stat info {};
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    auto top = folder;
    // Climbs while the parent has the same device number, so "/media/usb/a/b" on a drive mounted
    // at "/media/usb" gives "/media/usb". The root is its own parent, which ends the loop.
    for (auto parent = top.getParentDirectory(); parent != top; parent = top.getParentDirectory())
    {
        struct stat parentInfo {};
        if (::stat (parent.getFullPathName().toRawUTF8(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
            break;
        top = parent;
    }
    return top;
}

bool ZTTrash::moveToTrash (const juce::File& item)
{
    // exists() follows links, so a dangling link needs its own test to be moved rather than taken
    // as already gone.
    if (! item.exists() && ! item.isSymbolicLink())
        return true;

    // A rename cannot leave its file system: an item on another drive goes to that drive's
    // own trash, "$topdir/.Trash-<uid>", and records its path relative to the drive.
    const auto home = getHomeTrashFolder();
    // The parent is asked because a rename changes the folder's entry; a link's target may lie on
    // another drive.
    const auto itemMount = getMountPoint (item.getParentDirectory());
    // The home trash may not exist yet, so its nearest existing ancestor tells which file system
    // it would be created on.
    auto homeAncestor = home;
    while (homeAncestor != juce::File() && ! homeAncestor.isDirectory() && homeAncestor.getParentDirectory() != homeAncestor)
        homeAncestor = homeAncestor.getParentDirectory();

    if (home != juce::File() && itemMount != juce::File() && getMountPoint (homeAncestor) == itemMount)
        return moveIntoTrash (home, item, item.getFullPathName());

    if (itemMount == juce::File())
        return false;
    const auto topTrash = itemMount.getChildFile (".Trash-" + juce::String ((int) ::getuid()));
    return moveIntoTrash (topTrash, item, item.getRelativePathFrom (itemMount));
}

bool ZTTrash::moveIntoTrash (const juce::File& trash, const juce::File& item, const juce::String& recordedPath)
{
    if (trash == juce::File() || trash.isSymbolicLink())
        return false;

    if (! trash.isDirectory())
    {
        trash.getParentDirectory().createDirectory();
        // A failed mkdir is accepted when the folder is there after all, as when another program
        // has just created it.
        if (::mkdir (trash.getFullPathName().toRawUTF8(), 0700) != 0 && ! trash.isDirectory())
            return false;
    }

    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    if (files.isSymbolicLink() || info.isSymbolicLink() || ! files.createDirectory() || ! info.createDirectory())
        return false;

    const auto text = makeTrashInfo (recordedPath, juce::Time::getCurrentTime());
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const auto name = candidateName (item, attempt);
        const auto infoFile = ZTSafePath::childOf (info, name + ".trashinfo");
        const auto destination = ZTSafePath::childOf (files, name);

        // The destination is checked as well as the info file, since rename would silently replace
        // an existing file that has no record.
        if (destination.exists() || destination.isSymbolicLink() || ! createExclusively (infoFile, text))
            continue;

        if (::rename (item.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0)
            return true;

        infoFile.deleteFile();
        return false;
    }
    return false;
}
