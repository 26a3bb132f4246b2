// The print program's command line: the input split at NUL bytes into
// arguments, taken as dxprt32 takes them, then its nine fields checked.
#include "PrintRequest.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<QByteArray> arguments = input.split('\0');
    arguments.prepend("dxprt32");
    std::vector<const char*> argv;
    for (const QByteArray& a : arguments)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    const QStringList fields = PrintRequest::fieldsOf(int(arguments.size()), argv.data());
    if (fields.size() != arguments.size() - 1)
        std::abort();
    QString error;
    const std::optional<PrintRequest> request = PrintRequest::parse(fields, &error);
    if (!request) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (request->resolution < 1 || request->resolution > 3 || request->priority < 0 ||
        request->priority > 2 || request->faxName != fields.at(0) || request->dotsPerInch() > 300 ||
        request->niceness() > 10)
        std::abort();
    return 0;
}
