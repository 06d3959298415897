#pragma once

#include "support/ZTMessageLoop.h"

// Generated presets of many zones, and a sample file that holds a load still for as long as a
// test wants: for the tests that watch a load from the user interface.

#include "support/ZTTestSampleFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/** A sample file that holds its reader until the test lets it go: a named pipe. Opening it
    waits for the test's end, so a load stands still on it for as long as the test wants. Let
    go, it reads as a file of no known format. */
class ZTSampleGate
{
public:
    explicit ZTSampleGate (const juce::File& fileToUse) : file (fileToUse)
    {
        file.deleteFile ();
        ok = ::mkfifo (file.getFullPathName ().toRawUTF8 (), 0600) == 0;
    }

    ~ZTSampleGate () { release (); }

    /** Waits until a reader has the pipe open; it then waits in its read. */
    bool waitForReader (int timeoutMs = ZTHungAfterMs)
    {
        const auto end = juce::Time::getMillisecondCounter () + (juce::uint32)timeoutMs;
        while (ok && writer < 0 && juce::Time::getMillisecondCounter () < end)
        {
            writer = ::open (file.getFullPathName ().toRawUTF8 (), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                juce::Thread::sleep (2);
        }
        return writer >= 0;
    }

    /** The reader gets bytes of no audio format; later readers find a plain file of the same. */
    void release ()
    {
        if (released)
            return;
        released = true;
        const auto plain = file.getSiblingFile (file.getFileName () + ".plain");
        plain.replaceWithText ("this is not audio");
        // The name goes to a plain file before the pipe's reader is let go, so that no later
        // opening of the name waits on the pipe.
        ::rename (plain.getFullPathName ().toRawUTF8 (), file.getFullPathName ().toRawUTF8 ());
        if (writer >= 0)
        {
            const char junk[] = "this is not audio";
            [[maybe_unused]] auto written = ::write (writer, junk, sizeof (junk));
            ::close (writer);
            writer = -1;
        }
    }

private:
    juce::File file;
    bool ok = false, released = false;
    int writer = -1;
};

/** A preset file of `count` zones in a folder of its own: zone_N.wav files, except the zones
    listed as missing (no file) or unreadable (a file of no audio format). */
struct ZTGeneratedZones
{
    juce::File preset;
    juce::StringArray names; // each zone's file name, in preset order

    static ZTGeneratedZones write (const juce::File& folder, int count, juce::Array<int> missing = {},
                                   juce::Array<int> unreadable = {},
                                   const juce::String& extraRootAttribute = {},
                                   const juce::String& extraRootValue = {})
    {
        ZTGeneratedZones zones;
        folder.createDirectory ();
        ZTTestSine sine;
        sine.lengthInSamples = 256;

        juce::XmlElement root ("Zentaro");
        if (extraRootAttribute.isNotEmpty ())
            root.setAttribute (extraRootAttribute, extraRootValue);
        auto* group = root.createNewChildElement ("groups")->createNewChildElement ("group");
        for (int i = 0; i < count; ++i)
        {
            const auto name = (missing.contains (i)      ? "missing_"
                               : unreadable.contains (i) ? "broken_"
                                                         : "zone_") +
                              juce::String (i).paddedLeft ('0', 4) + ".wav";
            zones.names.add (name);
            if (unreadable.contains (i))
                folder.getChildFile (name).replaceWithText ("RIFF but not really a wave file");
            else if (!missing.contains (i))
                writeSineFile (folder.getChildFile (name), sine);

            auto* sample = group->createNewChildElement ("sample");
            sample->setAttribute ("path", name);
            sample->setAttribute ("rootNote", 36 + i % 60);
            sample->setAttribute ("loNote", 36 + i % 60);
            sample->setAttribute ("hiNote", 36 + i % 60);
            sample->setAttribute ("playbackMode", "memory");
        }
        zones.preset = folder.getChildFile ("Generated.ztpreset");
        root.writeTo (zones.preset);
        return zones;
    }
};
