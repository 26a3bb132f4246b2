/*
 * Escapes a value character by character, so that tabs and line breaks inside it cannot be taken
 * for the listing's own separators.
 */
#include "ListingText.h"

using namespace Qt::StringLiterals;

namespace ListingText {

QString escaped(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        default:
            // Two hex digits are enough, as control characters end at U+009F: ESC gives \x1b, NUL
            // gives \x00.
            if (c.category() == QChar::Other_Control)
                out += u"\\x%1"_s.arg(c.unicode(), 2, 16, QChar(u'0'));
            else
                out += c;
            break;
        }
    }
    return out;
}

} // namespace ListingText
