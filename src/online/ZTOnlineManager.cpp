#include "ZTOnlineManager.h"

ZTOnlineManager::ZTOnlineManager (juce::AudioProcessor& o) : owner (&o) {}

ZTOnlineManager::~ZTOnlineManager()
{
    taskRunner.stop (workerStopTimeoutMs);
}

void ZTOnlineManager::initialise (juce::AudioProcessor& o)
{
    if (! shuttingDown)
        owner = &o;
}

// GCC 12 mistakes the framework's listener iteration for a dangling pointer.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
void ZTOnlineManager::restoreSession()
{
    if (shuttingDown)
        return;
    listeners.call ([] (Listener& l) { l.loggedOut(); });
}
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void ZTOnlineManager::registerDeviceToken (const juce::String& token)
{
    if (! shuttingDown && token.trim().isNotEmpty())
        deviceToken = token;
}

void ZTOnlineManager::shutDown()
{
    owner = nullptr;
    shuttingDown = true;
}
