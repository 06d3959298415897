#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/**
    Writes a file whole or not at all.

    A preset saved over an earlier one must never be left half written: the new text goes into
    a temporary file created beside the target (so the rename cannot cross file systems), is
    flushed to the disk, and only then renamed over the target in one step. A failure at any
    point removes the temporary file and leaves the target exactly as it was.

    Files are created exclusively and never through a symbolic link: a link planted at the
    target or at a copy's destination is refused rather than followed out of the chosen folder.

    Any thread but the audio thread; free of state apart from the simulated disk space.
*/
class ZTAtomicFileWriter
{
public:
    /** Replaces (or creates) the target with the bytes. The target's folder must exist and the
        target must not be a folder or a symbolic link. A replaced file keeps its permissions. */
    static juce::Result replaceWithData (const juce::File& target, const void* data, size_t numBytes);
    static juce::Result replaceWithText (const juce::File& target, const juce::String& text);

    /** A preset document as preset files hold it: the XML declaration, lines wrapped at 20000
        characters, "\r\n" line ends. */
    static juce::Result replaceWithDocument (const juce::File& target, const juce::XmlElement& document);

    /** Copies a file to a destination that must not exist yet (not even as a dangling link);
        a copy that cannot be completed leaves nothing at the destination. */
    static juce::Result copyToNewFile (const juce::File& source, const juce::File& destination);

    /** While it lives, every write here fails, as on a full disk, once this many bytes have been
        written in one file. A disk that fills up cannot be made on demand in every test
        environment; the write path is the same either way. */
    class ScopedSimulatedDiskSpace
    {
    public:
        explicit ScopedSimulatedDiskSpace (juce::int64 bytesAvailable);
        ~ScopedSimulatedDiskSpace();

    private:
        juce::int64 previous;
    };

    /** The bytes one file may take while a ScopedSimulatedDiskSpace lives; -1 otherwise. */
    static juce::int64 getSimulatedDiskSpace();

private:
    static std::atomic<juce::int64> simulatedBytesAvailable;
};
