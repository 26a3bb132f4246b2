#include "InitFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// Two paths, or a path and a server address, fit many times over.
constexpr qint64 kMaxReadBytes = 64 * 1024;

QString decode(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    // The error is known only after the conversion, and then the whole text is decoded again from
    // the bytes.
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QString oneLine(QString value)
{
    value.remove(u'\r');
    value.remove(u'\n');
    return value;
}

} // namespace

QString InitFile::filePath(const QString& dir)
{
    return QDir(dir).filePath(fileName());
}

InitFile::Lines InitFile::read(const QString& dir)
{
    Lines lines;
    const QString path = filePath(dir);
    if (!QFileInfo(path).isFile())
        return lines;
    lines.exists = true;

    QFile file(path);
    // An unreadable file still exists; its empty path makes start-up ask for a new one.
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    // Only as far as the two lines go: the first kMaxReadBytes at most,
    // whatever follows them, however long, is never read.
    const QByteArray head = file.read(kMaxReadBytes);
    QList<QByteArray> text;
    qsizetype from = 0;
    for (int i = 0; i < 2 && from < head.size(); ++i) {
        qsizetype end = head.indexOf('\n', from);
        if (end < 0)
            end = head.size();
        text.append(head.mid(from, end - from));
        from = end + 1;
    }
    auto line = [&text](qsizetype i) {
        QString value = i < text.size() ? decode(text.at(i)) : QString();
        if (value.endsWith(u'\r'))
            value.chop(1);
        return value;
    };
    lines.dataPath = line(0);
    lines.serverAddress = line(1);
    return lines;
}

bool InitFile::write(const QString& dir, const QString& dataPath, const QString& serverAddress,
                     QString* error)
{
    const QString path = filePath(dir);
    QSaveFile file(path);
    auto fail = [&](const QString& reason) {
        if (error)
            *error = u"Cannot write the start-up file %1:\n%2"_s.arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = (oneLine(dataPath) + u"\r\n"_s + oneLine(serverAddress) + u"\r\n"_s).toUtf8();
    if (file.write(bytes) != bytes.size()) {
        // Taken before cancelWriting(), so the message gives the reason the write failed.
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
