// The TIF decoder through the page display: see FuzzPage.h.
#include "FaxTiff.h"
#include "FuzzPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzPage(u"TIF", data, size);
    // Every page, as the intake reads a received fax, and its bad-line tags.
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString error;
    QString warning;
    const QList<FaxTiff::FaxPage> pages = FaxTiff::readPages(bytes, &error, &warning);
    for (const FaxTiff::FaxPage& page : pages) {
        if (page.image.width() > FaxTiff::kMaxDimension || page.image.height() > FaxTiff::kMaxDimension)
            std::abort();
    }
    FaxTiff::readReceiveInfo(bytes);
    return 0;
}
