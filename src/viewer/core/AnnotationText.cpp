/*
 * Turns a list of annotation objects and their frame into line-based text and parses such text
 * back strictly. write() puts out the header, one line per object and a closing count. read()
 * takes the lines in order: the header decides between a foreign text and ours, object() parses
 * each body line through the small field parsers, and only a matching end line gives a loaded
 * result. Each parser returns nothing on bad input, and read() turns that into a refusal without
 * objects. Writer and reader share the kind names, the control character test and the header, so a
 * change to the form has to be made on both sides.
 */
#include "AnnotationText.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The blank at the end belongs to the prefix, so that what follows it in the header starts
// directly with the version number.
constexpr QStringView Magic = u"DORVEX-ANNOT ";
constexpr QStringView EndPrefix = u"end ";

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
            out += u"\\\\"_s;
            continue;
        case u'"':
            out += u"\\\""_s;
            continue;
        case u'\n':
            out += u"\\n"_s;
            continue;
        case u'\r':
            out += u"\\r"_s;
            continue;
        case u'\t':
            out += u"\\t"_s;
            continue;
        default:
            break;
        }
        bool plain = !isControl(c);
        if (QChar::isHighSurrogate(c)) {
            // A proper pair is copied whole and the index moved past its low half, which would
            // otherwise be taken for an unpaired one on the next round. A lone half is escaped,
            // since it would not survive a conversion to UTF-8.
            plain = i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
            if (plain) {
                out += text.at(i);
                out += text.at(++i);
                continue;
            }
        } else if (QChar::isLowSurrogate(c)) {
            plain = false; // a low surrogate not after a high one
        }
        if (plain)
            out += QChar(c);
        else
            out += u"\\u%1"_s.arg(int(c), 4, 16, QChar(u'0'));
    }
    out += u'"';
    return out;
}

// Gives -1 for a character that is no hex digit. Both letter cases are read, though write() puts
// out small letters.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The text of a quoted field that runs to the end of its line; nothing when
// it is not closed there or holds what write() never produces.
std::optional<QString> unescaped(QStringView quoted)
{
    // The longest text written: every unit as a six-character escape.
    constexpr qsizetype longest = 6 * qsizetype(AnnotationObject::MaxTextLength) + 2;
    // A line without a quote arrives here as an empty view and is refused by its size, so a note
    // or stamp has to carry at least an empty pair of quotes. The upper bound, 24002 units, is
    // checked before space is reserved for the result.
    if (quoted.size() < 2 || quoted.size() > longest || quoted.front() != u'"' || quoted.back() != u'"')
        return std::nullopt;
    const QStringView body = quoted.sliced(1, quoted.size() - 2);
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // A bare quote inside the body means that the text was closed before the end of the line.
        if (c == u'"' || isControl(c.unicode()))
            return std::nullopt;
        if (c.isHighSurrogate()) {
            if (i + 1 >= body.size() || !body.at(i + 1).isLowSurrogate())
                return std::nullopt;
            out += c;
            out += body.at(++i);
            continue;
        }
        if (c.isLowSurrogate())
            return std::nullopt;
        if (c != u'\\') {
            out += c;
            continue;
        }
        // A text whose last quote is itself escaped passes the check of the outer quotes, but its
        // body then ends in a single backslash with nothing after it.
        if (++i >= body.size())
            return std::nullopt;
        switch (body.at(i).unicode()) {
        case u'\\':
            out += u'\\';
            break;
        case u'"':
            out += u'"';
            break;
        case u'n':
            out += u'\n';
            break;
        case u'r':
            out += u'\r';
            break;
        case u't':
            out += u'\t';
            break;
        case u'u': {
            // The index stands on the u, so four more units must follow within the body. Four hex
            // digits reach at most 0xffff, which fits one UTF-16 unit.
            if (i + 4 >= body.size())
                return std::nullopt;
            int value = 0;
            for (int k = 1; k <= 4; ++k) {
                const int digit = hexValue(body.at(i + k));
                if (digit < 0)
                    return std::nullopt;
                value = value * 16 + digit;
            }
            out += QChar(char16_t(value));
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

// A decimal integer as write() puts it: optional minus, no leading zeros,
// no blanks, no exponent, within limit. Anything else is refused rather
// than guessed at.
std::optional<int> integer(QStringView field, int limit)
{
    qsizetype i = 0;
    const bool negative = field.startsWith(u'-');
    if (negative)
        i = 1;
    const qsizetype digits = field.size() - i;
    // Nine digits at most keep the value below 1000000000, so the sum below cannot overflow an
    // int. The zero test refuses 007 but lets a single 0 through.
    if (digits < 1 || digits > 9 || (digits > 1 && field.at(i) == u'0'))
        return std::nullopt;
    int value = 0;
    for (; i < field.size(); ++i) {
        const char16_t c = field.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    // The limit holds for the magnitude, so with a limit of 200 the field -200 is accepted as
    // well. A caller that needs a positive number has to check the sign itself, as frameOf() does.
    // A minus before zero is refused, which leaves zero one spelling.
    if (value > limit || (negative && value == 0))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<QColor> colour(QStringView field)
{
    // The hash and exactly eight digits, which fill the 32 bits without overflow: #60ffff00 is
    // yellow with an alpha of 0x60. fromRgba() is needed to keep that alpha.
    if (field.size() != 9 || field.front() != u'#')
        return std::nullopt;
    quint32 argb = 0;
    for (qsizetype i = 1; i < field.size(); ++i) {
        const int digit = hexValue(field.at(i));
        if (digit < 0)
            return std::nullopt;
        argb = argb * 16 + quint32(digit);
    }
    return QColor::fromRgba(argb);
}

std::optional<QPoint> point(QStringView field)
{
    // Only the first comma splits. In 10,20,30 the second part is 20,30, which integer() refuses
    // for its comma.
    const qsizetype comma = field.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    const auto x = integer(field.first(comma), AnnotationObject::MaxCoordinate);
    const auto y = integer(field.sliced(comma + 1), AnnotationObject::MaxCoordinate);
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

std::optional<AnnotationKind> kindNamed(QStringView name)
{
    // The names come from the function write() uses, so the two cannot drift apart. A new kind has
    // to be added to this list as well, or its lines will be written but refused on reading.
    for (AnnotationKind kind :
         {AnnotationKind::Pen, AnnotationKind::Line, AnnotationKind::Arrow, AnnotationKind::Rectangle,
          AnnotationKind::Highlighter, AnnotationKind::Note, AnnotationKind::Stamp}) {
        if (name == annotationKindName(kind))
            return kind;
    }
    return std::nullopt;
}

// pointsLeft: how many points the text may still hold.
std::optional<AnnotationObject> object(QStringView line, qsizetype pointsLeft, QString* reason)
{
    AnnotationObject result;
    QStringView fields = line;
    QStringView quoted;
    // The first quote starts the text, as no field before it may hold one. Later quotes are left
    // to unescaped().
    const qsizetype quote = line.indexOf(u'"');
    if (quote >= 0) {
        if (quote == 0 || line.at(quote - 1) != u' ') {
            *reason = u"text not separated"_s;
            return std::nullopt;
        }
        // The blank before the quote is dropped too; otherwise the split below would end in an
        // empty field, read as a bad point.
        fields = line.first(quote - 1);
        quoted = line.sliced(quote);
    }
    // The limits are checked on the count of fields before the line is
    // split, so that a line of millions of points costs no list of them.
    const qsizetype fieldCount = fields.count(u' ') + 1;
    // Three fields come before the points, four for a note or stamp, so one extra is allowed here.
    // The exact checks follow: the pen limit further down, the total in read().
    if (fieldCount - 3 > qMin<qsizetype>(AnnotationObject::MaxPenPoints + 1, pointsLeft + 1)) {
        *reason = fieldCount - 3 > AnnotationObject::MaxPenPoints + 1
                      ? u"too many points"_s
                      : u"more than %1 points in all"_s.arg(AnnotationText::MaxTotalPoints);
        return std::nullopt;
    }
    // Two blanks in a row give an empty part, which colour(), integer() and point() all refuse.
    const QList<QStringView> parts = fields.split(u' ');
    // Four parts are the least that make the fixed indexes below valid, including the letter
    // height at index 3.
    if (parts.size() < 4) {
        *reason = u"too few fields"_s;
        return std::nullopt;
    }
    const auto kind = kindNamed(parts[0]);
    if (!kind) {
        *reason = u"unknown kind"_s;
        return std::nullopt;
    }
    result.kind = *kind;
    const auto argb = colour(parts[1]);
    const auto width = integer(parts[2], AnnotationObject::MaxPenWidth);
    if (!argb || !width) {
        *reason = u"bad colour or width"_s;
        return std::nullopt;
    }
    result.colour = *argb;
    result.penWidth = *width;

    // Index of the first field not yet used: the points start at 3, or at 4 once a letter height
    // has been taken.
    qsizetype next = 3;
    const bool textKind = AnnotationObject::hasText(result.kind);
    if (textKind) {
        const auto height = integer(parts[next++], AnnotationObject::MaxTextHeight);
        const auto text = unescaped(quoted);
        if (!height || !text) {
            *reason = u"bad text or letter height"_s;
            return std::nullopt;
        }
        result.textHeight = *height;
        result.text = *text;
    } else if (quote >= 0) {
        *reason = u"text on a kind without text"_s;
        return std::nullopt;
    }
    if (parts.size() - next > AnnotationObject::MaxPenPoints) {
        *reason = u"too many points"_s;
        return std::nullopt;
    }
    result.points.reserve(parts.size() - next);
    for (; next < parts.size(); ++next) {
        const auto p = point(parts[next]);
        if (!p) {
            *reason = u"bad point"_s;
            return std::nullopt;
        }
        result.points.append(*p);
    }
    // The field parsers look at one value at a time. What depends on the kind, such as a line
    // having exactly two points, is left to isValid().
    if (!result.isValid()) {
        *reason = u"object out of its limits"_s;
        return std::nullopt;
    }
    return result;
}

// The frame of a version 2 header after its magic: "2 page WxH turn T".
std::optional<AnnotationFrame> frameOf(QStringView rest)
{
    const QList<QStringView> parts = rest.split(u' ');
    // The 2 here and the constant Version that header() writes have to change together, or read()
    // would take freshly written texts as foreign.
    if (parts.size() != 5 || parts[0] != u"2" || parts[1] != u"page" || parts[3] != u"turn")
        return std::nullopt;
    const qsizetype by = parts[2].indexOf(u'x');
    if (by < 0)
        return std::nullopt;
    const auto width = integer(parts[2].first(by), AnnotationObject::MaxCoordinate);
    const auto height = integer(parts[2].sliced(by + 1), AnnotationObject::MaxCoordinate);
    const auto turn = integer(parts[4], 359);
    if (!width || !height || !turn || *width < 1 || *height < 1 || *turn < 0)
        return std::nullopt;
    return AnnotationFrame{QSize(*width, *height), *turn};
}

AnnotationText::ReadResult refused(AnnotationLoad status, const QString& reason)
{
    // Starts from a new result, so objects read before the bad line are dropped and the caller
    // never gets part of a page.
    AnnotationText::ReadResult result;
    result.status = status;
    result.reason = reason;
    return result;
}

} // namespace

QString AnnotationText::header(const AnnotationFrame& frame)
{
    // Without a frame this is the whole version 1 line, which read() compares against to recognise
    // that version.
    if (!frame.isValid())
        return Magic.toString() + u'1';
    return Magic.toString() + u"%1 page %2x%3 turn %4"_s.arg(Version)
                                  .arg(frame.page.width())
                                  .arg(frame.page.height())
                                  .arg(AnnotationFrames::normalTurn(frame.turn));
}

// The objects are not checked here; the text loads back only if they keep their limits and the
// list keeps MaxObjects and MaxTotalPoints.
QString AnnotationText::write(const QList<AnnotationObject>& objects, const AnnotationFrame& frame)
{
    if (objects.isEmpty())
        return {};
    QString out = header(frame) + u'\n';
    for (const AnnotationObject& o : objects) {
        out += annotationKindName(o.kind);
        // Padded to eight digits, since a low alpha would otherwise shorten the number and
        // colour() wants exactly nine characters: alpha 0 with full red is #00ff0000.
        out += u" #%1 "_s.arg(o.colour.rgba(), 8, 16, QChar(u'0'));
        out += QString::number(o.penWidth);
        if (AnnotationObject::hasText(o.kind))
            out += u' ' + QString::number(o.textHeight);
        for (const QPoint& p : o.points)
            out += u" %1,%2"_s.arg(p.x()).arg(p.y());
        if (AnnotationObject::hasText(o.kind))
            out += u' ' + escaped(o.text);
        out += u'\n';
    }
    out += EndPrefix.toString() + QString::number(objects.size()) + u'\n';
    return out;
}

AnnotationText::ReadResult AnnotationText::read(const QString& text)
{
    if (text.isEmpty())
        return {};

    qsizetype lineStart = 0;
    int lineNumber = 0;
    // The next line without its line feed (and a carriage return before it);
    // nothing once the text is used up.
    auto nextLine = [&]() -> std::optional<QStringView> {
        // A text ending in a line feed leaves lineStart at its size, so no empty extra line is
        // reported. Without that line feed, lineStart ends one past the size, hence the comparison
        // with >=.
        if (lineStart >= text.size())
            return std::nullopt;
        qsizetype end = text.indexOf(u'\n', lineStart);
        if (end < 0)
            end = text.size();
        QStringView line = QStringView(text).sliced(lineStart, end - lineStart);
        lineStart = end + 1;
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        return line;
    };

    const auto first = nextLine();
    // From here the status tells the two failures apart: a header that is not understood is
    // Foreign, while a fault after a good header is Malformed.
    if (!first || !first->startsWith(Magic))
        return refused(AnnotationLoad::Foreign, u"not an annotation text"_s);
    ReadResult result;
    // A version 1 header skips this block and leaves the result's frame not valid.
    if (*first != header()) {
        const auto frame = frameOf(first->sliced(Magic.size()));
        if (!frame)
            return refused(AnnotationLoad::Foreign, u"another version"_s);
        result.frame = *frame;
    }

    qsizetype totalPoints = 0;
    while (const auto line = nextLine()) {
        if (line->startsWith(EndPrefix)) {
            // The count has to equal the objects read so far: end 3 after two objects is refused.
            // An end 0 directly after the header loads as an empty list.
            const auto count = integer(line->sliced(EndPrefix.size()), MaxObjects);
            if (!count || *count != result.objects.size())
                return refused(AnnotationLoad::Malformed,
                               u"line %1: object count does not match"_s.arg(lineNumber));
            // Only an empty last line may follow the end line.
            if (lineStart < text.size())
                return refused(AnnotationLoad::Malformed, u"line %1: text after the end"_s.arg(lineNumber));
            result.status = AnnotationLoad::Loaded;
            return result;
        }
        // Tested after the end line, so exactly 5000 objects still load and only a further object
        // line is refused.
        if (result.objects.size() >= MaxObjects)
            return refused(AnnotationLoad::Malformed, u"more than %1 objects"_s.arg(MaxObjects));
        QString reason;
        auto parsed = object(*line, MaxTotalPoints - totalPoints, &reason);
        if (!parsed)
            return refused(AnnotationLoad::Malformed, u"line %1: %2"_s.arg(lineNumber).arg(reason));
        totalPoints += parsed->points.size();
        // Still needed after object()'s own check, which allows one extra: with 10 points left, a
        // pen of 11 passes there and is stopped here.
        if (totalPoints > MaxTotalPoints)
            return refused(AnnotationLoad::Malformed, u"more than %1 points"_s.arg(MaxTotalPoints));
        result.objects.append(std::move(*parsed));
    }
    // The lines ran out before an end line was met, so even a text whose objects all parsed is
    // refused.
    return refused(AnnotationLoad::Malformed, u"no end line: the text is cut off"_s);
}
