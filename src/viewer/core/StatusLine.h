#pragma once

#include <QColor>
#include <QString>

// The fax on display as the status line and the other texts show it: the
// display strings of its FAXMN fields.
struct FaxTexts
{
    QString remoteId;
    QString pages;
    QString recDate;
    QString recTime;
    QString faxId;
    QString status;
};

// The list colours the status line borrows: background and text for new,
// dispatched and deleted faxes.
struct StatusColours
{
    QColor newBack, newText;
    QColor dispatchedBack, dispatchedText;
    QColor deletedBack, deletedText;
};

// The viewer's status line: which fax, which page, when it came in. Its
// prefix and colours follow the fax's state; a state other than new,
// dispatched or deleted has no prefix and leaves the colours as they were.
struct StatusLine
{
    enum class Kind
    {
        New,
        Dispatched,
        Deleted,
        Other,
    };

    QString text;
    Kind kind = Kind::Other;

    // The kind of the first character of STATUS.
    static Kind kindOf(const QString& status);
    static QString prefix(Kind kind);
    static StatusLine compose(const FaxTexts& fax, int pageNumber, bool annotated);
    // The colours for the kind; false (colours untouched) for Other.
    static bool colours(Kind kind, const StatusColours& in, QColor* back, QColor* text);
    static QString resizingText() { return QStringLiteral(" . . . Resizing Fax.  Please wait . . ."); }
};
