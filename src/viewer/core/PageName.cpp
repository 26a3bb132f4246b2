/*
 * Builds and takes apart page record names as plain text, without looking at any record. Names
 * read are cut to the field width before trimming, and the last dot separates the fax from the
 * page number.
 */
#include "PageName.h"

using namespace Qt::StringLiterals;

namespace PageName {

namespace {

QString extension(int page)
{
    // Three is a minimum width: page 7 gives ".007" and page 1000 gives ".1000".
    return u".%1"_s.arg(page, 3, 10, QChar(u'0'));
}

} // namespace

QString forPage(const QString& faxName, int page)
{
    return (faxName.trimmed() + extension(page)).left(kMaxLength);
}

int pageNumber(const QString& recordName)
{
    const QString name = recordName.left(kMaxLength).trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return 0;
    bool ok = false;
    const int page = name.mid(dot + 1).toInt(&ok, 10);
    // Text that is empty, not a number or too large for an int also gives 0.
    return ok ? page : 0;
}

QString sibling(const QString& recordName, int page)
{
    const QString name = recordName.left(kMaxLength).trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot < 0 ? name : name.left(dot);
    return (stem + extension(page)).left(kMaxLength);
}

bool isFirstPage(const QString& recordName)
{
    const QString name = recordName.left(kMaxLength).trimmed();
    const qsizetype dot = name.lastIndexOf(u'.');
    // Compares text, not value: ".1" is no first page here, although pageNumber() reads it as 1.
    return dot >= 0 && name.mid(dot) == u".001"_s;
}

} // namespace PageName
