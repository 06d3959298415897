/*
 * Turns the arguments of a launch into an opened file, or into one text for an instance that is
 * already running. Opening goes through findNamedFile, which tests the extension before it looks
 * at the disk. The hand-over text skips both tests, so the receiver has to make them.
 */
#include "ZTCommandLineOpener.h"

namespace
{
    juce::String withoutQuotes (const juce::String& text)
    {
        // Strips whole runs of either quote sign, paired or not; quotes inside the path stay.
        return text.trimCharactersAtStart ("\"'").trimCharactersAtEnd ("\"'");
    }

    bool hasOpenableExtension (const juce::String& path)
    {
        for (auto* extension : { ".ztbundle", ".ztpreset", ".ztlibrary", ".zip" })
            if (path.endsWithIgnoreCase (extension))
                return true;
        return false;
    }
}

ZTCommandLineOpener::ZTCommandLineOpener (Opener o) : opener (std::move (o)) {}

juce::File ZTCommandLineOpener::findNamedFile (const juce::String& text, const juce::File& startFolder)
{
    const auto path = withoutQuotes (text);
    if (path.isEmpty() || ! hasOpenableExtension (path))
        return {};

    // getChildFile keeps an absolute path as it is and resolves a relative one.
    const auto file = startFolder.getChildFile (path);
    return file.exists() ? file : juce::File();
}

bool ZTCommandLineOpener::openFileFromCommandLine (const juce::String& text, const juce::File& startFolder) const
{
    const auto file = findNamedFile (text, startFolder);
    if (file == juce::File())
        return false;
    // An empty opener counts as a file that did not open, so openFirstFile goes on to the next
    // argument.
    return opener != nullptr && opener (file);
}

bool ZTCommandLineOpener::openFirstFile (const juce::StringArray& arguments, const juce::File& startFolder) const
{
    for (auto& argument : arguments)
        if (openFileFromCommandLine (argument, startFolder))
            return true;
    return false;
}

juce::String ZTCommandLineOpener::makeHandOverText (const juce::StringArray& arguments, const juce::File& startFolder)
{
    juce::StringArray parts;
    for (auto& argument : arguments)
    {
        auto path = withoutQuotes (argument);
        if (path.isEmpty())
            continue;
        // Options keep their form because a leading "-" exempts them. From /home/x, "a b.zip"
        // becomes /home/x/a b.zip and is then quoted for its blank.
        if (! juce::File::isAbsolutePath (path) && ! path.startsWith ("-"))
            path = startFolder.getChildFile (path).getFullPathName();
        parts.add (path.containsChar (' ') ? path.quoted() : path);
    }
    return parts.joinIntoString (" ");
}
