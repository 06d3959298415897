// A library archive as an install unpacks it, into a folder removed after each input.
#include "ZTFuzzSupport.h"

#include "foundation/ZTLibraryArchive.h"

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
    folder.deleteRecursively();
    return 0;
}
