#include "Schema.h"

using namespace Qt::StringLiterals;

QString TagDef::keyColumn() const
{
    return field.isEmpty() ? u"TK_"_s + name : field;
}

QString TagDef::indexName(const QString& table) const
{
    return u"IX_"_s + table + u'_' + name;
}

int TableDef::fieldIndex(const QString& name) const
{
    // Callers nearly always spell names as defined: try that first.
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return i;
    }
    for (int i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TagDef* TableDef::tag(const QString& name) const
{
    for (const TagDef& t : tags) {
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

namespace {

FieldDef chr(const char* name, int width)
{
    return {QString::fromLatin1(name), FieldType::Character, width, 0};
}
FieldDef num(const char* name, int width, int decimals = 0)
{
    return {QString::fromLatin1(name), FieldType::Numeric, width, decimals};
}
FieldDef date(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Date, 8, 0};
}
FieldDef logical(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Logical, 1, 0};
}
FieldDef memo(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Memo, 0, 0};
}
FieldDef blob(const char* name)
{
    return {QString::fromLatin1(name), FieldType::Blob, 0, 0};
}

TagDef fieldTag(const char* name, bool numeric = false)
{
    TagDef t;
    t.name = QString::fromLatin1(name);
    t.field = t.name;
    t.numeric = numeric;
    return t;
}

TagDef exprTag(const char* name, QString sqlite, QString pg, bool numeric, bool filtered)
{
    TagDef t;
    t.name = QString::fromLatin1(name);
    t.sqliteExpr = std::move(sqlite);
    t.pgExpr = std::move(pg);
    t.numeric = numeric;
    t.filtered = filtered;
    return t;
}

// Display orders: the status first, so that every new fax ("A") comes before
// the others and the deleted ones ("C") come last; within a status the fax id
// (ids grow with arrival) newest first or oldest first. Purged faxes ("D")
// are in no display tag.
TagDef displayTag(const char* name, const char* statuses, bool newestFirst)
{
    const QString in = QString::fromLatin1(statuses);
    const QString sqliteId = newestFirst ? u"(9999999999 - \"FAXID\")"_s : u"\"FAXID\""_s;
    const QString pgId = newestFirst ? u"(9999999999 - \"FAXID\")::text"_s : u"\"FAXID\"::text"_s;
    return exprTag(name,
                   u"CASE WHEN \"STATUS\" IN (%1) THEN \"STATUS\" || substr('0000000000' || %2, -10) END"_s
                       .arg(in, sqliteId),
                   u"CASE WHEN \"STATUS\" IN (%1) THEN \"STATUS\" || lpad(%2, 10, '0') END"_s.arg(in, pgId),
                   false, true);
}

QList<TableDef> buildTables()
{
    QList<TableDef> t;

    t.append({u"FAXMN"_s,
              {num("FAXID", 10), date("RECDATE"), chr("RECTIME", 15), chr("REMOTEID", 60), num("PAGES", 4),
               chr("STATUS", 1), chr("SENDER", 35), logical("ROUTED"), logical("DELETED"), chr("CLIMAT", 60),
               chr("TYPE", 25), logical("NOPRINT"), logical("NOFORWD"), chr("ROUTEDBY", 25), chr("NOTES", 200),
               chr("FAXNAME", 20)},
              {displayTag("RTDISP", "'A','B','C'", true), displayTag("RTDISPR", "'A','B','C'", false),
               displayTag("RTDISPND", "'A','B'", true), displayTag("RTDISPRND", "'A','B'", false),
               fieldTag("FAXID", true),
               exprTag("RTDELETED", u"CASE WHEN \"STATUS\" = 'C' THEN \"FAXID\" END"_s,
                       u"CASE WHEN \"STATUS\" = 'C' THEN \"FAXID\" END"_s, true, true)}});

    t.append({u"FAXRT"_s,
              {num("FAXID", 10), chr("STATUS", 1), chr("SHORTN", 25), chr("LONGN", 40), chr("ROUTEDBY", 25),
               date("RTDATE"), chr("RTTIME", 15), chr("VIEWED", 30), chr("PRINTED", 30), num("PRINTCNT", 6),
               date("DELETED"), memo("NOTES")},
              {fieldTag("FAXID", true),
               // The fax id right-aligned in 10 characters, then the login name.
               exprTag("USERFAX", u"substr('          ' || \"FAXID\", -10) || \"SHORTN\""_s,
                       u"lpad(\"FAXID\"::text, 10, ' ') || \"SHORTN\""_s, false, false)},
              // One copy per fax and recipient, also when two workstations
              // dispatch the same fax at once: the later append is refused.
              {{u"UX_FAXRT_COPY"_s, {u"FAXID"_s, u"SHORTN"_s}}}});

    t.append({u"FAXIMG"_s,
              {chr("FAXNAME", 25), blob("IMAGE"), chr("ITYPE", 10), num("IROTATE", 3), memo("ANNOT")},
              {fieldTag("FAXNAME")}});

    t.append({u"FAXEE"_s,
              {chr("SHORTN", 15), chr("STATUS", 1), chr("REMOTE", 60), num("NFCOLOR", 10), num("NFFONT", 10),
               num("RFCOLOR", 10), num("RFFONT", 10), num("DFCOLOR", 10), num("DFFONT", 10), logical("USEWAV"),
               chr("WAVFILE", 200), logical("HIDEDEL"), logical("MARKNEW")},
              {fieldTag("SHORTN")}});

    t.append({u"FAXUSR"_s, {chr("USER", 25), chr("FULLNAME", 40)}, {fieldTag("USER")}});
    t.append({u"FAXGRP"_s, {chr("GROUP", 25)}, {fieldTag("GROUP")}});
    t.append({u"FAXUG"_s, {chr("GROUP", 25), chr("USER", 25)}, {fieldTag("GROUP")}});

    t.append({u"FAXCF"_s,
              {chr("FAXUNIT", 48),   chr("FAXLOGIN", 48),  chr("FAXPASS", 48),  chr("FAXUNIT2", 48),
               chr("FAXLOGIN2", 48), chr("FAXPASS2", 48),  chr("FAXUNIT3", 48), chr("FAXLOGIN3", 48),
               chr("FAXPASS3", 48),  logical("DIDRT"),     logical("DIDRT2"),   logical("DIDRT3"),
               num("REFRESH", 4),    chr("FAXPATH", 120),  chr("BACKPATH", 120), logical("AUTOBACK"),
               logical("AUTOPURGE"), num("AUTOHR", 2),     num("AUTOMN", 2),    logical("LEARN"),
               logical("FSTPAGE"),   logical("AUTOROUTE"), logical("DCTYPE"),   logical("DCCLIMAT"),
               logical("DCSINFO"),   logical("UCTYPE"),    logical("UCCLIMAT"), logical("UCSINFO"),
               memo("FTYPE"),        memo("EXCLGRP"),      memo("EXCLUSR"),     chr("MAILSRV", 60),
               chr("USRADDR", 60),   chr("USRNAME", 40),   num("ENCODING", 1),  num("CHARSET", 1),
               num("NFCOLOR", 10),   num("NFFONT", 10),    num("RFCOLOR", 10),  num("RFFONT", 10),
               num("DFCOLOR", 10),   num("DFFONT", 10),    chr("MPASS", 25)},
              {fieldTag("FAXUNIT")}});

    t.append({u"FAXAR"_s,
              {chr("REMOTEID", 60), chr("CLIMAT", 60), chr("TYPE", 25), memo("USERS"), memo("GROUPS")},
              {fieldTag("REMOTEID")}});

    t.append({u"FAXPR"_s,
              {chr("STATUS", 1), num("FAXID", 10), chr("FAXNAME", 20), chr("SHORTN", 25), chr("LONGN", 25),
               num("PAGES", 4), chr("DEVICE", 60), chr("DRIVER", 60), chr("PTOPRINT", 60), chr("PQUEUE", 60),
               date("DATEIN"), chr("TIMEIN", 15)},
              // The job processor finds the jobs still to send by their state.
              {fieldTag("STATUS")}});

    // The fax intake's journal: one record for each spool file it stored,
    // written in the fax's own transaction, so that a file found again after
    // a crash is known to be stored already. FILEKEY is the file's identity
    // (name, size, time and contents, hashed), unique: a second fax from
    // the same file is refused by the engine, whoever tries to store it.
    t.append({u"FAXIN"_s,
              {chr("FILEKEY", 64), chr("FILENAME", 200), num("FAXID", 10), date("INDATE"), chr("INTIME", 15)},
              {fieldTag("FILEKEY")},
              {{u"UX_FAXIN_FILEKEY"_s, {u"FILEKEY"_s}}}});

    // The e-mail job processor's journal: one record for each FAXPR job it
    // has claimed, by the job's record number (JOBNO, unique). It keeps the
    // job's Message-ID from the first claim on, so that a job sent again
    // after a crash carries the same one; who holds the claim and since
    // when (seconds since 1970, UTC); the attempts made, the time of the
    // next one after a temporary failure, the first attempt's time; and
    // the outcome: when it was sent or failed, and the server's last answer
    // or the reason it failed.
    t.append({u"FAXMJ"_s,
              {num("JOBNO", 10), chr("MSGID", 120), chr("OWNER", 120), num("CLAIMED", 12), num("ATTEMPTS", 6),
               num("FIRSTTRY", 12), num("NEXTTRY", 12), date("DONEDATE"), chr("DONETIME", 15),
               chr("REASON", 250)},
              {fieldTag("JOBNO", true)},
              {{u"UX_FAXMJ_JOBNO"_s, {u"JOBNO"_s}}}});
    return t;
}

} // namespace

namespace Schema {

const QList<TableDef>& tables()
{
    static const QList<TableDef> all = buildTables();
    return all;
}

const TableDef* table(const QString& alias)
{
    for (const TableDef& t : tables()) {
        if (t.alias.compare(alias, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

} // namespace Schema
