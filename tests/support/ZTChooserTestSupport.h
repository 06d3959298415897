#pragma once

#include "dialogs/ZTNativeChooser.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>
#include <vector>

/** Answers every file chooser of the process in the user's place while it lives: each request
    is written down and answered at once with `answer` (an empty File: cancelled). */
struct ZTAnsweringChooser
{
    ZTAnsweringChooser ()
    {
        ZTNativeChooser::setHandler ([this] (const ZTNativeChooser::Request& request, ZTNativeChooser::Answer reply)
                                     {
                                         requests.push_back (request);
                                         reply (answer);
                                     });
    }
    ~ZTAnsweringChooser () { ZTNativeChooser::setHandler ({}); }

    juce::File answer;
    std::vector<ZTNativeChooser::Request> requests;

    JUCE_DECLARE_NON_COPYABLE (ZTAnsweringChooser)
};

/**
    A stand-in for the desktop's chooser program ("zenity") first on the PATH while it lives, so
    that the system's own asynchronous chooser runs as it does for a user. The program writes its
    arguments and then its process id to files, then waits until the test releases it, and prints the
    answer the test gave (nothing and a failing exit when cancelled). Waiting is bounded at ten
    minutes, so a program nobody ended does not outlive a hung run for long.
*/
class ZTStandInDesktopChooser
{
public:
    explicit ZTStandInDesktopChooser (const juce::File& folder) : bin (folder.getChildFile ("stand-in-bin"))
    {
        bin.createDirectory ();
        const auto script = bin.getChildFile ("zenity");
        script.replaceWithText ("#!/bin/sh\n"
                                "dir='" + bin.getFullPathName () + "'\n"
                                // The arguments are written before the start is told, whole.
                                "printf '%s\\n' \"$@\" > \"$dir/arguments\"\n"
                                "echo $$ > \"$dir/starting\" && mv \"$dir/starting\" \"$dir/started\"\n"
                                "n=0\n"
                                "while [ ! -f \"$dir/released\" ] && [ $n -lt 12000 ]; do sleep 0.05; n=$((n+1)); done\n"
                                "[ -s \"$dir/answer\" ] || exit 1\n"
                                "cat \"$dir/answer\"\n",
                                false, false, "\n"); // a "\r" would end up in the interpreter's name
        script.setExecutePermission (true);
        previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
        setenv ("PATH", (bin.getFullPathName () + ":" + previousPath).toRawUTF8 (), 1);
    }

    ~ZTStandInDesktopChooser ()
    {
        release ({});
        setenv ("PATH", previousPath.toRawUTF8 (), 1);
    }

    /** True once the program has started (a chooser is showing). */
    bool hasStarted () const { return bin.getChildFile ("started").existsAsFile (); }
    /** True while the program started last is still running (a killed one that nobody has
        reaped yet counts as ended). */
    bool isRunning () const
    {
        const auto pid = bin.getChildFile ("started").loadFileAsString ().trim ().getIntValue ();
        if (pid <= 0)
            return false;
        // The framework reads files by their size, which is 0 here.
        std::ifstream in (("/proc/" + juce::String (pid) + "/stat").toStdString ());
        std::string line;
        std::getline (in, line);
        const auto state = juce::String (line).fromLastOccurrenceOf (")", false, false).trimStart ();
        return state.isNotEmpty () && state[0] != 'Z' && state[0] != 'X';
    }
    juce::StringArray getArguments () const
    {
        juce::StringArray lines;
        bin.getChildFile ("arguments").readLines (lines);
        lines.removeEmptyStrings ();
        return lines;
    }

    /** Lets the program answer: the chosen file, or an empty File for "cancelled". */
    void release (const juce::File& chosen)
    {
        if (chosen != juce::File ())
            bin.getChildFile ("answer").replaceWithText (chosen.getFullPathName ());
        bin.getChildFile ("released").create ();
    }

    /** Makes ready for the next chooser: nothing started, nothing answered. */
    void reset ()
    {
        for (const auto* name : {"started", "arguments", "answer", "released"})
            bin.getChildFile (name).deleteFile ();
    }

private:
    juce::File bin;
    juce::String previousPath;
};
