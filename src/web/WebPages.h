#pragma once

#include "InboxStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The inbox's pages: plain HTML, every text from the database escaped, no
// inline script or style (the pages' policy allows only the inbox's own
// files), one heading a page, controls a keyboard reaches in reading order.
namespace WebPages {

QString escaped(const QString& text);

QByteArray signIn(const QByteArray& token, const QString& login, const QString& message);
QByteArray inbox(const QString& login, const QByteArray& csrf, const QList<InboxCopy>& copies, int newCount,
                 qint64 before);
// The table's body alone, for the live update; the new count in its
// data-new attribute.
QByteArray inboxRows(const QList<InboxCopy>& copies, int newCount);
QString title(int newCount);
QByteArray fax(const QByteArray& csrf, const InboxCopy& copy, const QList<int>& pages, int page,
               const QString& zoom);
QByteArray message(const QString& heading, const QString& text, bool signInLink);

QByteArray styleSheet();
QByteArray script();
// The colours of new faxes in force for this recipient.
QByteArray colourSheet(const NewFaxColours& colours);

} // namespace WebPages
