#include "foundation/ZTLibraryArchive.h"

#include "foundation/ZTFolderCopy.h"
#include "foundation/ZTFolders.h"
#include "foundation/ZTLog.h"
#include "foundation/ZTSafePath.h"
#include "foundation/ZTTextParsing.h"

#include <cstring>

namespace
{
ZTLog::Ptr logger()
{
    return ZTLog::getInstance();
}

/** An entry's name fit for a log line: a malformed one shows as its bytes in hexadecimal. */
juce::String printableName (const juce::ZipFile::ZipEntry& entry)
{
    const auto* raw = entry.filename.toRawUTF8();
    if (isWellFormedUtf8 (raw))
        return entry.filename;
    return juce::String::toHexString (raw, (int) std::strlen (raw));
}

juce::String entryPath (const juce::ZipFile::ZipEntry& entry)
{
    return entry.filename.replaceCharacter ('\\', '/');
}

/** A web archive is read once into a private temporary file, because the reader needs to seek. */
juce::File downloadToTemporaryFile (juce::InputStream& stream)
{
    const auto folder = getNonexistentTemporaryFolder();
    if (folder == juce::File())
        return {};

    const auto file = folder.withFileExtension (".download");
    juce::FileOutputStream out (file);
    // No archive is larger than what it may unpack to.
    const auto limit = ZTLibraryArchive::maxUnpackedBytes;
    const auto written = out.failedToOpen() ? -1 : out.writeFromInputStream (stream, limit + 1);
    if (written < 0 || written > limit || ! out.getStatus().wasOk())
    {
        file.deleteFile();
        return {};
    }
    return file;
}
} // namespace

juce::File ZTLibraryArchive::unzipLibraryToTempDir (const juce::URL& archive)
{
    const auto local = archive.isLocalFile() ? archive.getLocalFile() : juce::File();
    if (local.getFullPathName().isNotEmpty() && ! local.existsAsFile())
    {
        logger()->logError ("unzipLibraryToTempDir could not find file: " + archive.toString (false));
        return {};
    }

    const auto extraction = createTemporaryFolder();
    if (extraction == juce::File())
    {
        logger()->logError ("Unable to create a temporary folder for " + archive.toString (false));
        return {};
    }

    // Without a time-out the network layer would wait for a silent server for ever.
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (addressTimeoutMs)
                             .withNumRedirectsToFollow (5);
    std::unique_ptr<juce::InputStream> stream (archive.createInputStream (options));
    if (stream == nullptr)
    {
        logger()->logError ("Unable to open file: " + archive.toString (false));
        extraction.deleteRecursively();
        return {};
    }

    juce::File downloaded;
    if (local == juce::File())
    {
        downloaded = downloadToTemporaryFile (*stream);
        stream = downloaded.createInputStream();
    }

    juce::Result extracted = juce::Result::fail ("The archive could not be read");
    if (stream != nullptr)
    {
        juce::ZipFile zip (stream.release(), true);
        extracted = extractAll (zip, extraction);
    }
    downloaded.deleteFile();

    if (extracted.failed())
    {
        logger()->logWarning (extracted.getErrorMessage());
        logger()->logError ("unzipLibraryToTempDir: Could not decompress file.");
        extraction.deleteRecursively();
        return {};
    }

    const auto children = extraction.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                     juce::File::FollowSymlinks::no);
    logger()->logInfo ("Found " + juce::String (children.size()) + " files within library file.");

    if (children.isEmpty())
    {
        extraction.deleteRecursively();
        return {};
    }

    const auto single = findSingleTopLevelFolder (extraction);
    if (single == juce::File())
        return extraction;

    // The library sits one level down: it becomes the temporary folder itself. When it cannot
    // be moved, the extraction folder (which holds it whole) is what opens.
    const auto fresh = getNonexistentTemporaryFolder();
    if (fresh == juce::File() || ! ZTFolderCopy::moveFolder (single, fresh))
        return extraction;

    extraction.deleteRecursively();
    return fresh;
}

juce::Result ZTLibraryArchive::extractAll (juce::ZipFile& zip, const juce::File& folder)
{
    // Every entry is checked before the first byte is written, so a refused archive leaves
    // nothing of itself behind but what the caller removes with the folder.
    if (const auto reason = whyTooLargeToUnpack (zip, folder); reason.isNotEmpty())
        return juce::Result::fail ("Refusing the archive: " + reason);

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i))
            if (const auto reason = whyEntryIsRefused (*entry); reason.isNotEmpty())
                return juce::Result::fail ("Refusing the archive entry \"" + printableName (*entry) + "\": " + reason);

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (auto result = extractEntry (zip, i, folder); result.failed())
            return result;

    return juce::Result::ok();
}

juce::int64 ZTLibraryArchive::unpackedSizeOf (juce::ZipFile& zip)
{
    juce::int64 total = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i))
            total += juce::jmax ((juce::int64) 0, entry->uncompressedSize);
    return total;
}

juce::String ZTLibraryArchive::whyTooLargeToUnpack (juce::ZipFile& zip, const juce::File& folder, juce::int64 budget)
{
    if (zip.getNumEntries() > maxEntries)
        return "it holds more than " + juce::String (maxEntries) + " entries";

    const auto size = unpackedSizeOf (zip);
    if (size > budget)
        return "it unpacks to " + juce::File::descriptionOfSizeInBytes (size) + ", more than the "
               + juce::File::descriptionOfSizeInBytes (budget) + " a library may take";

    const auto freeSpace = folder.getBytesFreeOnVolume();
    if (freeSpace > 0 && size > freeSpace)
        return "it unpacks to " + juce::File::descriptionOfSizeInBytes (size) + ", more than the free "
               + juce::File::descriptionOfSizeInBytes (freeSpace) + " on the disk";
    return {};
}

juce::String ZTLibraryArchive::whyEntryIsRefused (const juce::ZipFile::ZipEntry& entry)
{
    if (entry.isSymbolicLink)
        return "it is a symbolic link";

    // The framework takes an entry's name bytes as UTF-8 unchecked; malformed text breaks its
    // path and token code, so such a name is refused before any of that touches it.
    if (! isWellFormedUtf8 (entry.filename.toRawUTF8()))
        return "its name is not valid UTF-8";

    const auto path = entryPath (entry);
    if (path.startsWithChar ('/') || (path.length() >= 2 && path[1] == ':'))
        return "its path is absolute";

    for (const auto& part : juce::StringArray::fromTokens (path, "/", {}))
        if (part == "..")
            return "it leaves the extraction folder";

    return {};
}

bool ZTLibraryArchive::leadsThroughLink (const juce::File& folder, const juce::File& target)
{
    for (auto f = target; f != folder && f.isAChildOf (folder); f = f.getParentDirectory())
        if (f.isSymbolicLink())
            return true;
    return false;
}

juce::Result ZTLibraryArchive::extractEntry (juce::ZipFile& zip, int index, const juce::File& folder)
{
    const auto* entry = zip.getEntry (index);
    const auto path = entryPath (*entry);
    if (path.isEmpty())
        return juce::Result::ok();

    // Joined name by name: an entry "~Lib/a.wav" is a folder "~Lib" here, never a home folder.
    const auto target = ZTSafePath::descendantOf (folder, path);
    if (target == juce::File() && path.containsOnly ("./"))
        return juce::Result::ok(); // the extraction folder itself
    if (target == juce::File() || ! target.isAChildOf (folder) || leadsThroughLink (folder, target))
        return juce::Result::fail ("The archive entry \"" + entry->filename + "\" leaves the extraction folder");

    if (path.endsWithChar ('/'))
        return target.createDirectory();

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
    if (in == nullptr)
        return juce::Result::fail ("Unable to read the archive entry \"" + entry->filename + "\"");

    if (target.exists() && ! target.deleteFile())
        return juce::Result::fail ("Unable to overwrite " + target.getFullPathName());

    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("Unable to create " + target.getParentDirectory().getFullPathName());

    juce::int64 written = 0;
    {
        juce::FileOutputStream out (target);
        if (out.failedToOpen())
            return juce::Result::fail ("Unable to write " + target.getFullPathName());

        // One byte more than declared is enough to tell a lying entry.
        written = out.writeFromInputStream (*in, juce::jmax ((juce::int64) 0, entry->uncompressedSize) + 1);
        out.flush();
        if (! out.getStatus().wasOk())
            return juce::Result::fail ("Unable to write " + target.getFullPathName());
    }

    // A damaged entry inflates to fewer bytes than the archive promised.
    if (written != entry->uncompressedSize)
        return juce::Result::fail ("The archive entry \"" + entry->filename + "\" is damaged");

    target.setLastModificationTime (entry->fileTime);
    return juce::Result::ok();
}

juce::File ZTLibraryArchive::findSingleTopLevelFolder (const juce::File& extractionFolder)
{
    juce::File single;
    int folders = 0;

    for (const auto& child : extractionFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                              juce::File::FollowSymlinks::no))
    {
        const auto name = child.getFileName();
        if (child.isDirectory())
        {
            if (name == "__MACOSX")
                continue;
            if (++folders > 1)
                return {};
            single = child;
        }
        else if (name != ".DS_Store")
        {
            return {};
        }
    }

    return folders == 1 ? single : juce::File();
}
