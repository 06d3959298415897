/*
 * Turns requests for a web page or a folder into argument lists and passes them to run, which
 * prefers a runner set beforehand over the real launcher.
 */
#include "dialogs/ZTDesktop.h"

#include "files/ZTSystemFileBrowser.h"

namespace
{
ZTDesktop::CommandRunner& runnerOverride ()
{
    static ZTDesktop::CommandRunner runner;
    return runner;
}
} // namespace

void ZTDesktop::setCommandRunner (CommandRunner runner)
{
    runnerOverride () = std::move (runner);
}

bool ZTDesktop::run (const juce::StringArray& arguments, bool wait)
{
    if (const auto& runner = runnerOverride ())
        return runner (arguments, wait);
    return ZTSystemFileBrowser::launch (arguments, wait);
}

bool ZTDesktop::openWebPage (const juce::URL& page)
{
    const auto address = page.toString (true);
    if (!(address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")))
        return false;
    return run ({"xdg-open", address}, false);
}

bool ZTDesktop::reveal (const juce::File& item, bool selectInParent)
{
    if (!selectInParent && item.isDirectory ())
        return run (ZTSystemFileBrowser::makeOpenCommand (item), false);

    if (item.exists () && run (ZTSystemFileBrowser::makeShowItemCommand (item), true))
        return true;

    auto folder = item.getParentDirectory ();
    // The file system's root is its own parent, which ends the climb. For a missing /a/b/c where
    // only /a exists, /a opens.
    while (!folder.isDirectory () && folder != folder.getParentDirectory ())
        folder = folder.getParentDirectory ();
    return folder.isDirectory () && run (ZTSystemFileBrowser::makeOpenCommand (folder), false);
}
