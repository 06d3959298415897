/*
 * Turns the preset tree and one instance's values into the XML a host stores, and a host's bytes
 * back into XML. On the way out the instance attributes go onto the root before the block is
 * written. On the way in the block is checked and parsed, then old names are converted, then
 * library tokens are expanded; the last two steps must keep that order.
 */
#include "files/ZTHostStateDocument.h"

#include "files/ZTLibraryRootTokens.h"
#include "foundation/ZTTextParsing.h"

namespace
{
// The new name is built by putting "_" in front, so only attributes renamed in exactly that way
// can be listed here.
const char* const legacyAttributeNames[] = { "samplePath", "libraryUrl", "libraryBookmark", "libraryCanonicalUrl", "presetName" };
} // namespace

void ZTHostStateDocument::addInstanceAttributes (juce::XmlElement& root, const InstanceValues& v, const juce::File& libraryFolder)
{
    root.setAttribute ("_presetName", v.presetName);
    // Tokenised here and expanded again by expandLibraryRootTokens(), so a state can be restored
    // against another library folder.
    root.setAttribute ("_libraryUrl", ZTLibraryRootTokens::tokeniseLibraryUrl (v.libraryUrl, libraryFolder));
    root.setAttribute ("_libraryCanonicalUrl", ZTLibraryRootTokens::tokeniseLibraryUrl (v.libraryCanonicalUrl, libraryFolder));
    root.setAttribute ("_samplePath", ZTLibraryRootTokens::tokeniseLibraryPath (v.samplePath, libraryFolder));
    root.setAttribute ("_sampleLibraryId", v.sampleLibraryId);
    root.setAttribute ("_libraryBookmark", v.libraryBookmark.toBase64Encoding()); // "0." when empty
    if (v.tuningKbmFile.isNotEmpty())
        root.setAttribute ("_tuningKbmFile", v.tuningKbmFile);
    if (v.tuningSclFile.isNotEmpty())
        root.setAttribute ("_tuningSclFile", v.tuningSclFile);
    root.setAttribute ("_tuningA69Frequency", v.tuningA69Frequency);
    root.setAttribute ("_velocityPreprocessorOutLow", v.velocityOutLow);
    root.setAttribute ("_velocityPreprocessorOutHigh", v.velocityOutHigh);
    root.setAttribute ("_velocityPreprocessorDrive", v.velocityDrive);
    root.setAttribute ("_velocityPreprocessorCompression", v.velocityCompression);
    root.setAttribute ("_velocityPreprocessorRandom", v.velocityRandom);
    root.setAttribute ("_mpeTimbreSensitivity", v.mpeTimbreSensitivity);
    root.setAttribute ("_mpeTimbreMin", v.mpeTimbreMin);
    root.setAttribute ("_mpeTimbreMax", v.mpeTimbreMax);
    root.setAttribute ("_mpePressureSensitivity", v.mpePressureSensitivity);
    root.setAttribute ("_mpePressureMin", v.mpePressureMin);
    root.setAttribute ("_mpePressureMax", v.mpePressureMax);
}

void ZTHostStateDocument::stripPrivateAttributes (juce::XmlElement& element, int depth)
{
    // Runs backwards because a removal moves the later attributes down: with "_a" and "_b", an
    // upward loop would remove index 0 and then step past "_b".
    for (int i = element.getNumAttributes(); --i >= 0;)
        if (element.getAttributeName (i).startsWithChar ('_'))
            element.removeAttribute (element.getAttributeName (i));

    if (depth > 0)
        for (auto* child : element.getChildIterator())
            stripPrivateAttributes (*child, depth - 1);
}

void ZTHostStateDocument::renameLegacyAttributes (juce::XmlElement& root)
{
    for (auto* oldName : legacyAttributeNames)
    {
        if (! root.hasAttribute (oldName))
            continue;

        const auto newName = juce::String ("_") + oldName;
        if (! root.hasAttribute (newName))
            root.setAttribute (newName, root.getStringAttribute (oldName));
        // Removed in both cases, so a document that is applied a second time has nothing left to
        // convert.
        root.removeAttribute (oldName);
    }
}

void ZTHostStateDocument::expandLibraryRootTokens (juce::XmlElement& root, const juce::File& libraryFolder)
{
    // Writes the current name even when it was absent. Run before renameLegacyAttributes(), this
    // would leave an empty "_samplePath" that wins over an old "samplePath", and the path would be
    // lost.
    root.setAttribute ("_samplePath", ZTLibraryRootTokens::expandLibraryPath (root.getStringAttribute ("_samplePath"), libraryFolder));
    for (auto* name : { "_libraryUrl", "_libraryCanonicalUrl" })
        root.setAttribute (name, ZTLibraryRootTokens::expandLibraryUrl (root.getStringAttribute (name), libraryFolder));
}

juce::String ZTHostStateDocument::toWrappedText (const juce::XmlElement& root)
{
    juce::XmlElement::TextFormat format;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return root.toString (format);
}

void ZTHostStateDocument::writeBlock (const juce::XmlElement& root, juce::MemoryBlock& block)
{
    juce::AudioProcessor::copyXmlToBinary (root, block);
}

std::unique_ptr<juce::XmlElement> ZTHostStateDocument::readBlock (const void* data, int sizeInBytes)
{
    // The framework's block rules: more than 8 bytes, its magic number, a stored count above 0,
    // and text no longer than the block holds. The text is made well-formed before it is parsed:
    // a host's block is outside input, and the framework's parser reads past malformed UTF-8.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    // The size is tested before the magic number is read, so the read stays within the block.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);
    // A stored count too large for an int turns negative here (0xFFFFFFFF becomes -1) and is
    // refused together with 0.
    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (stringLength <= 0)
        return nullptr;
    // In a block of 100 bytes the text can take 92: a stored count of 500 is cut to 92, one of 60
    // stays 60.
    return parseOutsideXml (textFromOutsideBytes (bytes + 8, (size_t) juce::jmin (sizeInBytes - 8, stringLength)));
}
