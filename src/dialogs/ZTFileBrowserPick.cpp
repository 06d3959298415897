#include "dialogs/ZTFileBrowserPick.h"

#include "dialogs/ZTEditorHost.h"
#include "dialogs/ZTModalManager.h"
#include "files/ZTFileManager.h"

namespace
{
constexpr int userAction = 3;
constexpr int mainScreen = 1;
} // namespace

void ZTFileBrowserPick::open (ZTEditorHost& host, ZTFileManager& fileManager, juce::Component& view,
                              const juce::URL& recorded, const juce::String& path)
{
    auto opened = !recorded.isEmpty () && fileManager.openFile (recorded, false, false, userAction).success;
    if (!opened && juce::File::isAbsolutePath (path))
        opened = fileManager.openFile (juce::URL (juce::File (path)), false, false, userAction).success;

    if (opened)
    {
        // Leaving the view deletes it, and this call comes from inside the tree's mouse
        // handling: the switch waits for the next turn of the message loop.
        juce::Component::SafePointer<juce::Component> self (&view);
        juce::MessageManager::callAsync (
            [self, &host]
            {
                if (self != nullptr)
                    host.setCurrentView (mainScreen, false);
            });
    }
    else
        host.getModalManager ().showMessage (loadFailedMessage);
}
