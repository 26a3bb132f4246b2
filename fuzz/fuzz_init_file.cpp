// The start-up file VESTRAMO.INI: any bytes give two lines without a line
// end in them.
#include "InitFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    QFile file(InitFile::filePath(dir.path()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), qint64(size));
    file.close();
    const InitFile::Lines lines = InitFile::read(dir.path());
    if (!lines.exists || lines.dataPath.contains(u'\n') || lines.serverAddress.contains(u'\n'))
        std::abort();
    return 0;
}
