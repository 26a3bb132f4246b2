/*
 * Builds the status line's text and picks its colours from the display strings of a fax. The first
 * letter of the status decides a kind, and that kind then drives both the prefix and the colour
 * pair, so the two cannot disagree.
 */
#include "StatusLine.h"

using namespace Qt::StringLiterals;

// Case matters, and an empty status falls through to Other.
StatusLine::Kind StatusLine::kindOf(const QString& status)
{
    if (status.startsWith(u'A'))
        return Kind::New;
    if (status.startsWith(u'B'))
        return Kind::Dispatched;
    if (status.startsWith(u'C'))
        return Kind::Deleted;
    return Kind::Other;
}

QString StatusLine::prefix(Kind kind)
{
    switch (kind) {
    case Kind::New:
        return u" [New Fax] [From: "_s;
    case Kind::Dispatched:
        return u" [Dispatched Fax] [From: "_s;
    case Kind::Deleted:
        return u" [Deleted Fax] [From: "_s;
    case Kind::Other:
        break;
    }
    return {};
}

StatusLine StatusLine::compose(const FaxTexts& fax, int pageNumber, bool annotated)
{
    // The page count goes in as the text the record holds, while the page number is the caller's.
    StatusLine line;
    line.kind = kindOf(fax.status);
    line.text = prefix(line.kind) + fax.remoteId + u"] [Page "_s + QString::number(pageNumber) + u" of "_s +
                fax.pages + u"] [Recvd: "_s + fax.recDate + u' ' + fax.recTime + u"] ID:"_s + fax.faxId +
                u' ';
    if (annotated)
        line.text += u" (Annotated)"_s;
    return line;
}

// Both pointers are written without a null check for the three known kinds, so callers must pass
// valid ones.
bool StatusLine::colours(Kind kind, const StatusColours& in, QColor* back, QColor* text)
{
    switch (kind) {
    case Kind::New:
        *back = in.newBack;
        *text = in.newText;
        return true;
    case Kind::Dispatched:
        *back = in.dispatchedBack;
        *text = in.dispatchedText;
        return true;
    case Kind::Deleted:
        *back = in.deletedBack;
        *text = in.deletedText;
        return true;
    case Kind::Other:
        break;
    }
    return false;
}
