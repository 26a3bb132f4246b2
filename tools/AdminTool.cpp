#include "AdminTool.h"

#include "PageBudget.h"
#include "PageDecoder.h"

#include "DbFormat.h"
#include "FaxTiff.h"
#include "ListingText.h"
#include "MasterPassword.h"
#include "Schema.h"
#include "SchemaCreator.h"
#include "Table.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QByteArray AdminTool::readPageFile(const QString& name)
{
    return readPageFileAt(QFile::encodeName(name), name);
}

// Only a regular file is read: a FIFO would block and a device such as
// /dev/zero never ends. The file is opened without blocking and checked on
// the open descriptor, so nothing can be put in its place between the check
// and the read.
QByteArray AdminTool::readPageFileAt(const QByteArray& path, const QString& shown)
{
    const auto systemError = [&](int error) {
        return PageFileError(u"%1: %2"_s.arg(shown, qt_error_string(error)), error);
    };
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw systemError(errno);
    const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* f) { ::close(*f); });
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        throw systemError(errno);
    if (S_ISDIR(info.st_mode))
        throw DbError(u"%1: is a directory, not a page file"_s.arg(shown));
    if (!S_ISREG(info.st_mode))
        throw DbError(
            u"%1: not a regular file (a device, pipe or socket); only page files are read"_s.arg(shown));
    const auto tooLarge = [&] {
        return DbError(u"%1: the file is larger than %2 MB; it is not a fax page"_s.arg(shown).arg(
            AdminTool::kMaxPageFileBytes / (1024 * 1024)));
    };
    if (info.st_size > AdminTool::kMaxPageFileBytes)
        throw tooLarge();
    QByteArray data;
    data.reserve(qsizetype(info.st_size));
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), size_t(chunk.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw systemError(errno);
        }
        if (n == 0)
            return data;
        data.append(chunk.constData(), qsizetype(n));
        // The file may have grown since it was looked at.
        if (data.size() > AdminTool::kMaxPageFileBytes)
            throw tooLarge();
    }
}

namespace {

bool withinPageSize(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= FaxTiff::kMaxDimension &&
           size.height() <= FaxTiff::kMaxDimension;
}

} // namespace

QList<AdminTool::PageImage> AdminTool::readPageFiles(const QStringList& files, QStringList* warnings)
{
    if (files.isEmpty())
        throw DbError(u"No page files given."_s);
    QList<PageImage> pages;
    for (const QString& name : files)
        pages += pagesOf(name, readPageFile(name), warnings);
    return pages;
}

QList<AdminTool::PageImage> AdminTool::pagesOf(const QString& name, const QByteArray& data,
                                               QStringList* warnings)
{
    QList<PageImage> pages;
    if (FaxTiff::isTiff(data)) {
        QString error;
        QString damage;
        const QList<FaxTiff::FaxPage> tiffPages = FaxTiff::readPages(data, &error, &damage);
        if (tiffPages.isEmpty())
            throw DbError(u"%1: not a readable TIFF: %2"_s.arg(name, error));
        for (qsizetype i = 0; i < tiffPages.size(); ++i) {
            const FaxTiff::FaxPage& p = tiffPages[i];
            // A page the viewer and the print program would refuse is not
            // stored: its size as shown, rows doubled at normal resolution.
            const bool doubled = PageDecoder::isNormalResolution(p.xDpi, p.yDpi);
            const QSize shown(p.image.width(), p.image.height() * (doubled ? 2 : 1));
            if (!PageBudget::fits(shown))
                throw DbError(u"%1: %2"_s.arg(name, PageBudget::pageTooLargeText(int(i) + 1, shown)));
            if (p.damagedRows > 0 && warnings) {
                *warnings
                    << u"%1: page %2: %3 of %4 rows damaged or missing; kept as decoded, missing rows white"_s
                           .arg(name)
                           .arg(i + 1)
                           .arg(p.damagedRows)
                           .arg(p.storedRows);
            }
            const QByteArray g4 = FaxTiff::writeG4Page(p.image, p.xDpi, p.yDpi, &error);
            if (g4.isEmpty())
                throw DbError(u"%1: %2"_s.arg(name, error));
            pages.append({g4, u"TIF"_s});
        }
        if (!damage.isEmpty() && warnings)
            *warnings << u"%1: %2"_s.arg(name, damage);
        return pages;
    }
    const QString code = pageFormatOf(name, data);
    if (code.isEmpty())
        throw DbError(u"%1: not a fax page image (TIFF, PNG, JPEG, GIF, BMP, PCX or TGA)"_s.arg(name));
    const auto refuseSize = [&](const QSize& size) {
        return DbError(u"%1: the image is %2 x %3 pixels; a page may have at most %4 on a side"_s.arg(name)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(FaxTiff::kMaxDimension));
    };
    // Checked before decoding, when the header tells, so that no memory
    // is spent on a forged size.
    if (code != u"PCX"_s && code != u"TGA"_s) {
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        const QSize claimed = QImageReader(&buffer).size();
        if (claimed.isValid() && !withinPageSize(claimed))
            throw refuseSize(claimed);
    }
    // The whole picture must decode, through the decoder the viewer shows
    // it with; the file is stored as it is.
    QImage image;
    QString error;
    if (PageDecoder::decode(code, data, &image, &error) != PageDecoder::Result::Decoded)
        throw DbError(u"%1: the image cannot be read: %2"_s.arg(name, error));
    if (!withinPageSize(image.size()))
        throw refuseSize(image.size());
    pages.append({data, code});
    return pages;
}

QString AdminTool::pageFormatOf(const QString& name, const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    static const QHash<QByteArray, QString> types{
        {"png", u"PNG"_s}, {"jpeg", u"JPG"_s}, {"jpg", u"JPG"_s}, {"gif", u"GIF"_s}, {"bmp", u"BMP"_s}};
    const QByteArray format = QImageReader::imageFormat(&buffer).toLower();
    if (const auto type = types.constFind(format); type != types.constEnd())
        return type.value();
    // A PCX file begins with its maker's byte 10, a version, run-length
    // encoding or none, and a depth of 1, 2, 4 or 8 bits.
    if (data.size() >= 128 && uchar(data[0]) == 0x0A && uchar(data[1]) <= 5 && uchar(data[2]) <= 1 &&
        QByteArrayView("\x01\x02\x04\x08").contains(data[3]))
        return u"PCX"_s;
    // A TGA file has no signature: its name tells, or Qt's guess, which
    // takes the commonest kind (true colour, no image id) for a cursor's.
    if (format == "tga" || QFileInfo(name).suffix().compare(u"tga"_s, Qt::CaseInsensitive) == 0)
        return u"TGA"_s;
    return {};
}

int AdminTool::remoteIdWidth()
{
    const TableDef* def = Schema::table(u"FAXMN"_s);
    return def->fields.at(def->fieldIndex(u"REMOTEID"_s)).width;
}

QString AdminTool::storedRemoteId(const QString& remoteId)
{
    QString id = remoteId.left(remoteIdWidth());
    while (!id.isEmpty() && id.back().isSpace())
        id.chop(1);
    return id;
}

std::optional<bool> AdminTool::serverHasDatabase()
{
    if (!m_engine.isClientServer() || !m_engine.serverIdError().isEmpty())
        return std::nullopt;
    const QString connection = u"dorvexdb-probe"_s;
    std::optional<bool> found;
    {
        QSqlDatabase server = QSqlDatabase::addDatabase(u"QPSQL"_s, connection);
        m_engine.applyServer(server);
        server.setDatabaseName(u"postgres"_s);
        if (server.open()) {
            QSqlQuery q(server);
            q.prepare(u"SELECT 1 FROM pg_database WHERE datname = ?"_s);
            q.addBindValue(m_db->serverDatabaseName());
            if (q.exec())
                found = q.next();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return found;
}

// Fax ids on the server come from a sequence, which hands each number out
// once whatever the transactions around it do, and makes no one wait. The
// advisory lock keeps the sequence ahead of the ids already in FAXMN (a
// database filled before it existed): it is held for these few statements
// only, and never across the fax's rows.
qint64 AdminTool::allocateServerFaxId()
{
    Database& db = *m_db;
    const QString lockKey = u"4923136785376805192"_s; // any number every ingest agrees on
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery& q = db.run(u"SELECT pg_try_advisory_lock(%1)"_s.arg(lockKey), {});
        const bool locked = q.next() && q.value(0).toBool();
        q.finish();
        if (locked)
            break;
        if (waited.elapsed() >= Database::LockAttempts * Database::LockWaitMs)
            db.engine().fail(Database::lockFailedMessage(), DbError::LockFailed);
        QThread::msleep(5);
    }
    const auto unlock = [&] {
        QSqlQuery q(db.connection());
        q.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(lockKey));
    };
    try {
        db.exec(u"CREATE SEQUENCE IF NOT EXISTS \"FAXMN_FAXID\" MINVALUE 0 START 1"_s);
        const auto value = [&](const QString& sql) {
            QSqlQuery& q = db.run(sql, {});
            const qint64 v = q.next() ? q.value(0).toLongLong() : 0;
            q.finish();
            return v;
        };
        qint64 id = value(u"SELECT nextval('\"FAXMN_FAXID\"')"_s);
        const qint64 highest = value(u"SELECT COALESCE(MAX(\"FAXID\"), 0) FROM \"FAXMN\""_s);
        if (id <= highest) {
            value(u"SELECT setval('\"FAXMN_FAXID\"', %1)"_s.arg(highest));
            id = value(u"SELECT nextval('\"FAXMN_FAXID\"')"_s);
        }
        unlock();
        return id;
    } catch (...) {
        unlock();
        throw;
    }
}

qint64 AdminTool::ingest(const QString& remoteId, const QList<PageImage>& pages, const QDateTime& receivedAt,
                         const std::function<void(qint64 faxId)>& alsoWrite)
{
    open();
    // On the server only the id is taken one at a time: the fax's rows are
    // new, so storing them holds up no one. The embedded engine has one
    // writer at a time, and numbers the fax under its lock.
    qint64 faxId = m_db->isPostgres() ? allocateServerFaxId() : 0;
    const auto store = [&] {
        if (!m_db->isPostgres()) {
            QSqlQuery& q = m_db->run(u"SELECT MAX(\"FAXID\") FROM \"FAXMN\""_s, {});
            faxId = (q.next() ? q.value(0).toLongLong() : 0) + 1;
            q.finish();
        }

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
            if (m_pageStored)
                m_pageStored(i + 1);
        }
        if (alsoWrite)
            alsoWrite(faxId);
    };
    // It starts afresh when a lock timeout rolled it back.
    m_db->transaction(store, true);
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

namespace {

// A name the way its character field stores and finds it: trimmed and in
// upper case. A name that is empty, or wider than the field, is refused: the
// field would cut it, and the cut name is one nobody typed, so a later
// look-up with the name as given would miss it.
QString storedName(const QString& what, const QString& name, const QString& table, const QString& field)
{
    const TableDef* def = Schema::table(table);
    Q_ASSERT(def && def->fieldIndex(field) >= 0);
    const int width = def->fields.at(def->fieldIndex(field)).width;
    const QString key = name.trimmed().toUpper();
    if (key.isEmpty())
        throw DbError(u"The %1 is empty."_s.arg(what));
    if (key.size() > width)
        throw DbError(u"The %1 %2 is longer than the %3 characters it may have."_s.arg(what, key).arg(width));
    return key;
}

QString userLogin(const QString& login, const QString& table = u"FAXUSR"_s)
{
    return storedName(u"login"_s, login, table, table == u"FAXEE"_s ? u"SHORTN"_s : u"USER"_s);
}

QString groupName(const QString& group, const QString& table = u"FAXGRP"_s)
{
    return storedName(u"group name"_s, group, table, u"GROUP"_s);
}

} // namespace

void AdminTool::addUser(const QString& login, const QString& fullName)
{
    const QString user = userLogin(login);
    open();
    if (hasKey(*m_db, u"FAXUSR"_s, u"USER"_s, user))
        throw DbError(u"The user %1 exists already."_s.arg(user));
    appendRecord(*m_db, u"FAXUSR"_s, {{u"USER"_s, user}, {u"FULLNAME"_s, fullName}});
}

void AdminTool::removeUser(const QString& login)
{
    const QString user = userLogin(login);
    if (!markWhere(u"FAXUSR"_s, u"USER"_s, user, [](Table&) { return true; }))
        throw DbError(u"There is no user %1."_s.arg(user));
}

void AdminTool::addGroup(const QString& group)
{
    const QString name = groupName(group);
    open();
    if (hasKey(*m_db, u"FAXGRP"_s, u"GROUP"_s, name))
        throw DbError(u"The group %1 exists already."_s.arg(name));
    appendRecord(*m_db, u"FAXGRP"_s, {{u"GROUP"_s, name}});
}

void AdminTool::removeGroup(const QString& group)
{
    const QString name = groupName(group);
    if (!markWhere(u"FAXGRP"_s, u"GROUP"_s, name, [](Table&) { return true; }))
        throw DbError(u"There is no group %1."_s.arg(name));
    markWhere(u"FAXUG"_s, u"GROUP"_s, name, [](Table&) { return true; });
}

void AdminTool::addMember(const QString& group, const QString& login)
{
    const QString g = groupName(group, u"FAXUG"_s);
    const QString user = userLogin(login, u"FAXUG"_s);
    open();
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
    const QString g = groupName(group, u"FAXUG"_s);
    const QString user = userLogin(login, u"FAXUG"_s);
    if (!markWhere(u"FAXUG"_s, u"GROUP"_s, g, [&](Table& t) { return t.text(u"USER"_s) == user; }))
        throw DbError(u"%1 is not a member of %2."_s.arg(user, g));
}

void AdminTool::addPersonnel(const QString& login, bool out, const QString& email)
{
    // The console finds a person's record by the whole login name, so a
    // login wider than this field could never be found: refused, not cut.
    const QString user = userLogin(login, u"FAXEE"_s);
    open();
    if (hasKey(*m_db, u"FAXEE"_s, u"SHORTN"_s, user))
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
    const QString user = userLogin(login, u"FAXEE"_s);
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
                row << ListingText::escaped(field.asString());
            }
        }
        out << row.join(u'\t') << '\n';
    }
}
