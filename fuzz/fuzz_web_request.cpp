// What a browser sends the web inbox: the first byte chooses the reader (a
// Cookie header, a form body or query, a fax id in a path), the rest is its
// input. Each keeps to its budget and gives nothing longer than it was given.
#include "WebParse.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0: {
        const QByteArray value = WebParse::cookie(input, "dxsid");
        if (value.size() > input.size() || (input.size() > WebParse::MaxCookieHeader && !value.isEmpty()))
            std::abort();
        break;
    }
    case 1: {
        const QHash<QString, QString> fields = WebParse::form(input);
        if (fields.size() > WebParse::MaxFields || (input.size() > WebParse::MaxForm && !fields.isEmpty()))
            std::abort();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            if (it.key().size() + it.value().size() > input.size())
                std::abort();
        }
        break;
    }
    default: {
        const qint64 id = WebParse::id(QString::fromUtf8(input));
        if (id < 0 || id > 9999999999)
            std::abort();
    }
    }
    return 0;
}
