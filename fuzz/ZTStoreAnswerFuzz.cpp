// An answer of the store as the online manager reads it: classified, read as a token answer and
// as a catalog of products.
#include "ZTFuzzSupport.h"

#include "foundation/ZTOutsideJson.h"
#include "foundation/ZTTextParsing.h"
#include "online/ZTStoreProduct.h"
#include "online/ZTStoreProtocol.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    ZTFuzz::workFolder();
    const auto body = textFromOutsideBytes (data, size);
    ZTStoreProtocol::classify (400, body);
    ZTStoreProtocol::readTokenAnswer (body);

    const auto catalog = ZTOutsideJson::parse (body);
    if (const auto* entries = catalog.getArray())
        for (const auto& entry : *entries)
            if (const auto* object = entry.getDynamicObject())
                ZTStoreProduct::fromJson (*object)->applyCatalogEntry (*object);
    return 0;
}
