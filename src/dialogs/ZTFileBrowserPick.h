#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZTEditorHost;
class ZTFileManager;

/** What a view holding the file browser does with the user's pick. Message thread. */
namespace ZTFileBrowserPick
{
constexpr const char* loadFailedMessage = "Unable to load this sample library.";

/** Opens a pick as a user action, from its recorded location, else from its path; on success
    the window returns to the main screen on the next turn of the message loop (unless `view`,
    which leaving the screen deletes, has gone by then), otherwise the failure message is shown
    and the view stays. */
void open (ZTEditorHost& host, ZTFileManager& fileManager, juce::Component& view, const juce::URL& recorded,
           const juce::String& path);
} // namespace ZTFileBrowserPick
