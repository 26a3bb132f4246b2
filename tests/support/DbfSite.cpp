#include "DbfSite.h"

#include "DbfWriter.h"

#include <QDate>
#include <QDateTime>

using namespace Qt::StringLiterals;

namespace DbfSite {

bool write(const QString& dir, const Options& o)
{
    const QDate day(2026, 12, 20);
    bool ok = true;

    DbfWriter mn(0x30,
                 {{"FAXID", 'N', 10},   {"RECDATE", 'D', 8},  {"RECTIME", 'C', 15}, {"REMOTEID", 'C', 60},
                  {"PAGES", 'N', 4},    {"STATUS", 'C', 1},   {"SENDER", 'C', 35},  {"ROUTED", 'L', 1},
                  {"DELETED", 'L', 1},  {"CLIMAT", 'C', 60},  {"TYPE", 'C', 25},    {"NOPRINT", 'L', 1},
                  {"NOFORWD", 'L', 1},  {"ROUTEDBY", 'C', 25}, {"NOTES", 'C', 200}, {"FAXNAME", 'C', 20},
                  {"UNITNO", 'N', 2}},
                 0x03, 1252);
    const auto fax = [&](int id, int pages, const char* status, const QString& sender, bool routed, bool deleted) {
        mn.add({id, day.addDays(id), u"9:0%1:00 AM"_s.arg(id), u"+1 555 010%1"_s.arg(id), pages,
                QString::fromLatin1(status), sender, routed, deleted, routed ? u"ACME-77"_s : QString(),
                routed ? u"Invoice"_s : QString(), false, false, routed ? u"DISPATCH"_s : QString(),
                u"Notes for %1 – café"_s.arg(id), u"FAX%1"_s.arg(id, 8, 10, QChar(u'0')), 1});
    };
    fax(1, 2, "A", u"Société Générale"_s, false, false);
    fax(2, 1, "B", u"Acme Corp"_s, true, false);
    fax(3, 1, "C", u"Spam Ltd"_s, false, true);
    fax(4, 1, "D", u"Old Fax"_s, true, true);
    fax(5, 2, "A", u"Half Pages"_s, false, false);
    ok = ok && mn.write(dir, u"faxmn"_s, u".dbf"_s);

    DbfWriter rt(0x83,
                 {{"FAXID", 'N', 10}, {"STATUS", 'C', 1}, {"SHORTN", 'C', 25}, {"LONGN", 'C', 40},
                  {"ROUTEDBY", 'C', 25}, {"RTDATE", 'D', 8}, {"RTTIME", 'C', 15}, {"VIEWED", 'C', 30},
                  {"PRINTED", 'C', 30}, {"PRINTCNT", 'N', 6}, {"DELETED", 'D', 8}, {"NOTES", 'M', 10}},
                 0x01, 437);
    rt.add({2, u"B"_s, u"USER1"_s, u"José Müller"_s, u"DISPATCH"_s, day, u"10:00:00 AM"_s, u"12/21/2026 8:00"_s,
            QString(), 0, QDate(), u"Please call back: ½ price"_s});
    rt.add({2, u"A"_s, u"USER2"_s, u"Second User"_s, u"DISPATCH"_s, day, u"10:00:00 AM"_s, QString(), QString(), 0,
            QDate(), QString()});
    rt.add({2, u"A"_s, u"USER1"_s, u"José Müller"_s, u"DISPATCH"_s, day, u"10:00:01 AM"_s, QString(), QString(), 0,
            QDate(), u"doubled by a second workstation"_s});
    rt.add({3, u"C"_s, u"DISPATCH"_s, u"Dorvex ROUTER"_s, u"DISPATCH"_s, day, u"11:00:00 AM"_s, QString(), QString(), 0,
            day, QString()});
    rt.add({4, u"D"_s, u"USER1"_s, u"José Müller"_s, u"DISPATCH"_s, day, u"9:00:00 AM"_s, QString(), QString(), 2,
            day, QString(200 * 9, u'n')});
    rt.add({4, u"D"_s, u"USER2"_s, u"Second User"_s, u"DISPATCH"_s, day, u"9:00:00 AM"_s, QString(), QString(), 0,
            day, QString()});
    ok = ok && rt.write(dir, u"FAXRT"_s);

    DbfWriter img(0x31, {{"FAXNAME", 'C', 25}, {"IMAGE", 'M', 4, 0, 0x04}, {"ITYPE", 'C', 10}, {"IROTATE", 'N', 3},
                         {"ANNOT", 'M', 4}},
                  0x03, 1252);
    const auto page = [&](int id, int n, bool deleted, int rotate = 0) {
        img.add({u"FAX%1.%2"_s.arg(id, 8, 10, QChar(u'0')).arg(n, 3, 10, QChar(u'0')), o.pageImage, u"TIF"_s, rotate,
                 QString()},
                deleted);
    };
    page(1, 1, false);
    page(1, 2, false, 90);
    page(2, 1, false);
    page(3, 1, false);
    page(4, 1, true); // purged: history
    page(5, 1, false);
    ok = ok && img.write(dir, u"FaxImg"_s, u".Dbf"_s);

    DbfWriter pr(0x30, {{"STATUS", 'C', 1}, {"FAXID", 'I', 4}, {"FAXNAME", 'C', 20}, {"SHORTN", 'C', 25},
                        {"LONGN", 'C', 25}, {"PAGES", 'I', 4}, {"DEVICE", 'C', 60}, {"DRIVER", 'C', 60},
                        {"PTOPRINT", 'C', 60}, {"PQUEUE", 'C', 60}, {"DATEIN", 'T', 8}, {"TIMEIN", 'C', 15},
                        {"COST", 'Y', 8}},
                 0x03, 1252);
    pr.add({u"M"_s, 2, u"FAX00000002"_s, u"DISPATCH"_s, u"Dispatcher"_s, 1, QString(), QString(), QString(),
            u"user2@example.com"_s, QDateTime(day, QTime(10, 0), Qt::UTC), u"10:00:00 AM"_s, 0.25});
    ok = ok && pr.write(dir, u"FAXPR"_s);

    DbfWriter ee(0x8B, {{"SHORTN", 'C', 15}, {"STATUS", 'C', 1}, {"REMOTE", 'C', 60}, {"NFCOLOR", 'N', 10},
                        {"NFFONT", 'N', 10}, {"RFCOLOR", 'N', 10}, {"RFFONT", 'N', 10}, {"DFCOLOR", 'N', 10},
                        {"DFFONT", 'N', 10}, {"WAVFILE", 'C', 200}, {"HIDEDEL", 'L', 1}, {"MARKNEW", 'L', 1}},
                 0x02, 850);
    ee.add({u"USER1"_s, u"I"_s, QString(), 0, 0, 0, 0, 0, 0, u"C:\\SOUNDS\\DING.WAV"_s, false, true});
    ee.add({u"USER2"_s, u"O"_s, u"user2@example.com"_s, 255, 0, 65535, 0, 255, 16777215, QString(), true, false});
    ok = ok && ee.write(dir, u"FAXEE"_s);

    DbfWriter usr(0x03, {{"USER", 'C', 25}, {"FULLNAME", 'C', 40}}, 0x01, 437);
    usr.add({u"USER1"_s, u"José Müller"_s});
    usr.add({u"USER2"_s, u"Second User"_s});
    usr.add({u"DISPATCH"_s, u"Dispatcher"_s});
    usr.add({u"LEFT"_s, u"Left The Firm"_s}, true);
    ok = ok && usr.write(dir, u"FAXUSR"_s);

    DbfWriter grp(0x03, {{"GROUP", 'C', 25}});
    grp.add({u"SALES"_s});
    ok = ok && grp.write(dir, u"faxgrp"_s, u".dbf"_s);

    DbfWriter ug(0xF5, {{"GROUP", 'C', 25}, {"USER", 'C', 25}});
    ug.add({u"SALES"_s, u"USER1"_s});
    ug.add({u"SALES"_s, u"USER2"_s});
    ok = ok && ug.write(dir, u"FAXUG"_s);

    DbfWriter cf(0xF5,
                 {{"FAXUNIT", 'C', 48}, {"FAXLOGIN", 'C', 48}, {"FAXPASS", 'C', 48}, {"REFRESH", 'N', 4},
                  {"FAXPATH", 'C', 120}, {"AUTOROUTE", 'L', 1}, {"DCCLIMAT", 'L', 1}, {"DCSINFO", 'L', 1},
                  {"FTYPE", 'M', 10}, {"EXCLGRP", 'M', 10}, {"EXCLUSR", 'M', 10}, {"NFCOLOR", 'N', 10},
                  {"NFFONT", 'N', 10}, {"RFCOLOR", 'N', 10}, {"RFFONT", 'N', 10}, {"DFCOLOR", 'N', 10},
                  {"DFFONT", 'N', 10}, {"MPASS", 'C', 25}},
                 0x03, 1252);
    cf.add({u"UNIT1"_s, u"LOGIN1"_s, u"SECRET"_s, 15, o.faxPath, false, true, false, u"Invoice\r\nLetter\r\n"_s,
            QString(), u"LEFT\r\n"_s, 0x40FF00, 0x400040, 0x00FFFF, 0, 0x0000FF, 0xFFFFFF, o.scrambledPassword});
    ok = ok && cf.write(dir, u"FAXCF"_s);

    DbfWriter ar(0x8B, {{"REMOTEID", 'C', 60}, {"CLIMAT", 'C', 60}, {"TYPE", 'C', 25}, {"USERS", 'M', 10},
                        {"GROUPS", 'M', 10}},
                 0x57, 1252);
    ar.add({u"+1 555 0102"_s, u"ACME-77"_s, u"Invoice"_s, u"USER1\r\n"_s, u"SALES\r\n"_s});
    ok = ok && ar.write(dir, u"FAXAR"_s);
    return ok;
}

} // namespace DbfSite
