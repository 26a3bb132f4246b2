// The formats the page display reads through Qt's readers (JPEG, PNG, GIF,
// BMP), the second byte picking the format code: see FuzzPage.h.
#include "FuzzPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static constexpr QStringView codes[] = {u"JPG", u"PNG", u"GIF", u"BMP"};
    // The choice byte stays first for fuzzPage; the code byte is dropped.
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringView code = codes[uint8_t(input.at(1)) % 4];
    input.remove(1, 1);
    fuzzPage(code, reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
    return 0;
}
