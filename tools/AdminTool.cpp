#include "AdminTool.h"

#include "DbFormat.h"
#include "FaxTiff.h"
#include "MasterPassword.h"
#include "SchemaCreator.h"
#include "Table.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

AdminTool::AdminTool(const QString& dataPath, const QString& serverAddress) : m_dataPath(dataPath)
{
    m_engine.setServerId(serverAddress);
    m_db = std::make_unique<Database>(m_engine);
    m_db->setDataPath(dataPath);
}

AdminTool::~AdminTool() = default;

void AdminTool::open()
{
    if (!m_engine.isClientServer() && !QFileInfo(m_dataPath).isDir())
        throw DbError(u"The data directory %1 does not exist."_s.arg(m_dataPath));
    m_db->open();
}

void AdminTool::init()
{
    if (!m_engine.isClientServer() && !QFileInfo(m_dataPath).isDir())
        throw DbError(u"The data directory %1 does not exist."_s.arg(m_dataPath));
    if (!m_engine.isClientServer() && QFileInfo::exists(m_db->databaseFile()))
        throw DbError(u"%1 already holds a fax database; nothing was changed."_s.arg(m_db->databaseFile()));
    m_db->openOrCreate();
    SchemaCreator::create(*m_db);
}

QString AdminTool::faxNameFor(qint64 faxId)
{
    return u"FAX%1"_s.arg(faxId, 8, 10, QChar(u'0'));
}

QList<AdminTool::PageImage> AdminTool::readPageFiles(const QStringList& files)
{
    if (files.isEmpty())
        throw DbError(u"No page files given."_s);
    QList<PageImage> pages;
    for (const QString& name : files) {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            throw DbError(u"%1: %2"_s.arg(name, f.errorString()));
        const QByteArray data = f.readAll();
        if (FaxTiff::isTiff(data)) {
            QString error;
            const QList<FaxTiff::FaxPage> tiffPages = FaxTiff::readPages(data, &error);
            if (tiffPages.isEmpty())
                throw DbError(u"%1: not a readable TIFF: %2"_s.arg(name, error));
            for (const FaxTiff::FaxPage& p : tiffPages) {
                const QByteArray g4 = FaxTiff::writeG4Page(p.image, p.xDpi, p.yDpi, &error);
                if (g4.isEmpty())
                    throw DbError(u"%1: %2"_s.arg(name, error));
                pages.append({g4, u"TIF"_s});
            }
            continue;
        }
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        static const QHash<QByteArray, QString> types{{"png", u"PNG"_s}, {"jpeg", u"JPG"_s}, {"jpg", u"JPG"_s},
                                                      {"gif", u"GIF"_s}, {"bmp", u"BMP"_s}, {"tga", u"TGA"_s}};
        QByteArray format = QImageReader::imageFormat(&buffer).toLower();
        // A TGA file has no signature: its name tells.
        if (format.isEmpty() && QFileInfo(name).suffix().compare(u"tga"_s, Qt::CaseInsensitive) == 0)
            format = "tga";
        const auto type = types.constFind(format);
        if (type == types.constEnd())
            throw DbError(u"%1: not a fax page image (TIFF, PNG, JPEG, GIF, BMP or TGA)"_s.arg(name));
        // The whole picture must decode; the file is stored as it is.
        buffer.seek(0);
        QImageReader reader(&buffer, format);
        const QImage image = reader.read();
        if (image.isNull())
            throw DbError(u"%1: the image cannot be read: %2"_s.arg(name, reader.errorString()));
        pages.append({data, type.value()});
    }
    return pages;
}

qint64 AdminTool::ingest(const QString& remoteId, const QList<PageImage>& pages, const QDateTime& receivedAt)
{
    open();
    qint64 faxId = 0;
    m_db->transaction([&] {
        if (m_db->isPostgres()) {
            // Ingests on several machines take their fax ids one at a time.
            m_db->exec(u"SET LOCAL lock_timeout = '30s'"_s);
            m_db->exec(u"LOCK TABLE \"FAXMN\" IN SHARE ROW EXCLUSIVE MODE"_s);
        }
        QSqlQuery& q = m_db->run(u"SELECT MAX(\"FAXID\") FROM \"FAXMN\""_s, {});
        faxId = (q.next() ? q.value(0).toLongLong() : 0) + 1;
        q.finish();

        const QDateTime& now = receivedAt;
        const QString faxName = faxNameFor(faxId);
        Table fax(*m_db, u"FAXMN"_s);
        fax.open();
        fax.append();
        fax.field(u"FAXID"_s).setInteger(faxId);
        fax.field(u"RECDATE"_s).setDate(now.date());
        fax.field(u"RECTIME"_s).setString(DbFormat::timeText(now.time()));
        fax.field(u"REMOTEID"_s).setString(remoteId);
        fax.field(u"PAGES"_s).setInteger(pages.size());
        fax.field(u"STATUS"_s).setString(u"A"_s);
        fax.field(u"FAXNAME"_s).setString(faxName);
        fax.post();

        Table img(*m_db, u"FAXIMG"_s);
        img.open();
        for (int i = 0; i < pages.size(); ++i) {
            img.append();
            img.field(u"FAXNAME"_s).setString(faxName + u".%1"_s.arg(i + 1, 3, 10, QChar(u'0')));
            img.field(u"IMAGE"_s).setBytes(pages[i].data);
            img.field(u"ITYPE"_s).setString(pages[i].type);
            img.field(u"IROTATE"_s).setInteger(0);
            img.post();
        }
    });
    return faxId;
}

namespace {

// Whether a visible record's key on the tag is exactly this key.
bool hasKey(Database& db, const QString& alias, const QString& tag, const QString& key)
{
    Table t(db, alias);
    t.open();
    t.selectTag(tag);
    t.setScope(key, key);
    return t.first();
}

void appendRecord(Database& db, const QString& alias, const QList<std::pair<QString, QString>>& values)
{
    Table t(db, alias);
    t.open();
    t.append();
    for (const auto& [field, value] : values)
        t.field(field).setString(value);
    t.post();
}

} // namespace

// Marks the records of the tag's key that match; true when any did.
bool AdminTool::markWhere(const QString& alias, const QString& tag, const QString& key,
                          const std::function<bool(Table&)>& matches)
{
    open();
    bool any = false;
    m_db->transaction([&] {
        Table t(*m_db, alias);
        t.open();
        t.selectTag(tag);
        t.setScope(key, key);
        for (bool ok = t.first(); ok;) {
            if (matches(t)) {
                t.markDeleted();
                any = true;
                ok = !t.eof();
            } else {
                ok = t.next();
            }
        }
    });
    return any;
}

void AdminTool::addUser(const QString& login, const QString& fullName)
{
    open();
    const QString user = login.toUpper();
    if (hasKey(*m_db, u"FAXUSR"_s, u"USER"_s, user))
        throw DbError(u"The user %1 exists already."_s.arg(user));
    appendRecord(*m_db, u"FAXUSR"_s, {{u"USER"_s, user}, {u"FULLNAME"_s, fullName}});
}

void AdminTool::removeUser(const QString& login)
{
    const QString user = login.toUpper();
    if (!markWhere(u"FAXUSR"_s, u"USER"_s, user, [](Table&) { return true; }))
        throw DbError(u"There is no user %1."_s.arg(user));
}

void AdminTool::addGroup(const QString& group)
{
    open();
    const QString name = group.toUpper();
    if (hasKey(*m_db, u"FAXGRP"_s, u"GROUP"_s, name))
        throw DbError(u"The group %1 exists already."_s.arg(name));
    appendRecord(*m_db, u"FAXGRP"_s, {{u"GROUP"_s, name}});
}

void AdminTool::removeGroup(const QString& group)
{
    const QString name = group.toUpper();
    if (!markWhere(u"FAXGRP"_s, u"GROUP"_s, name, [](Table&) { return true; }))
        throw DbError(u"There is no group %1."_s.arg(name));
    markWhere(u"FAXUG"_s, u"GROUP"_s, name, [](Table&) { return true; });
}

void AdminTool::addMember(const QString& group, const QString& login)
{
    open();
    const QString g = group.toUpper();
    const QString user = login.toUpper();
    if (!hasKey(*m_db, u"FAXGRP"_s, u"GROUP"_s, g))
        throw DbError(u"There is no group %1."_s.arg(g));
    Table ug(*m_db, u"FAXUG"_s);
    ug.open();
    ug.selectTag(u"GROUP"_s);
    ug.setScope(g, g);
    for (bool ok = ug.first(); ok; ok = ug.next()) {
        if (ug.text(u"USER"_s) == user)
            throw DbError(u"%1 is a member of %2 already."_s.arg(user, g));
    }
    appendRecord(*m_db, u"FAXUG"_s, {{u"GROUP"_s, g}, {u"USER"_s, user}});
}

void AdminTool::removeMember(const QString& group, const QString& login)
{
    const QString g = group.toUpper();
    const QString user = login.toUpper();
    if (!markWhere(u"FAXUG"_s, u"GROUP"_s, g, [&](Table& t) { return t.text(u"USER"_s) == user; }))
        throw DbError(u"%1 is not a member of %2."_s.arg(user, g));
}

void AdminTool::addPersonnel(const QString& login, bool out, const QString& email)
{
    open();
    const QString user = login.toUpper();
    if (hasKey(*m_db, u"FAXEE"_s, u"SHORTN"_s, user.left(15)))
        throw DbError(u"%1 has a personnel record already."_s.arg(user));
    Table t(*m_db, u"FAXEE"_s);
    t.open();
    t.append();
    t.field(u"SHORTN"_s).setString(user);
    t.field(u"STATUS"_s).setString(out ? u"O"_s : u"I"_s);
    t.field(u"REMOTE"_s).setString(email);
    t.field(u"USEWAV"_s).setBoolean(true);
    t.post();
}

void AdminTool::removePersonnel(const QString& login)
{
    const QString user = login.toUpper().left(15);
    if (!markWhere(u"FAXEE"_s, u"SHORTN"_s, user, [](Table&) { return true; }))
        throw DbError(u"%1 has no personnel record."_s.arg(user));
}

void AdminTool::setMasterPassword(const QString& plain)
{
    const ScrambleKey key = ScrambleKey::configured();
    const MasterPassword::Problem problem = MasterPassword::check(plain);
    if (problem != MasterPassword::Problem::None)
        throw DbError(MasterPassword::problemText(problem) + u" Nothing was changed."_s);
    open();
    MasterPassword::write(*m_db, MasterPassword::scramble(plain, key));
}

namespace {

QString escaped(QString s)
{
    s.replace(u'\\', u"\\\\"_s);
    s.replace(u'\t', u"\\t"_s);
    s.replace(u'\r', u"\\r"_s);
    s.replace(u'\n', u"\\n"_s);
    return s;
}

} // namespace

void AdminTool::dump(const QString& table, const QString& tag, QTextStream& out)
{
    open();
    if (!Schema::table(table))
        throw DbError(u"There is no table %1."_s.arg(table));
    Table t(*m_db, table);
    t.open();
    t.selectTag(tag);
    const TableDef& def = t.def();
    QStringList header{u"RECNO"_s, u"MARK"_s};
    for (const FieldDef& f : def.fields)
        header << f.name;
    out << header.join(u'\t') << '\n';
    // The direct calls see the marked records too.
    for (bool ok = t.directTop(); ok && !t.directEof(); ok = t.directSkip()) {
        QStringList row{QString::number(t.directRecNo()), t.directDeleted() ? u"*"_s : QString()};
        t.goTo(t.directRecNo());
        for (const FieldDef& f : def.fields) {
            Field field = t.field(f.name);
            switch (f.type) {
            case FieldType::Blob:
                row << QString::number(field.asBytes().size());
                break;
            case FieldType::Logical:
                row << (field.asBoolean() ? u"T"_s : u"F"_s);
                break;
            default:
                row << escaped(field.asString());
            }
        }
        out << row.join(u'\t') << '\n';
    }
}
