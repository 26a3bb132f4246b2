#pragma once

#include <QByteArray>
#include <QtEndian>

// An input of the table target: the table's length (4 bytes, little-endian),
// the table's bytes, then its memo file's.
namespace FuzzDbf {

inline QByteArray join(const QByteArray& table, const QByteArray& memo)
{
    QByteArray out(4, '\0');
    qToLittleEndian(quint32(table.size()), out.data());
    return out + table + memo;
}

inline void split(const uint8_t* data, size_t size, QByteArray* table, QByteArray* memo)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    if (size < 4) {
        *table = QByteArray(bytes, qsizetype(size));
        memo->clear();
        return;
    }
    const size_t length = qMin<size_t>(qFromLittleEndian<quint32>(data), size - 4);
    *table = QByteArray(bytes + 4, qsizetype(length));
    *memo = QByteArray(bytes + 4 + length, qsizetype(size - 4 - length));
}

} // namespace FuzzDbf
