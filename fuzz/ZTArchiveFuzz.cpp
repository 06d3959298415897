// A library archive as an install unpacks it, into a folder removed after each input: the
// entries written, the library's folder found, and every library info file inside read and
// written back as the library's registration does.
#include "ZTFuzzSupport.h"

#include "foundation/ZTLibraryArchive.h"
#include "model/ZTLibraryInfoFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto archive = ZTFuzz::writeInput (data, size, "input.ztlibrary");
    const auto folder = ZTFuzz::workFolder().getChildFile ("unpacked");
    folder.deleteRecursively();
    folder.createDirectory();
    {
        juce::ZipFile zip (archive);
        ZTLibraryArchive::extractAll (zip, folder);
    }
    ZTLibraryArchive::findSingleTopLevelFolder (folder);
    for (const auto& info : folder.findChildFiles (juce::File::findFiles, true, "ZTLibraryInfo.xml"))
    {
        juce::String name, productId;
        juce::URL coverArt;
        ZTVersionNumber version;
        readLibraryInfoFile (info.getParentDirectory(), name, productId, coverArt, version);
        writeLibraryInfoFile (info.getParentDirectory(), name, productId, coverArt, version);
    }
    folder.deleteRecursively();
    return 0;
}
