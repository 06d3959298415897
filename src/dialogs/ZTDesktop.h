#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    What the store and account screens ask of the desktop: a web page opened in the user's
    browser and a folder shown in the file manager. Every command starts with an argument vector
    and no shell, so nothing in an address or a path can run as a command.

    Tests replace the runner and check the commands instead of starting a browser.
*/
namespace ZTDesktop
{
/** Starts a program with its arguments; with wait, answers whether it exited with 0. */
using CommandRunner = std::function<bool (const juce::StringArray& arguments, bool wait)>;

/** Test seam: every command goes to the runner; an empty runner restores the real one. */
void setCommandRunner (CommandRunner runner);

bool run (const juce::StringArray& arguments, bool wait);

/** The page in the desktop's browser ("xdg-open" and the address); false for an empty or
    non-web address. */
bool openWebPage (const juce::URL& page);

/** A library shown selected in its folder when selectInParent, else the folder itself opened;
    a missing item opens the nearest folder that holds it. */
bool reveal (const juce::File& item, bool selectInParent);
} // namespace ZTDesktop
