/*
 * Turns a print command line into a checked PrintRequest. fieldsOf() collects the arguments as
 * text, and parse() goes through them in their fixed order and stops at the first wrong one, so a
 * request comes back only when all checks have passed. The messages count fields from 1 and the
 * list from 0: fields.at(2) is "field 3".
 */
#include "PrintRequest.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<bool> flag(const QString& text)
{
    if (text.compare(u"True"_s, Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"False"_s, Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Both limits are included: with 1 and 3, "3" passes, while "0", "4", "2.5" and an empty text give
// nothing.
std::optional<int> number(const QString& text, int low, int high)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Character fields come back without their padding; a name handed over
// may still carry it.
QString storedName(const QString& name)
{
    QString n = name;
    while (n.endsWith(u' '))
        n.chop(1);
    return n;
}

} // namespace

std::optional<PrintRequest> PrintRequest::parse(const QStringList& fields, QString* error)
{
    // error may be null; the caller then learns only that the request failed.
    auto fail = [error](const QString& why) -> std::optional<PrintRequest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (fields.size() != 9)
        return fail(u"expected 9 fields, got %1"_s.arg(fields.size()));
    PrintRequest r;
    r.faxName = fields.at(0);
    // The padding is cut for this check alone: a name of nothing but spaces is refused, but "ABC
    // " stays in faxName with its spaces.
    if (storedName(r.faxName).isEmpty())
        return fail(u"field 1 (fax name) is empty"_s);
    r.dataPath = fields.at(1);
    if (r.dataPath.isEmpty())
        return fail(u"field 2 (data path) is empty"_s);
    const auto resolution = number(fields.at(2), 1, 3);
    if (!resolution)
        return fail(u"field 3 (resolution) must be 1, 2 or 3, not \"%1\""_s.arg(fields.at(2)));
    r.resolution = *resolution;
    const auto onePage = flag(fields.at(3));
    if (!onePage)
        return fail(u"field 4 (one page only) must be True or False, not \"%1\""_s.arg(fields.at(3)));
    r.onePage = *onePage;
    r.printer = fields.at(4);
    if (r.printer.isEmpty())
        return fail(u"field 5 (printer) is empty"_s);
    // Checked even when field 4 is False. The upper limit of nine digits still fits an int.
    const auto page = number(fields.at(5), 0, 999999999);
    if (!page)
        return fail(u"field 6 (page) must be a whole number, not \"%1\""_s.arg(fields.at(5)));
    r.page = *page;
    const auto annotations = flag(fields.at(6));
    if (!annotations)
        return fail(u"field 7 (annotations) must be True or False, not \"%1\""_s.arg(fields.at(6)));
    r.annotations = *annotations;
    const auto priority = number(fields.at(7), 0, 2);
    if (!priority)
        return fail(u"field 8 (priority) must be 0, 1 or 2, not \"%1\""_s.arg(fields.at(7)));
    r.priority = *priority;
    // The one field without a check: an empty server id is accepted.
    r.serverId = fields.at(8);
    return r;
}

QStringList PrintRequest::fieldsOf(int argc, const char* const* argv)
{
    QStringList fields;
    for (int i = 1; i < argc; ++i)
        fields.append(QString::fromLocal8Bit(argv[i]));
    return fields;
}
