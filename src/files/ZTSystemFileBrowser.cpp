/*
 * Runs xdg-open and dbus-send from argument vectors through posix_spawnp. A folder is opened
 * without waiting for the opener; any other existing item first goes through the D-Bus request,
 * which is waited for because its exit status decides whether the parent folder is opened instead.
 * For an item that no longer exists, only the parent is tried.
 */
#include "files/ZTSystemFileBrowser.h"

#include "files/ZTTrash.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

extern char** environ;

juce::StringArray ZTSystemFileBrowser::makeOpenCommand (const juce::File& folder)
{
    return { "xdg-open", folder.getFullPathName() };
}

juce::StringArray ZTSystemFileBrowser::makeShowItemCommand (const juce::File& item)
{
    return { "dbus-send",
             "--session",
             "--print-reply",
             "--reply-timeout=2000",
             "--dest=org.freedesktop.FileManager1",
             "--type=method_call",
             "/org/freedesktop/FileManager1",
             "org.freedesktop.FileManager1.ShowItems",
             "array:string:file://" + ZTTrash::encodePath (item.getFullPathName()),
             "string:" };
}

bool ZTSystemFileBrowser::reveal (const juce::File& item)
{
    if (item.isDirectory())
        return launch (makeOpenCommand (item), false);

    if (item.exists() && launch (makeShowItemCommand (item), true))
        return true;

    const auto parent = item.getParentDirectory();
    return parent.isDirectory() && launch (makeOpenCommand (parent), false);
}

bool ZTSystemFileBrowser::launch (const juce::StringArray& arguments, bool wait)
{
    if (arguments.isEmpty())
        return false;

    // The argv pointers point into these strings, so this vector is filled completely before the
    // first is taken: growing it could move them.
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());

    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    if (posix_spawnp (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;

    if (! wait)
    {
        // Unless waited for, the ended child would stay a zombie while this program runs.
        std::thread ([pid] { int status = 0; ::waitpid (pid, &status, 0); }).detach();
        return true;
    }

    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return false;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
