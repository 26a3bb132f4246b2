// The PCX decoder through the page display: see FuzzPage.h.
#include "FuzzPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPage(u"PCX", data, size);
    return 0;
}
