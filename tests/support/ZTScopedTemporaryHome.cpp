/*
 * Redirects the process environment for the lifetime of one object. The initialiser list saves the
 * three variables before the constructor body changes them, and the destructor puts them back
 * before it deletes the folders. The environment is shared by the whole process, so nested objects
 * must end in reverse order of creation.
 */
#include "support/ZTScopedTemporaryHome.h"

#include <cstdlib>
#include <unistd.h>

ZTScopedTemporaryHome::ZTScopedTemporaryHome()
    : savedHome (save ("HOME")), savedTemporary (save ("TMPDIR")), savedConfig (save ("XDG_CONFIG_HOME"))
{
    // Test processes run side by side: the process id and a random part keep their folders apart.
    const auto unique = juce::String (::getpid()) + "-" + juce::String::toHexString (juce::Random().nextInt64());
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("zentaro-test-" + unique + "-", "", false);
    home = root.getChildFile ("home");
    temporary = root.getChildFile ("tmp");
    home.createDirectory();
    temporary.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("TMPDIR", temporary.getFullPathName().toRawUTF8(), 1);
    ::unsetenv ("XDG_CONFIG_HOME");
}

ZTScopedTemporaryHome::~ZTScopedTemporaryHome()
{
    restore (savedHome);
    restore (savedTemporary);
    restore (savedConfig);
    root.deleteRecursively();
}

ZTScopedTemporaryHome::SavedVariable ZTScopedTemporaryHome::save (const char* name)
{
    // The text is copied because a later setenv may invalidate getenv's pointer, and wasSet tells
    // an unset variable from an empty one.
    const char* value = std::getenv (name);
    return { name, value != nullptr, value != nullptr ? std::string (value) : std::string() };
}

void ZTScopedTemporaryHome::restore (const SavedVariable& saved)
{
    if (saved.wasSet)
        ::setenv (saved.name, saved.value.c_str(), 1);
    else
        ::unsetenv (saved.name);
}
