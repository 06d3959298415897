/*
 * Writes files whole by filling a new file and, for a replacement, renaming it over the target.
 * Both paths run through writeNewFile, which owns the descriptor and asks a filler callback for
 * the bytes; the fillers call writeAll, which charges a budget kept for one file. The text and
 * document variants only convert their input and pass it on to replaceWithData. The one shared
 * state is the atomic simulated disk space, read once for each file created. Errors travel inside
 * as errno values and leave as juce::Result messages.
 */
#include "files/ZTAtomicFileWriter.h"

#include "foundation/ZTSafePath.h"

#include <cerrno>
#include <functional>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::atomic<juce::int64> ZTAtomicFileWriter::simulatedBytesAvailable { -1 };

namespace
{
juce::String systemError (int error)
{
    return juce::String (std::strerror (error));
}

// The error comes in as an argument because errno may change while the strings are built or a
// clean-up call runs.
juce::Result failure (const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail (what + " " + file.getFullPathName() + ": " + systemError (error));
}

/** Writes every byte, giving up at the simulated end of the disk (the budget counts down; -1 is
    no limit). Returns 0 or the error. */
int writeAll (int descriptor, const char* data, size_t numBytes, juce::int64& budget)
{
    auto toWrite = numBytes;
    // With a budget of 10 and 16 bytes to write, ten are written, the budget drops to 0 and ENOSPC
    // is returned; the next non-empty write then fails at once. A write that exactly fits
    // succeeds.
    const bool limited = budget >= 0 && (juce::int64) numBytes > budget;
    if (limited)
        toWrite = (size_t) budget;
    if (budget >= 0)
        budget -= (juce::int64) toWrite;

    // A single write may take fewer bytes than asked, so the loop goes on from where it stopped.
    while (toWrite > 0)
    {
        const auto written = ::write (descriptor, data, toWrite);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        toWrite -= (size_t) written;
    }
    return limited ? ENOSPC : 0;
}

/** Fills the open file; returns 0 or the error. */
using Filler = std::function<int (int descriptor, juce::int64& budget)>;

/** Creates the file exclusively (an existing entry, or a link there, is an error), fills it and
    flushes it to the disk; on failure nothing is left of it. */
juce::Result writeNewFile (const juce::File& file, mode_t mode, const Filler& fill)
{
    const auto descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0)
        return failure ("Unable to create", file, errno);

    // A local copy, so each file starts with the full allowance while all chunks of one file draw
    // on the same one.
    auto budget = ZTAtomicFileWriter::getSimulatedDiskSpace();
    auto error = fill (descriptor, budget);
    // Flushed before any rename, or a power cut could leave the target's name on data that never
    // reached the disk.
    if (error == 0 && ::fsync (descriptor) != 0)
        error = errno;
    // Closed even after an error, so the descriptor is not leaked; the first error is the one
    // kept.
    if (::close (descriptor) != 0 && error == 0)
        error = errno;

    // Only a file created above gets here, as a failed exclusive open has already returned, so the
    // unlink cannot remove someone else's file.
    if (error != 0)
    {
        ::unlink (file.getFullPathName().toRawUTF8());
        return failure ("Unable to write", file, error);
    }
    return juce::Result::ok();
}

juce::File temporaryFileBeside (const juce::File& target)
{
    // A short name of its own: the target's name may already be as long as a name can be.
    const auto name = ".zt-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp";
    return ZTSafePath::childOf (target.getParentDirectory(), name);
}

// The rename changes the folder's entry, which needs a flush of its own. Failures are ignored
// because the target is already complete.
void syncFolder (const juce::File& folder)
{
    const auto descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}

juce::Result checkTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || ! folder.isDirectory())
        return juce::Result::fail ("The folder does not exist: " + folder.getFullPathName());
    // Tested before isDirectory, which follows links: a link to a folder is reported as a link.
    if (target.isSymbolicLink())
        return juce::Result::fail ("Not writing through the symbolic link " + target.getFullPathName());
    if (target.isDirectory())
        return juce::Result::fail ("A folder is in the way: " + target.getFullPathName());
    return juce::Result::ok();
}
} // namespace

juce::Result ZTAtomicFileWriter::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    if (auto checked = checkTarget (target); checked.failed())
        return checked;

    mode_t mode = 0666; // narrowed by the process's umask, as any new file
    struct stat existing {};
    // The mask drops the file type bits: 0100644 becomes 0644. A missing target keeps the default.
    if (::stat (target.getFullPathName().toRawUTF8(), &existing) == 0)
        mode = existing.st_mode & 07777;

    const auto temporary = temporaryFileBeside (target);
    auto written = writeNewFile (temporary, mode, [data, numBytes] (int descriptor, juce::int64& budget) {
        return writeAll (descriptor, static_cast<const char*> (data), numBytes, budget);
    });
    if (written.failed())
        return juce::Result::fail ("Unable to write " + target.getFullPathName() + " (" + written.getErrorMessage() + ")");

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        // Saved before the unlink, which may set errno itself.
        const auto error = errno;
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return failure ("Unable to replace", target, error);
    }

    syncFolder (target.getParentDirectory());
    return juce::Result::ok();
}

juce::Result ZTAtomicFileWriter::replaceWithText (const juce::File& target, const juce::String& text)
{
    // The length is in bytes, not characters, and the closing zero is not written.
    const auto* utf8 = text.toRawUTF8();
    return replaceWithData (target, utf8, std::strlen (utf8));
}

juce::Result ZTAtomicFileWriter::replaceWithDocument (const juce::File& target, const juce::XmlElement& document)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 20000;
    format.newLineChars = "\r\n";
    return replaceWithText (target, document.toString (format));
}

juce::Result ZTAtomicFileWriter::copyToNewFile (const juce::File& source, const juce::File& destination)
{
    juce::FileInputStream input (source);
    if (! source.existsAsFile() || ! input.openedOk())
        return juce::Result::fail ("Unable to read " + source.getFullPathName());

    if (! destination.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder does not exist: " + destination.getParentDirectory().getFullPathName());

    return writeNewFile (destination, 0666, [&input] (int descriptor, juce::int64& budget) {
        // The budget spans the chunks: 100000 bytes allow one full chunk of 65536 and 34464 bytes
        // of the next.
        juce::HeapBlock<char> chunk (1 << 16);
        while (! input.isExhausted())
        {
            const auto numRead = input.read (chunk.get(), 1 << 16);
            if (numRead < 0)
                return EIO;
            if (numRead == 0)
                break;
            if (const auto error = writeAll (descriptor, chunk.get(), (size_t) numRead, budget))
                return error;
        }
        // A read that stops early can look like the end of the file, so the position must have
        // reached the full length. An empty source passes and gives an empty copy.
        return input.getPosition() == input.getTotalLength() ? 0 : EIO;
    });
}

juce::int64 ZTAtomicFileWriter::getSimulatedDiskSpace()
{
    return simulatedBytesAvailable.load();
}

// The earlier value is kept for the destructor, so nested scopes must end in reverse order of
// their creation.
ZTAtomicFileWriter::ScopedSimulatedDiskSpace::ScopedSimulatedDiskSpace (juce::int64 bytesAvailable)
    : previous (simulatedBytesAvailable.exchange (bytesAvailable))
{
}

ZTAtomicFileWriter::ScopedSimulatedDiskSpace::~ScopedSimulatedDiskSpace()
{
    simulatedBytesAvailable.store (previous);
}
