#pragma once

#include <juce_core/juce_core.h>

/**
    Showing a folder in the desktop's file browser.

    The browser is started with an argument vector and no shell, so a path holding quotes,
    "$(…)", ";" or spaces is only ever a path: nothing in it can run. The started program is
    reaped in the background.
*/
class ZTSystemFileBrowser
{
public:
    /** The command that opens a folder: the desktop's opener and the path. */
    static juce::StringArray makeOpenCommand (const juce::File& folder);

    /** The command that asks the desktop's file manager to show an item selected in its
        folder (the freedesktop FileManager1 interface over the session bus), waiting at most
        two seconds for the answer. The item travels as a percent-encoded file URI, so no
        character of its path can split the argument. */
    static juce::StringArray makeShowItemCommand (const juce::File& item);

    /** Opens the folder itself when it exists as a folder; else shows the item selected in its
        folder, or, where no file manager answers that request, opens the folder that holds it.
        False when nothing could be started. */
    static bool reveal (const juce::File& item);

    /** Starts the program (looked up on PATH) with the arguments, without a shell. With wait it
        returns once the program has ended and answers whether it exited with 0; else it returns
        at once, answering whether the program started. */
    static bool launch (const juce::StringArray& arguments, bool wait);
};
