#pragma once

#include <QByteArray>
#include <QString>

// A whole site of the fax system as dBASE and FoxPro tables, each table in
// another dialect, for the import's tests and benchmark:
// - FAXMN (Visual FoxPro, cp1252, file "faxmn.dbf" with an unknown field
//   UNITNO): fax 1 new with two pages, 2 dispatched with one, 3 marked
//   deleted, 4 purged (its page record carries the deletion mark), 5 new
//   with PAGES 2 but only its first page record;
// - FAXRT (dBASE III with .dbt, cp437): two copies of fax 2 (USER1 viewed,
//   USER2 not), a second copy of fax 2 for USER1 (a duplicate), the
//   deletion record of fax 3, two purged copies of fax 4; notes in memos;
// - FAXIMG (Visual FoxPro 0x31, .fpt with binary memos): the page records;
// - FAXPR (Visual FoxPro 0x30: I, T and Y fields): one e-mail job for fax 2;
// - FAXEE (dBASE IV, cp850, without USEWAV): USER1 in, USER2 out;
// - FAXUSR (dBASE III, cp437): USER1 "José Müller", USER2, DISPATCH;
// - FAXGRP and FAXUG (dBASE III and FoxPro 2): group SALES with both users;
// - FAXCF (FoxPro 2 with .fpt, without DCTYPE): the configuration, MPASS as
//   the scrambled bytes given;
// - FAXAR (dBASE IV with memos): one rule.
namespace DbfSite {

inline constexpr int kFaxes = 5;

struct Options
{
    QByteArray pageImage;         // every page's image
    QByteArray scrambledPassword; // MPASS's bytes
    QString faxPath;              // FAXPATH
};

bool write(const QString& dir, const Options& options);

} // namespace DbfSite
