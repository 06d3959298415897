/*
 * Tests a typed name step by step and reports the first reason against it; only a name that passes
 * every test is joined to the folder.
 */
#include "files/ZTPresetSaveName.h"

#include "foundation/ZTSafePath.h"

juce::Result ZTPresetSaveName::check (const juce::String& fileName)
{
    if (fileName.trim().isEmpty())
        return juce::Result::fail ("The name is empty.");
    if (! ZTSafePath::isSingleComponent (fileName))
        return juce::Result::fail ("The name \"" + fileName + "\" would leave the chosen folder.");

    for (auto character : fileName)
        if (character < 32 || character == 127)
            return juce::Result::fail ("The name contains control characters.");

    // The limit counts bytes, not characters: 130 letters "é" take 260 bytes in UTF-8 and are
    // refused.
    if (fileName.getNumBytesAsUTF8() > (size_t) maximumNameBytes)
        return juce::Result::fail ("The name is longer than " + juce::String (maximumNameBytes) + " bytes.");

    return juce::Result::ok();
}

juce::File ZTPresetSaveName::fileIn (const juce::File& folder, const juce::String& presetName,
                                     const juce::String& extension, juce::Result& result)
{
    // The bare name is tested before the extension is added, because the extension would hide the
    // problem: a blank name plus ".ztpreset" is no longer blank, and ".." plus ".ztpreset" is no
    // longer "..".
    if (presetName.trim().isEmpty())
    {
        result = juce::Result::fail ("The name is empty.");
        return {};
    }

    if (! ZTSafePath::isSingleComponent (presetName))
    {
        result = juce::Result::fail ("The name \"" + presetName + "\" would leave the chosen folder.");
        return {};
    }

    const auto fileName = presetName + extension;
    // The complete name is checked again, so the extension counts towards the length.
    result = check (fileName);
    return result.wasOk() ? ZTSafePath::childOf (folder, fileName) : juce::File();
}
