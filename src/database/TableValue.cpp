/*
 * Turns what an engine returns into one fixed form per field type: fromStorage gives a null the
 * value of blank, and passes text and numbers on unconverted when they already have that form.
 */
#include "TableValue.h"

using namespace Qt::StringLiterals;

namespace TableValue {

QString rtrim(const QString& s)
{
    qsizetype n = s.size();
    // isSpace covers tabs and line ends too, not just blanks.
    while (n > 0 && s.at(n - 1).isSpace())
        --n;
    return n == s.size() ? s : s.left(n);
}

QString nonNull(const QString& s)
{
    return s.isNull() ? u""_s : s;
}

QVariant blank(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Date:
    case FieldType::Memo:
        return u""_s;
    case FieldType::Numeric:
        // The same two types fromStorage gives, so a blank and a read value never differ in type.
        return f.isInteger() ? QVariant(qint64(0)) : QVariant(0.0);
    case FieldType::Logical:
        return QVariant(qint64(0));
    case FieldType::Blob:
        return QByteArray("");
    }
    return {};
}

QVariant fromStorage(const FieldDef& f, QVariant v)
{
    if (v.isNull())
        return blank(f);
    switch (f.type) {
    case FieldType::Character:
    case FieldType::Date:
        if (v.typeId() == QMetaType::QString) {
            // Read in place without a copy; the type check makes the cast valid, and back() needs
            // the empty test before it.
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isEmpty() || !s.back().isSpace())
                return v; // the common case: passed on as it came
        }
        return rtrim(v.toString());
    case FieldType::Memo:
        return nonNull(v.toString());
    case FieldType::Numeric:
        if (f.isInteger()) {
            if (v.typeId() == QMetaType::LongLong)
                return v;
            return QVariant(v.toLongLong());
        }
        if (v.typeId() == QMetaType::Double)
            return v;
        return QVariant(v.toDouble());
    case FieldType::Logical:
        // Any non-zero flag becomes 1, so -1 and 1 read alike.
        return QVariant(qint64(v.toLongLong() != 0 ? 1 : 0));
    case FieldType::Blob: {
        QByteArray b = v.toByteArray();
        return b.isNull() ? QByteArray("") : b;
    }
    }
    return v;
}

} // namespace TableValue
