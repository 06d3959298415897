#pragma once

#include <juce_core/juce_core.h>

/**
    The protected store of the login token.

    The token is a secret, so it never goes into the settings file, the log or a message. On
    this system it is a file in the folder "Private" of the data folder, one per user account
    of the machine (named after the user id). The folder is mode 0700 and the file mode 0600,
    both owned by the user; a file that is a link, belongs to someone else or can be read by
    others is refused (and left alone), so nobody can plant or read a token. Writes are atomic:
    a new file is written beside it and renamed over it, so a crash never leaves half a token.

    Any thread, though the online manager uses it on the message thread.
*/
class ZTTokenStore
{
public:
    /** The store in the given folder (the data folder's "Private" by default). */
    explicit ZTTokenStore (juce::File folder = getDefaultFolder());

    static juce::File getDefaultFolder();

    /** The stored token, or empty when there is none or the file is refused. */
    juce::String load() const;

    /** Replaces the stored token; false when the folder or file could not be made private. */
    bool save (const juce::String& token) const;

    /** Deletes the stored token; true when none is left. */
    bool remove() const;

    /** The file the token lives in. */
    juce::File getFile() const;

private:
    bool makePrivateFolder() const;

    juce::File folder;
};
