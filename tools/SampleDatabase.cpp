/*
 * Fills a database with made-up users, groups and faxes, so that the programs have something to
 * show. The tables at the top describe the content, and build() works in two stages: it first
 * draws and encodes the pages and sorts the faxes by arrival, then writes the records in one
 * transaction. Inside it, the configuration and users come first, then each fax is taken in
 * through AdminTool and, where its row asks for it, dispatched to recipients with copies and
 * e-mail jobs. The tables are tied together by login names.
 */
#include "SampleDatabase.h"

#include "AdminTool.h"
#include "DbFormat.h"
#include "FaxTiff.h"
#include "SampleFaxPage.h"
#include "Table.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// A user and the one group that user joins. build() makes the group when it first meets its name,
// so a new group needs no entry elsewhere.
struct SampleUser
{
    const char* login;
    const char* fullName;
    const char* group;
};

// Recipients in faxes() must use logins from this table: the full name on a routed copy is looked
// up here, and an unknown login would leave it empty. HEVANS is also named in build(), which gives
// that user the e-mail treatment.
const SampleUser users[] = {
    {"GADAMS", "Grace Adams", "ACCOUNTING"},   {"RBLAKE", "Robert Blake", "ACCOUNTING"},
    {"MCHEN", "Mei Chen", "ACCOUNTING"},       {"LDIAZ", "Luis Diaz", "LEGAL"},
    {"HEVANS", "Helen Evans", "LEGAL"},        {"KFOSTER", "Kevin Foster", "LEGAL"},
    {"AGARCIA", "Ana Garcia", "SALES"},        {"THARRIS", "Tom Harris", "SALES"},
};

// One fax as it should stand in the finished database. An "A" row without recipients stays as it
// was taken in, "B" rows are dispatched to their recipients, and a "C" row is marked deleted, with
// or without recipients. type, climat and sender are written only when there are recipients.
struct SampleFaxRow
{
    const char* remoteId;
    const char* company;
    const char* faxNumber;
    const char* address;
    const char* subject;
    const char* status; // A, B or C
    int pages;
    // Chooses the vertical resolution, both for drawing the page and for the TIFF made from it.
    bool fine;
    // Whole days before today, to which minutesIntoDay adds the time of day, so the sample looks
    // recent whenever it is built.
    int daysAgo;
    int minutesIntoDay;
    const char* type;
    const char* climat;
    const char* sender;
    // The order matters: in a "B" row the first recipient is the one who has viewed the fax.
    QList<const char*> recipients;
};

// Each sample fax gets this same text; the number of its pages comes from its row, not from the
// length of the text.
const QStringList paragraphs{
    u"Please find attached the documents we discussed on the telephone this morning. We would be grateful "
    "if you could review them at your earliest convenience and return a signed copy by fax."_s,
    u"As agreed, the terms of the original order remain in force. Delivery is scheduled for the first week "
    "of next month, and our accounts department will issue the invoice once the goods have been received."_s,
    u"Should any of the figures differ from your own records, kindly let us know before the end of the "
    "week so that the statement can be corrected before the monthly close."_s,
    u"We also enclose the revised schedule of charges. The changes are marked in the margin; all other "
    "items are unchanged from the schedule you received in March."_s,
    u"Thank you for your continued business. If you have any questions, please do not hesitate to call "
    "the undersigned at the number shown above."_s,
};

// The rows may stand in any order, since build() sorts them by arrival before they get their
// numbers. A type used here should also be in the FTYPE list that build() writes, as the present
// ones are.
QList<SampleFaxRow> faxes()
{
    return {
        {"+1 212 555 0142", "Acme Industrial Supply", "+1 212 555 0142", "410 Hudson Street\nNew York, NY 10014",
         "Purchase order 44871", "A", 2, true, 0, 9 * 60 + 12, "", "", "", {}},
        {"HARBOR LEGAL", "Harbor & Finch LLP", "+1 617 555 0199", "1 Federal Street\nBoston, MA 02110",
         "Settlement agreement, draft 3", "A", 4, true, 0, 8 * 60 + 47, "", "", "", {}},
        {"+44 20 7946 0321", "Northwind Trading Ltd", "+44 20 7946 0321", "12 Leadenhall Street\nLondon EC3V 1LP",
         "Shipping confirmation", "A", 1, false, 0, 7 * 60 + 5, "", "", "", {}},
        {"CITY MEDICAL", "City Medical Group", "+1 312 555 0110", "200 East Randolph\nChicago, IL 60601",
         "Records request", "A", 3, true, 1, 16 * 60 + 30, "", "", "", {}},
        {"+1 415 555 0187", "Golden Gate Freight", "+1 415 555 0187", "Pier 27\nSan Francisco, CA 94111",
         "Bill of lading 7731", "B", 1, true, 1, 14 * 60 + 2, "Invoice", "GGF-7731", "Golden Gate Freight",
         {"GADAMS", "RBLAKE"}},
        {"ORBIT BANK", "Orbit Savings Bank", "+1 305 555 0135", "88 Brickell Avenue\nMiami, FL 33131",
         "Account statement", "B", 2, true, 1, 11 * 60 + 40, "Correspondence", "ORB-2210", "Orbit Savings",
         {"MCHEN"}},
        {"+1 206 555 0166", "Cascade Paper Co.", "+1 206 555 0166", "1500 Fourth Avenue\nSeattle, WA 98101",
         "Price list update", "B", 3, true, 2, 10 * 60 + 18, "Purchase Order", "CPC-0090", "Cascade Paper",
         {"AGARCIA", "THARRIS", "KFOSTER"}},
        {"DELTA INSURE", "Delta Insurance Agency", "+1 404 555 0128", "55 Peachtree Center\nAtlanta, GA 30303",
         "Claim 58-20331", "B", 2, true, 2, 9 * 60 + 3, "Legal", "DIA-58203", "Delta Insurance",
         {"LDIAZ", "HEVANS"}},
        {"+1 702 555 0150", "Silver State Realty", "+1 702 555 0150", "3960 Howard Hughes Pkwy\nLas Vegas, NV 89169",
         "Lease renewal", "B", 1, true, 3, 15 * 60 + 55, "Legal", "SSR-3001", "Silver State Realty",
         {"HEVANS"}},
        {"PROMO DEALS", "Promo Deals Direct", "+1 800 555 0100", "PO Box 400\nReno, NV 89501",
         "Limited time offer", "C", 1, false, 3, 13 * 60 + 21, "", "", "", {}},
        {"+1 213 555 0177", "Pacific Office Furniture", "+1 213 555 0177", "700 Wilshire Boulevard\nLos Angeles, CA 90017",
         "Quotation 2231", "C", 2, true, 4, 10 * 60 + 44, "Purchase Order", "POF-2231", "Pacific Office",
         {"THARRIS"}},
        {"TRI-STATE TAX", "Tri-State Tax Services", "+1 201 555 0191", "101 Hudson Street\nJersey City, NJ 07302",
         "Quarterly filing reminder", "A", 2, true, 4, 8 * 60 + 15, "", "", "", {}},
    };
}

// Ends each name with a line break, the last one too: A and B become "A\r\nB\r\n". An empty list
// gives an empty string.
QString crlfList(const QStringList& names)
{
    QString s;
    for (const QString& n : names)
        s += n + u"\r\n"_s;
    return s;
}

} // namespace

namespace SampleDatabase {

// init() has to come first, as the rest works on the database it sets up. Any DbError goes to the
// caller, who then gets no summary.
Summary build(AdminTool& tool)
{
    Summary summary;
    tool.init();
    Database& db = tool.db();
    const QString dataDir = QDir(db.dataPath()).absolutePath();
    // An absolute path on either engine: the consoles look for their stop
    // file there, wherever each was started from.
    const QString faxPath = dataDir + u"/FAXES"_s;
    QDir().mkpath(faxPath);

    // Pages are drawn before the write, which then runs as one transaction.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // Holds all that the transaction needs for one fax. received is the sort key and also the
    // start from which the routing and viewing times are worked out.
    struct Prepared
    {
        SampleFaxRow row;
        QList<AdminTool::PageImage> pages;
        QDateTime received;
    };
    QList<Prepared> prepared;
    for (const SampleFaxRow& row : faxes()) {
        // Counted from today's midnight, plus 17 seconds so that the times don't fall on full
        // minutes. With daysAgo 1 and 16 * 60 + 30 = 990 minutes, the fax arrives yesterday at
        // 16:30:17.
        Prepared p{row, {}, today.addDays(-row.daysAgo).addSecs(row.minutesIntoDay * 60 + 17)};
        SampleFaxPage::SampleFax fax;
        fax.senderCompany = QString::fromUtf8(row.company);
        fax.senderFaxNumber = QString::fromUtf8(row.faxNumber);
        fax.senderAddress = QString::fromUtf8(row.address);
        fax.recipient = u"Dorvex Fax Center"_s;
        fax.subject = QString::fromUtf8(row.subject);
        fax.paragraphs = paragraphs;
        // The page shows a sending time 40 seconds before the arrival: 16:29:37 for a fax received
        // at 16:30:17.
        fax.sentAt = p.received.addSecs(-40);
        for (int page = 1; page <= row.pages; ++page) {
            const QImage image = SampleFaxPage::render(fax, page, row.pages, row.fine);
            QString error;
            // The vertical resolution follows the same flag as the drawing above, so that the
            // file's stated resolution agrees with the picture's rows.
            const QByteArray tiff = FaxTiff::writeG4Page(image, SampleFaxPage::kXDpi,
                                                         row.fine ? SampleFaxPage::kFineYDpi
                                                                  : SampleFaxPage::kNormalYDpi,
                                                         &error);
            // An empty result means that encoding failed. Throwing here, ahead of the transaction,
            // means that no sample record has been written yet.
            if (tiff.isEmpty())
                throw DbError(u"Cannot encode a sample page: "_s + error);
            p.pages.append({tiff, u"TIF"_s});
        }
        prepared.append(p);
    }
    // The fax server numbers faxes as they arrive.
    std::sort(prepared.begin(), prepared.end(),
              [](const Prepared& a, const Prepared& b) { return a.received < b.received; });

    db.transaction([&] {
        Table cf(db, u"FAXCF"_s);
        cf.open();
        cf.append();
        // Values given as text, numbers such as REFRESH included. FAXPATH is the directory made
        // above, and both paths end in a slash.
        const QList<std::pair<QString, QString>> config{
            {u"FAXUNIT"_s, u"DURUZODA-1"_s}, {u"FAXLOGIN"_s, u"DISPATCH"_s},     {u"REFRESH"_s, u"10"_s},
            {u"FAXPATH"_s, faxPath + u'/'},
            {u"BACKPATH"_s, dataDir + u"/BACKUP/"_s},
            {u"AUTOHR"_s, u"2"_s},           {u"AUTOMN"_s, u"30"_s},             {u"MAILSRV"_s, u"mail.example.com"_s},
            {u"USRADDR"_s, u"faxadmin@example.com"_s}, {u"USRNAME"_s, u"Fax Administrator"_s},
        };
        for (const auto& [field, value] : config)
            cf.field(field).setString(value);
        for (const char* flag : {"AUTOROUTE", "DCTYPE", "DCCLIMAT", "DCSINFO"})
            cf.field(QString::fromLatin1(flag)).setBoolean(true);
        // The fax types on offer, one to a line. The sample rows and the FAXAR record below take
        // theirs from this list.
        cf.field(u"FTYPE"_s).setString(
            crlfList({u"Correspondence"_s, u"Invoice"_s, u"Legal"_s, u"Purchase Order"_s, u"Medical Records"_s}));
        const QList<std::pair<const char*, qint64>> colours{{"NFCOLOR", 4259584}, {"NFFONT", 4194368},
                                                             {"RFCOLOR", 65535},   {"RFFONT", 0},
                                                             {"DFCOLOR", 255},     {"DFFONT", 16777215}};
        for (const auto& [field, value] : colours)
            cf.field(QString::fromLatin1(field)).setInteger(value);
        cf.post();

        // Remembers which groups exist already. GADAMS brings in ACCOUNTING; RBLAKE and MCHEN then
        // just join it. The group and the user are both made before addMember() ties them
        // together.
        QStringList groups;
        for (const SampleUser& u : users) {
            const QString login = QString::fromLatin1(u.login);
            const QString group = QString::fromLatin1(u.group);
            tool.addUser(login, QString::fromLatin1(u.fullName));
            if (!groups.contains(group)) {
                tool.addGroup(group);
                groups << group;
            }
            tool.addMember(group, login);
            // Helen Evans is away and receives her faxes by e-mail.
            const bool out = login == u"HEVANS"_s;
            // Only the user who is out gets an address. The e-mail jobs written further down
            // repeat the same address, so the two must be changed together.
            tool.addPersonnel(login, out, out ? u"helen.evans@example.com"_s : QString());
            ++summary.users;
        }
        // Taken before DISPATCH is added, which makes no difference to the count, as that user
        // joins no group.
        summary.groups = int(groups.size());
        // The dispatcher who runs the console on the sample.
        tool.addUser(u"DISPATCH"_s, u"Fax Dispatcher"_s);
        tool.addPersonnel(u"DISPATCH"_s, false, QString());
        ++summary.users;

        // One record for a known sender: its REMOTEID is that of the Acme fax in faxes(). That fax
        // itself has no recipients in its row and so stays unrouted here. USERS and GROUPS are
        // lists with one name to a line, even for a single name.
        Table ar(db, u"FAXAR"_s);
        ar.open();
        ar.append();
        ar.field(u"REMOTEID"_s).setString(u"+1 212 555 0142"_s);
        ar.field(u"CLIMAT"_s).setString(u"ACME-001"_s);
        ar.field(u"TYPE"_s).setString(u"Purchase Order"_s);
        ar.field(u"USERS"_s).setString(crlfList({u"RBLAKE"_s}));
        ar.field(u"GROUPS"_s).setString(crlfList({u"ACCOUNTING"_s}));
        ar.post();

        Table mn(db, u"FAXMN"_s);
        mn.open();
        // With this tag selected, the seek() in the loop looks a fax up by the number that
        // ingest() returned.
        mn.selectTag(u"FAXID"_s);
        Table rt(db, u"FAXRT"_s);
        rt.open();
        Table pr(db, u"FAXPR"_s);
        pr.open();
        for (const Prepared& p : prepared) {
            // Taking the fax in creates its records and gives its number; what follows only
            // changes or adds to them. The number links the copies and e-mail jobs to the fax.
            const qint64 id = tool.ingest(QString::fromUtf8(p.row.remoteId), p.pages, p.received);
            ++summary.faxes;
            summary.pages += int(p.pages.size());
            const QString status = QString::fromLatin1(p.row.status);
            // A new fax that nobody has dispatched needs nothing more. A "C" row without
            // recipients, such as PROMO DEALS, must go on, as it still has to be marked deleted.
            if (p.row.recipients.isEmpty() && status == u"A"_s)
                continue;
            mn.seek(id);
            mn.edit();
            mn.field(u"STATUS"_s).setString(status);
            // The routing fields are set only with recipients, so a fax deleted unseen does not
            // look as if it had been dispatched.
            if (!p.row.recipients.isEmpty()) {
                mn.field(u"ROUTED"_s).setBoolean(true);
                mn.field(u"ROUTEDBY"_s).setString(u"DISPATCH"_s);
                mn.field(u"SENDER"_s).setString(QString::fromUtf8(p.row.sender));
                mn.field(u"CLIMAT"_s).setString(QString::fromUtf8(p.row.climat));
                mn.field(u"TYPE"_s).setString(QString::fromUtf8(p.row.type));
            }
            if (status == u"C"_s)
                mn.field(u"DELETED"_s).setBoolean(true);
            mn.post();

            // Dispatched 25 minutes after arrival: a fax received at 14:02:17 is routed at
            // 14:27:17. All copies of one fax share this time.
            const QDateTime routed = p.received.addSecs(25 * 60);
            for (int i = 0; i < p.row.recipients.size(); ++i) {
                const QString login = QString::fromLatin1(p.row.recipients[i]);
                // Stays empty if no user has this login.
                QString fullName;
                for (const SampleUser& u : users) {
                    if (login == QString::fromLatin1(u.login))
                        fullName = QString::fromLatin1(u.fullName);
                }
                rt.append();
                rt.field(u"FAXID"_s).setInteger(id);
                // The first recipient of a dispatched fax has viewed it.
                rt.field(u"STATUS"_s).setString(status == u"C"_s ? u"C"_s : (i == 0 ? u"B"_s : u"A"_s));
                rt.field(u"SHORTN"_s).setString(login);
                rt.field(u"LONGN"_s).setString(fullName);
                rt.field(u"ROUTEDBY"_s).setString(u"DISPATCH"_s);
                rt.field(u"RTDATE"_s).setDate(routed.date());
                rt.field(u"RTTIME"_s).setString(DbFormat::timeText(routed.time()));
                // Viewed ten minutes after routing, with date and time in one text, unlike RTDATE
                // and RTTIME. QTime wraps at midnight without moving the date, so dispatched rows
                // need times well before it; the latest, 15:55:17, is routed at 16:20:17 and
                // viewed at 16:30:17.
                if (i == 0 && status == u"B"_s)
                    rt.field(u"VIEWED"_s).setString(DbFormat::dateText(routed.date()) + u' ' +
                                                    DbFormat::timeText(routed.time().addSecs(600)));
                // Here DELETED takes the date of the deletion, while the field of the same name in
                // FAXMN above is a plain yes or no.
                if (status == u"C"_s)
                    rt.field(u"DELETED"_s).setDate(routed.date());
                rt.field(u"NOTES"_s).setString(u"Please handle today."_s);
                rt.post();
                ++summary.copies;

                // This user's copies also go out by e-mail, so each gets a job with STATUS "M",
                // the kind that the jobs command sends. PQUEUE carries the address, while SHORTN
                // and LONGN name the dispatcher and not the recipient. HEVANS is a recipient in
                // two rows, which makes two jobs.
                if (login == u"HEVANS"_s) {
                    pr.append();
                    pr.field(u"STATUS"_s).setString(u"M"_s);
                    pr.field(u"FAXID"_s).setInteger(id);
                    pr.field(u"FAXNAME"_s).setString(AdminTool::faxNameFor(id));
                    pr.field(u"SHORTN"_s).setString(u"DISPATCH"_s);
                    pr.field(u"LONGN"_s).setString(u"Fax Dispatcher"_s);
                    pr.field(u"PAGES"_s).setInteger(p.row.pages);
                    pr.field(u"PQUEUE"_s).setString(u"helen.evans@example.com"_s);
                    pr.field(u"DATEIN"_s).setDate(routed.date());
                    pr.field(u"TIMEIN"_s).setString(DbFormat::timeText(routed.time()));
                    pr.post();
                }
            }
        }
    });
    // With the present tables this reports 9 users (the eight above and DISPATCH), 3 groups, 12
    // faxes, 24 pages and 10 copies. The e-mail jobs are not counted.
    return summary;
}

} // namespace SampleDatabase
