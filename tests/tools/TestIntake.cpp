/*
 * Runs the intake as a child process over a temporary spool and checks what it leaves in the
 * spool, done/, failed/, its log and the database. A test makes a file in m_dir, has deliver()
 * rename it into m_spool, and starts the process with startIntake(). It then waits for a file to
 * appear or a log text, ends the process with signalAndWait(), and reads the tables through
 * faxes() or count(). Service::log grows only when readLog() runs, so log checks come after
 * waitForLog() or signalAndWait(). Every test and data row gets a fresh database and spool.
 */
#include "Table.h"
#include "TestDb.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <tiffio.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The fax intake service as a site runs it: `dorvexdb intake` over a spool
// directory, started, stopped and killed as a process. Run once per engine.
class TestIntake : public QObject
{
    Q_OBJECT

private:
    // The values of the three TIFF tags in which a fax receiver reports damaged lines. The member
    // types match what libtiff reads for each tag from TIFFSetField's untyped argument list, so
    // they must not be changed on their own.
    struct BadLines
    {
        uint32_t bad = 0;
        uint16_t clean = 0;
        uint32_t consecutive = 0;
    };

    // One FAXMN row with a count of its page records. faxes() fills it by position, so the order
    // of the members must stay in step with the braces there.
    struct Fax
    {
        qint64 id = 0;
        QString remoteId;
        int pages = 0;
        QString faxName;
        int storedPages = 0; // FAXIMG records named after the fax, in order .001 ...
    };

    // The service process with everything it has logged so far.
    struct Service
    {
        QProcess process;
        // Reading takes the output out of QProcess, so this string is the one place where earlier
        // lines survive.
        QString log;

        void readLog() { log += QString::fromUtf8(process.readAllStandardError()); }
        // Searches everything logged since the start, so a text that was already there matches at
        // once. It can't be used to wait for a second occurrence of the same message.
        bool waitForLog(const QString& text, int timeoutMs = 20000)
        {
            // qWaitFor() runs the event loop between its looks, and that lets QProcess pick up new
            // output.
            return QTest::qWaitFor(
                [&] {
                    readLog();
                    return log.contains(text);
                },
                timeoutMs);
        }
        // Sends the signal and waits for the end; false when it did not end.
        bool signalAndWait(int signal, int timeoutMs = 20000)
        {
            ::kill(pid_t(process.processId()), signal);
            const bool ended = process.waitForFinished(timeoutMs);
            // Reads once more after the end, because the last lines, such as "stopped", are
            // written just before the process exits.
            readLog();
            return ended;
        }
    };

    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Lies inside m_dir, so the spool with its done/ and failed/ goes away together with the
    // test's other files.
    QString m_spool;
    // Gives each checking connection a name of its own, check1, check2 and so on, since Qt finds
    // connections by name.
    int m_connections = 0;

    // Without a name this is the directory itself. Both done/ and failed/ lie in the spool, but
    // filesIn() skips directories, so they never count as waiting files.
    QString done(const QString& name = {}) const { return m_spool + u"/done/"_s + name; }
    QString failed(const QString& name = {}) const { return m_spool + u"/failed/"_s + name; }

    // Starts the intake on the test database; a positive delay widens the
    // windows inside a fax's storage for the kill loop.
    bool startIntake(Service& s, const QStringList& extra = {}, int testDelayMs = 0,
                     const QList<std::pair<QString, QString>>& setEnv = {})
    {
        QStringList args{u"intake"_s};
        args += m_t->locationArgs();
        args << u"--spool"_s << m_spool;
        args += extra;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables may be inherited when the tests themselves run under systemd or in an
        // administrator's shell. The first would put priority prefixes on the log lines, the
        // second would change the login that dispatches faxes.
        env.remove(u"JOURNAL_STREAM"_s);
        env.remove(u"DORVEX_INTAKE_LOGIN"_s);
        if (testDelayMs > 0)
            env.insert(u"DORVEX_INTAKE_TEST_DELAY_MS"_s, QString::number(testDelayMs));
        // Comes after the removals, so a test can set either variable on purpose.
        for (const auto& [name, value] : setEnv)
            env.insert(name, value);
        s.process.setProcessEnvironment(env);
        s.process.start(QStringLiteral(DORVEXDB_BINARY), args);
        // Tells only that the process runs. A test that needs the intake to hold its spool must
        // also wait for "taking faxes" in the log.
        return s.process.waitForStarted();
    }

    // A G3 fax of `pages` pages as a fax server writes it: ImageDescription
    // on the first page when given, the bad-line tags on a page when given.
    static bool writeFax(const QString& path, int pages, const std::optional<QByteArray>& description,
                         quint32 seed, const QList<std::optional<BadLines>>& badLines = {})
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        if (!tif)
            return false;
        // A multiple of 8, so a row of one-bit pixels fills 432 / 8 = 54 bytes exactly. It is
        // const because it sets the size of the row array below.
        const uint32_t width = 432;
        const uint32_t rows = 160;
        // The same seed gives the same picture, so a file can be made again byte for byte, while
        // different seeds keep two faxes apart when their contents are compared.
        QRandomGenerator random(seed);
        bool ok = true;
        // Each page is a TIFF directory of its own that inherits nothing from the one before, so
        // every tag is set again.
        for (int page = 0; page < pages && ok; ++page) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISWHITE));
            // Must come before the Group 3 options and the bad-line tags: libtiff knows those tags
            // only once the fax codec has been chosen.
            TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_CCITTFAX3));
            // With no option bits set, each line is coded by itself, in one dimension.
            TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, uint32_t(0));
            TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_LSB2MSB));
            // As many rows per strip as the page has, so each page is one strip.
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows);
            // Given as doubles, as libtiff reads them from the argument list. At 204 by 98 dots
            // per inch a pixel is about twice as tall as it is wide, the standard resolution of a
            // fax.
            TIFFSetField(tif, TIFFTAG_XRESOLUTION, 204.0);
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, 98.0);
            TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
            // The tag holds two numbers, the page counted from zero and the total: 0 and 3 for the
            // first of three pages.
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pages));
            // No value leaves the tag out altogether, which is a different case from a blank text;
            // senderId() tests both.
            if (page == 0 && description)
                TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, description->constData());
            // value() gives an empty optional beyond the end of the list, so a short or empty list
            // simply leaves the later pages without these tags.
            if (const std::optional<BadLines> b = badLines.value(page)) {
                TIFFSetField(tif, TIFFTAG_BADFAXLINES, b->bad);
                TIFFSetField(tif, TIFFTAG_CLEANFAXDATA, b->clean);
                TIFFSetField(tif, TIFFTAG_CONSECUTIVEBADFAXLINES, b->consecutive);
            }
            for (uint32_t y = 0; y < rows && ok; ++y) {
                uchar row[width / 8] = {};
                // Three rows in eight carry marks and the rest stay white, as zero bits are white
                // here. Joining two random bytes with AND leaves about a quarter of the bits
                // black.
                if (y % 8 < 3) {
                    for (uchar& byte : row)
                        byte = uchar(random.bounded(256)) & uchar(random.bounded(256));
                }
                ok = TIFFWriteScanline(tif, row, y, 0) >= 0;
            }
            // Closes this page and begins the next. After a failed row it is skipped, and the loop
            // ends because ok is false.
            ok = ok && TIFFWriteDirectory(tif);
        }
        TIFFClose(tif);
        return ok;
    }

    static void setOld(const QString& path)
    {
        // UTIME_OMIT leaves the access time alone. The modification time goes back a minute, well
        // past the two seconds for which a file must stay unchanged before it is taken.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }

    // Puts a file into the spool the way fax servers do: written under a
    // dot-name the intake ignores, then renamed in. The file was written a
    // while ago, so the intake takes it at its second look.
    bool deliver(const QString& from, const QString& name)
    {
        // The part file lies in the spool itself, so the rename stays within one file system and
        // the full file appears under its final name in one step. For fax.tif it is .fax.tif.part.
        const QString part = m_spool + u"/."_s + name + u".part"_s;
        if (!QFile::copy(from, part))
            return false;
        // Has to happen before the rename: a rename keeps the modification time, so the intake
        // never sees the file under its final name with a fresh one.
        setOld(part);
        // QFile::rename() does not replace an existing file. A second file of the same name can be
        // delivered only after the first has left the spool.
        return QFile::rename(part, m_spool + u'/' + name);
    }

    // Returns a null string when the file can't be written in full. Empty data is fine and gives
    // an empty file. The name may hold a subdirectory, which must already exist.
    QString writeFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            return {};
        return path;
    }

    // A file's contents by its path in bytes; null when it cannot be read.
    static QByteArray bytesOf(const QByteArray& path)
    {
        // Opens by raw bytes, because a name that is not valid UTF-8 would not survive the way
        // through a QString.
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return {};
        // Starts out empty but not null, so an empty file and one that can't be opened stay
        // distinguishable. nameThatIsNotUtf8() relies on isNull() to show that a file has gone.
        QByteArray data("");
        char buffer[65536];
        // A read may return less than the buffer holds, so it goes on until the end of the file or
        // an error.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        ::close(fd);
        return data;
    }

    // A missing file and an empty one look the same here, so the tests wait for the file to exist
    // before they compare its contents.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The System filter includes pipes and other special files, which Files alone would miss.
    // Hidden names are left out, so a .part file is not counted, and a directory that does not
    // exist gives an empty list.
    QStringList filesIn(const QString& dir) const
    {
        return QDir(dir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Every fax that is not marked, with the page records stored for it.
    QList<Fax> faxes()
    {
        const QString name = u"check%1"_s.arg(++m_connections);
        QList<Fax> all;
        {
            // The connection and its queries live in this inner block so that they are gone before
            // removeDatabase(), which Qt wants called only once nothing uses the connection.
            QSqlDatabase raw = m_t->rawConnection(name);
            QSqlQuery q(raw);
            if (!q.exec(u"SELECT \"FAXID\", \"REMOTEID\", \"PAGES\", \"FAXNAME\" FROM \"FAXMN\" "
                        "WHERE \"DELMARK_\" = 0 ORDER BY \"FAXID\""_s))
                qWarning("%s", qPrintable(q.lastError().text()));
            while (q.next())
                all.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toInt(),
                            q.value(3).toString(), 0});
            QSqlQuery img(raw);
            // The names must come back sorted, since the loop below expects .001, .002 and so on
            // in turn.
            img.prepare(u"SELECT \"FAXNAME\" FROM \"FAXIMG\" WHERE \"DELMARK_\" = 0 AND \"FAXNAME\" LIKE ? "
                        "ORDER BY \"FAXNAME\""_s);
            for (Fax& fax : all) {
                img.addBindValue(fax.faxName + u".%"_s);
                img.exec();
                int n = 0;
                while (img.next()) {
                    // Counts pages only while the suffixes run on without a gap. Records .001,
                    // .002 and .004 give 1, then 2, then -1000. After that the expected suffix is
                    // .-999, which no page record has, so the count stays negative and can't equal
                    // PAGES.
                    if (img.value(0).toString() == fax.faxName + u".%1"_s.arg(n + 1, 3, 10, QChar(u'0')))
                        ++n;
                    else
                        n = -1000; // a stray page record
                }
                fax.storedPages = n;
            }
        }
        QSqlDatabase::removeDatabase(name);
        return all;
    }

    // Counts the rows that are not marked. A query that fails gives -1, which no expected count
    // can match.
    qint64 count(const QString& table)
    {
        const QString name = u"check%1"_s.arg(++m_connections);
        qint64 n = -1;
        {
            QSqlDatabase raw = m_t->rawConnection(name);
            QSqlQuery q(raw);
            if (q.exec(u"SELECT COUNT(*) FROM \"%1\" WHERE \"DELMARK_\" = 0"_s.arg(table)) && q.next())
                n = q.value(0).toLongLong();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

private slots:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
        // Made with the default argument, unlike in the import tests, because the intake refuses a
        // database that holds no fax tables.
        m_t->create();
        m_dir = std::make_unique<QTemporaryDir>();
        m_spool = m_dir->filePath(u"spool"_s);
        QVERIFY(QDir().mkpath(m_spool));
    }

    void cleanup()
    {
        // Qt Test calls this after a failed check too. The test's Service is a local variable and
        // is destroyed earlier, and QProcess kills a process that still runs, so the intake is
        // gone before its database and spool are.
        m_t.reset();
        m_dir.reset();
    }

    // A start that a restart cannot mend is refused with its own exit
    // status, which the unit does not start the service again on; a
    // database server that is down ends it with 1, which it does. Either way
    // the journal gets one line at error priority.
    void refusedStart_data()
    {
        QTest::addColumn<QString>(
            "database"); // "test", "empty dir", "no dir", "no tables", "none on server", "server down"
        QTest::addColumn<QString>("spool"); // "given", "" for none, "missing", or "served" by another intake
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const int refused = 78;
        // A null spool leaves --spool off the command line. That is a usage error with status 2,
        // not the refusal status of the rows below.
        QTest::newRow("no spool given") << u"test"_s << QString() << 2 << u"--spool DIR"_s;
        // The %1 is filled in by refusedStart(). The rows are built before init() makes the spool
        // for each of them, so its path is not yet known here.
        QTest::newRow("spool that does not exist")
            << u"test"_s << u"missing"_s << refused << u"The spool directory %1/nowhere does not exist"_s;
        QTest::newRow("spool another intake serves")
            << u"test"_s << u"served"_s << refused << u"Another intake is taking faxes from %1"_s;
        QTest::newRow("no database in the data directory")
            << u"empty dir"_s << u"given"_s << refused << u"There is no fax database in"_s;
        QTest::newRow("data directory that does not exist")
            << u"no dir"_s << u"given"_s << refused << u"The data directory"_s;
        QTest::newRow("database without the fax tables")
            << u"no tables"_s << u"given"_s << refused << u"holds no fax tables"_s;
        QTest::newRow("no such database on the server")
            << u"none on server"_s << u"given"_s << refused << u"has no database dorvex_nowhere"_s;
        // Port 1 on the local machine normally has no listener, so the connection fails at once
        // without a server having to be stopped.
        QTest::newRow("database server that is down")
            << u"server down"_s << u"given"_s << 1
            << u"cannot start: Could not connect to server: 127.0.0.1:1"_s;
    }

    void refusedStart()
    {
        QFETCH(QString, database);
        QFETCH(QString, spool);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const bool embeddedOnly =
            database == u"empty dir"_s || database == u"no dir"_s || database == u"no tables"_s;
        if (embeddedOnly && TestDb::usePostgres())
            QSKIP("a data directory's case: the embedded engine's");
        if (database == u"none on server"_s && !TestDb::usePostgres())
            QSKIP("a server's case");
        Service first;
        if (spool == u"served"_s) {
            QVERIFY(startIntake(first));
            // The first intake must already hold the spool. If the second process started too
            // early, it might be the one to get it.
            QVERIFY(first.waitForLog(u"taking faxes"_s));
        }
        QStringList args{u"intake"_s};
        const QString dataDir = m_dir->filePath(u"data"_s);
        if (database == u"test"_s) {
            args += m_t->locationArgs();
        } else if (database == u"server down"_s) {
            args << dataDir << u"--server"_s << u"127.0.0.1:1"_s;
        } else if (database == u"none on server"_s) {
            args << u"dorvex_nowhere"_s << u"--server"_s << TestDb::pgServer();
        } else {
            // For "no dir" the path is passed on without being made, while the other two cases get
            // a real directory.
            if (database != u"no dir"_s)
                QVERIFY(QDir().mkpath(dataDir));
            // A database file of zero length: the file is there, so the refusal must come from the
            // missing tables and not from a missing database.
            if (database == u"no tables"_s)
                QVERIFY(!writeFile(u"data/DORVEX.DB"_s, QByteArray()).isEmpty());
            args << dataDir;
        }
        if (spool == u"missing"_s)
            args << u"--spool"_s << m_spool + u"/nowhere"_s;
        else if (!spool.isEmpty())
            args << u"--spool"_s << m_spool;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Makes the intake write for the journal, so that its line must begin with <3>, the mark
        // for an error. startIntake() would drop this variable and fix the location, so the
        // process is set up by hand here.
        env.insert(u"JOURNAL_STREAM"_s, u"8:12345"_s);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DORVEXDB_BINARY), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), exitCode);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // One line, at error priority, naming the reason.
        QVERIFY2(err.endsWith(u'\n') && err.count(u'\n') == 1, qPrintable(err));
        QVERIFY2(err.startsWith(u"<3>dorvexdb intake: "_s), qPrintable(err));
        // Only some messages name the spool. Calling arg() on a text without a placeholder would
        // make Qt print a warning.
        QVERIFY2(err.contains(message.contains(u"%1"_s) ? message.arg(m_spool) : message), qPrintable(err));
        if (spool == u"served"_s) {
            // The first one goes on undisturbed.
            QCOMPARE(first.process.state(), QProcess::Running);
            QVERIFY(first.signalAndWait(SIGTERM));
            QCOMPARE(first.process.exitCode(), 0);
        }
    }

    void senderId_data()
    {
        QTest::addColumn<QString>("file"); // "tiff" with the description, "plain" without, "badlines", "png"
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QStringList>("extraArgs");
        QTest::addColumn<QString>("remoteId");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("logged");

        // Given even in rows where the file names its sender, to show that the file's own text
        // wins over the option.
        const QStringList fallBack{u"--remote-id"_s, u"FALLBACK"_s};
        QTest::newRow("ImageDescription names the sender")
            << u"tiff"_s << QByteArray("+49 30 5550100") << fallBack << u"+49 30 5550100"_s << 2
            << u"(from the file)"_s;
        QTest::newRow("padded ImageDescription is trimmed")
            << u"tiff"_s << QByteArray("   ACME LEGAL  ") << fallBack << u"ACME LEGAL"_s << 1
            << u"\"ACME LEGAL\""_s;
        QTest::newRow("no ImageDescription: the fall-back")
            << u"plain"_s << QByteArray() << fallBack << u"FALLBACK"_s << 3 << u"(fall-back)"_s;
        QTest::newRow("blank ImageDescription: the fall-back")
            << u"tiff"_s << QByteArray("    ") << fallBack << u"FALLBACK"_s << 1 << u"(fall-back)"_s;
        QTest::newRow("neither: no remote id")
            << u"plain"_s << QByteArray() << QStringList{} << QString() << 3 << u"\"\""_s;
        // The file has tags on its first and last pages, {12, 1, 5} and {3, 2, 2}. The log adds up
        // the bad lines, 12 + 3 = 15, takes the longest run, 5 rather than 2, and reports the
        // worse state, where 2 means unclean.
        QTest::newRow("bad-line tags are logged")
            << u"badlines"_s << QByteArray("NOISY LINE") << fallBack << u"NOISY LINE"_s << 3
            << u"bad lines 15, at most 5 in a row, data unclean"_s;
        QTest::newRow("a PNG page: the fall-back") << u"png"_s << QByteArray() << fallBack << u"FALLBACK"_s
                                                   << 1 << u"1 page, remote id \"FALLBACK\""_s;
        QTest::newRow("UTF-8 ImageDescription")
            << u"tiff"_s << QByteArray("Z\xC3\xBCrich Legal \xE2\x82\xAC") << fallBack << u"Zürich Legal €"_s
            << 1 << u"remote id \"Zürich Legal €\" (from the file)"_s;
        // Byte 0xFC can't occur in UTF-8, so the text has to be read as Latin-1, in which it is ü
        // and 0xA7 is the section sign.
        QTest::newRow("Latin-1 ImageDescription")
            << u"tiff"_s << QByteArray("Z\xFCrich Legal \xA7 3") << fallBack << u"Zürich Legal § 3"_s << 1
            << u"remote id \"Zürich Legal § 3\" (from the file)"_s;
        // Exactly 60 characters, the length of the field. The next row adds 11 for a total of 71
        // and the last one 4 for 64, and both must come back as these 60.
        const QString sixty = u"+1 555 0100 ACME LEGAL SERVICES, FRONT DESK, 12TH FLOOR, RM4"_s;
        QTest::newRow("remote id longer than its field is logged as stored")
            << u"tiff"_s << (sixty + u" 1204 NORTH"_s).toLatin1() << fallBack << sixty << 1
            << u"remote id \"%1\" (from the file, cut to its 60 characters)"_s.arg(sixty);
        QTest::newRow("fall-back longer than the field")
            << u"plain"_s << QByteArray() << QStringList{u"--remote-id"_s, sixty + u"-XYZ"_s} << sixty << 1
            << u"remote id \"%1\" (fall-back, cut to its 60 characters)"_s.arg(sixty);
    }

    void senderId()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, description);
        QFETCH(QStringList, extraArgs);
        QFETCH(QString, remoteId);
        QFETCH(int, pages);
        QFETCH(QString, logged);

        QString name = u"fax.tif"_s;
        const QString path = m_dir->filePath(name);
        if (file == u"tiff"_s) {
            QVERIFY(writeFax(path, pages, description, 1));
        } else if (file == u"plain"_s) {
            QVERIFY(writeFax(path, pages, std::nullopt, 3));
        } else if (file == u"badlines"_s) {
            // Three pages: the tags on the first and the last only.
            QVERIFY(
                writeFax(path, pages, description, 5, {BadLines{12, 1, 5}, std::nullopt, BadLines{3, 2, 2}}));
        } else {
            name = u"scan.png"_s;
            // A plain one-page image has no sender text, so it takes the fall-back.
            QImage image(300, 200, QImage::Format_Mono);
            image.fill(0);
            QVERIFY(image.save(m_dir->filePath(name)));
        }
        QVERIFY(deliver(m_dir->filePath(name), name));

        Service s;
        QVERIFY(startIntake(s, extraArgs));
        // The killed-and-restarted test shows that a file is moved only after its fax is stored.
        // Once it is in done/, the rows can be checked.
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(name)); }, 20000), qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));

        const QList<Fax> stored = faxes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].remoteId, remoteId);
        QCOMPARE(stored[0].pages, pages);
        QCOMPARE(stored[0].storedPages, pages);
        // deliver() copied the file, so the one in m_dir is still there to compare with. The
        // intake must move a fax without changing a byte.
        QCOMPARE(contents(done(name)), contents(m_dir->filePath(name)));
        const QStringList lines = s.log.split(u'\n', Qt::SkipEmptyParts).filter(name);
        QCOMPARE(lines.size(), 1); // one line per fax
        QVERIFY2(lines[0].contains(u"stored as fax %1"_s.arg(stored[0].id)), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains(logged), qPrintable(lines[0]));
    }

    void failedFileGetsANote_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("earlierFailure");
        QTest::addColumn<QString>("reason");
        // A little-endian TIFF header whose directory starts at offset 8 and announces one entry.
        // An entry takes 12 bytes but only 2 follow, so reading the directory runs past the end.
        // The length is given because the bytes contain NULs.
        const QByteArray tiffHead("II*\0\x08\0\0\0\x01\0\xff\xff", 12);
        QTest::newRow("text file") << QByteArray("no fax here\n") << false << u"not a fax page image"_s;
        QTest::newRow("empty file") << QByteArray() << false << u"not a fax page image"_s;
        QTest::newRow("TIFF cut short in its directory") << tiffHead << false << u"not a readable TIFF"_s;
        QTest::newRow("same name as an earlier failure")
            << QByteArray("again\n") << true << u"not a fax page image"_s;
    }

    void failedFileGetsANote()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, earlierFailure);
        QFETCH(QString, reason);

        const QString name = u"incoming.tif"_s;
        QString target = name;
        if (earlierFailure) {
            // Left by an earlier run: kept as it is, the new one beside it.
            QVERIFY(QDir().mkpath(failed()));
            QFile old(failed(name));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("earlier");
            old.close();
            // The number goes before the extension, so the file keeps its type.
            target = u"incoming-2.tif"_s;
        }
        QVERIFY(deliver(writeFile(name, data), name));

        Service s;
        QVERIFY(startIntake(s, {u"--remote-id"_s, u"X"_s}));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(failed(target)); }, 20000),
                 qPrintable(s.log));
        // The note is read only after the process has ended, so it makes no difference whether the
        // intake writes the note or moves the file first.
        QVERIFY(s.signalAndWait(SIGTERM));

        QCOMPARE(contents(failed(target)), data);
        // The note is called after the filed name, here incoming-2.tif.err on a clash, while its
        // text gives the name under which the file arrived.
        const QString note = QString::fromUtf8(contents(failed(target + u".err"_s)));
        QVERIFY2(note.contains(u"file: incoming.tif\n"_s), qPrintable(note));
        QVERIFY2(note.contains(u"reason: "_s + reason), qPrintable(note));
        if (earlierFailure)
            QCOMPARE(contents(failed(name)), QByteArray("earlier"));
        QVERIFY(filesIn(m_spool).isEmpty());
        QVERIFY(filesIn(done()).isEmpty());
        QCOMPARE(count(u"FAXMN"_s), 0);
        QVERIFY2(s.log.contains(u"incoming.tif: failed: "_s + reason), qPrintable(s.log));
    }

    // A pipe is never opened for a blocking read: it is filed at once and
    // the faxes behind it are still stored.
    void pipeIsFiledWithoutWaiting()
    {
        // No process has the pipe open for writing, so an ordinary open for reading would block
        // and the fax in b.tif would never be reached.
        QVERIFY(::mkfifo(QFile::encodeName(m_spool + u"/a-pipe.tif"_s).constData(), 0600) == 0);
        // A new pipe has a fresh modification time too, so it is aged like a delivered file and
        // taken no later than the fax.
        setOld(m_spool + u"/a-pipe.tif"_s);
        const QString path = m_dir->filePath(u"b.tif"_s);
        QVERIFY(writeFax(path, 2, QByteArray("AFTER THE PIPE"), 41));
        QVERIFY(deliver(path, u"b.tif"_s));
        Service s;
        QVERIFY(startIntake(s));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"b.tif"_s)); }, 20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));
        QVERIFY(QFileInfo(failed(u"a-pipe.tif"_s)).exists());
        const QString note = QString::fromUtf8(contents(failed(u"a-pipe.tif.err"_s)));
        QVERIFY2(note.contains(u"reason: not a regular file"_s), qPrintable(note));
        // value(0) gives an empty Fax when nothing was stored, so a missing fax shows up as a
        // failed comparison and not as an access beyond the list.
        QCOMPARE(faxes().value(0).remoteId, u"AFTER THE PIPE"_s);
    }

    // A name that is not UTF-8 (here Latin-1's é) is the file system's
    // bytes, kept as they are: the fax is stored, or filed as failed with its
    // note, under the same bytes; the log shows the byte as \xE9.
    void nameThatIsNotUtf8_data()
    {
        QTest::addColumn<bool>("fax");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("a fax") << true << QByteArray("r\xE9sum\xE9.tif");
        QTest::newRow("not a fax") << false << QByteArray("note \xE9t\xE9.txt");
    }

    void nameThatIsNotUtf8()
    {
        QFETCH(bool, fax);
        QFETCH(QByteArray, name);
        // Latin-1 turns each byte into the character of the same number, so the é of the name can
        // be replaced by the four characters of its escape: the first name is logged as
        // r\xE9sum\xE9.tif.
        const QString shown = QString::fromLatin1(name).replace(u"\u00e9"_s, u"\\xE9"_s);
        const QByteArray spool = QFile::encodeName(m_spool);
        QByteArray data = "no fax here\n";
        if (fax) {
            QVERIFY(writeFax(m_dir->filePath(u"source.tif"_s), 2, QByteArray("LATIN NAME"), 61));
            data = contents(m_dir->filePath(u"source.tif"_s));
        }
        const QByteArray part = spool + "/.incoming";
        {
            // The file is written and renamed with system calls, because deliver() takes its names
            // as QString and could not pass on the lone byte 0xE9.
            const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
            ::close(fd);
        }
        // The time is set while the file still has its plain dot-name, which a QString can carry.
        setOld(QString::fromLatin1(part));
        QCOMPARE(::rename(part.constData(), (spool + '/' + name).constData()), 0);

        Service s;
        QVERIFY(startIntake(s));
        const QByteArray target = spool + (fax ? "/done/" : "/failed/") + name;
        // Waits for the exact bytes under the exact name, which also covers the move itself.
        QVERIFY2(QTest::qWaitFor([&] { return bytesOf(target) == data; }, 20000), qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));
        // Null and not merely empty: the file can no longer be opened under its old name in the
        // spool.
        QVERIFY(bytesOf(spool + '/' + name).isNull());
        const QStringList lines = s.log.split(u'\n', Qt::SkipEmptyParts).filter(shown);
        QCOMPARE(lines.size(), 1);
        if (fax) {
            const QList<Fax> stored = faxes();
            QCOMPARE(stored.size(), 1);
            QCOMPARE(stored[0].remoteId, u"LATIN NAME"_s);
            QCOMPARE(stored[0].storedPages, 2);
            QVERIFY2(
                lines[0].startsWith(u"dorvexdb intake: %1: stored as fax %2"_s.arg(shown).arg(stored[0].id)),
                qPrintable(lines[0]));
            QVERIFY2(lines[0].endsWith(u"moved to done/"_s + shown), qPrintable(lines[0]));
        } else {
            QCOMPARE(count(u"FAXMN"_s), 0);
            const QString note = QString::fromUtf8(bytesOf(target + ".err"));
            QVERIFY2(note.contains(u"file: %1\n"_s.arg(shown)), qPrintable(note));
            QVERIFY2(note.contains(u"reason: not a fax page image"_s), qPrintable(note));
            QVERIFY2(lines[0].contains(u"%1: failed: not a fax page image"_s.arg(shown)),
                     qPrintable(lines[0]));
        }
    }

    // Under the journal every line carries its priority, Qt's own warnings
    // included: an image reader's complaint about a file is a warning of the
    // intake's log, and the file's failure an error.
    void qtWarningsGoToTheLog()
    {
        // A JPEG cut short: Qt's reader warns of it, and the page is stored
        // as far as it decodes.
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::white);
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QVERIFY(picture.save(&buffer, "JPEG"));
        }
        // Cuts the last quarter off. The JPEG header and the first part of the picture remain, so
        // the reader still recognises the file and complains only about the missing end.
        jpeg.chop(jpeg.size() / 4);
        QVERIFY(deliver(writeFile(u"cut.jpg"_s, jpeg), u"cut.jpg"_s));
        Service s;
        QVERIFY(startIntake(s, {}, 0, {{u"JOURNAL_STREAM"_s, u"8:12345"_s}}));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"cut.jpg"_s)); }, 20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));
        const QStringList lines = s.log.split(u'\n', Qt::SkipEmptyParts);
        // In the prefixes the journal understands, 3 is an error, 4 a warning and 6 plain
        // information. A line without one, such as a raw Qt message, fails here.
        for (const QString& line : lines)
            QVERIFY2(QRegularExpression(u"^<[2-7]>dorvexdb intake: "_s).match(line).hasMatch(),
                     qPrintable(line));
        QVERIFY2(
            lines.filter(QRegularExpression(
                             u"^<4>dorvexdb intake: Qt \\(qt\\.gui\\.imageio\\.jpeg\\): Corrupt JPEG data"_s))
                    .size() >= 1,
            qPrintable(s.log));
        QCOMPARE(lines.filter(u"<6>dorvexdb intake: cut.jpg: stored as fax "_s).size(), 1);
        QVERIFY2(lines.constFirst().startsWith(u"<6>dorvexdb intake: taking faxes from"_s),
                 qPrintable(s.log));
    }

    // While another writer holds the database, the fax cannot be stored:
    // the file stays in the spool and is stored on a later attempt.
    void refusedFaxStaysForALaterAttempt()
    {
        const QString path = m_dir->filePath(u"held.tif"_s);
        QVERIFY(writeFax(path, 3, QByteArray("HELD UP"), 51));
        {
            QSqlDatabase raw = m_t->rawConnection(u"holder"_s);
            QSqlQuery q(raw);
            // An exclusive lock on FAXIN is enough to stop the intake on the server, as it writes
            // a row there for each fax, and the lock keeps out readers as well. The embedded
            // engine has the whole database locked instead.
            if (TestDb::usePostgres()) {
                QVERIFY(q.exec(u"BEGIN"_s));
                QVERIFY2(q.exec(u"LOCK TABLE \"FAXIN\" IN ACCESS EXCLUSIVE MODE"_s),
                         qPrintable(q.lastError().text()));
            } else {
                QVERIFY2(q.exec(u"BEGIN EXCLUSIVE"_s), qPrintable(q.lastError().text()));
            }
            QVERIFY(deliver(path, u"held.tif"_s));
            Service s;
            QVERIFY(startIntake(s));
            QVERIFY2(s.waitForLog(u"held.tif: "_s), qPrintable(s.log));
            QVERIFY2(s.log.contains(u"left in the spool, tried again in 10 s"_s), qPrintable(s.log));
            QVERIFY(QFileInfo::exists(m_spool + u"/held.tif"_s));
            // Ends the transaction that held the lock and changes nothing, so the next attempt
            // finds the database as it was.
            QVERIFY(q.exec(u"ROLLBACK"_s));
            // Leaves time for the 10 seconds until the next attempt and for the storing itself.
            QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"held.tif"_s)); }, 30000),
                     qPrintable(s.log));
            QVERIFY(s.signalAndWait(SIGTERM));
        }
        // Called after the block has destroyed the connection and its query, as in faxes().
        QSqlDatabase::removeDatabase(u"holder"_s);
        const QList<Fax> stored = faxes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].storedPages, 3);
    }

    void nameClashInDoneKeepsBoth()
    {
        // Made in advance, so the intake finds a done/ that already holds a file it did not put
        // there.
        QVERIFY(QDir().mkpath(done()));
        QFile old(done(u"fax.tif"_s));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("stored last week");
        old.close();

        const QString first = m_dir->filePath(u"first.tif"_s);
        const QString second = m_dir->filePath(u"second.tif"_s);
        QVERIFY(writeFax(first, 2, QByteArray("FIRST"), 11));
        QVERIFY(writeFax(second, 3, QByteArray("SECOND"), 12));
        Service s;
        QVERIFY(startIntake(s));
        QVERIFY(deliver(first, u"fax.tif"_s));
        // The first file must have left the spool before the next one arrives under the same name,
        // or the rename in deliver() would fail.
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"fax-2.tif"_s)); }, 20000),
                 qPrintable(s.log));
        // A second file of the same name, later.
        QVERIFY(deliver(second, u"fax.tif"_s));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"fax-3.tif"_s)); }, 20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));

        QCOMPARE(contents(done(u"fax.tif"_s)), QByteArray("stored last week"));
        QCOMPARE(contents(done(u"fax-2.tif"_s)), contents(first));
        QCOMPARE(contents(done(u"fax-3.tif"_s)), contents(second));
        const QList<Fax> stored = faxes();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0].remoteId, u"FIRST"_s);
        QCOMPARE(stored[1].remoteId, u"SECOND"_s);
        QCOMPARE(stored[1].storedPages, 3);
    }

    void fileBeingWrittenIsNotTaken()
    {
        const QString whole = m_dir->filePath(u"whole.tif"_s);
        QVERIFY(writeFax(whole, 4, QByteArray("SLOW WRITER"), 21));
        const QByteArray data = contents(whole);
        Service s;
        QVERIFY(startIntake(s));
        QVERIFY(s.waitForLog(u"taking faxes"_s));

        // Written in place, a piece every 400 ms: the file is never left
        // unchanged for two seconds until it is complete.
        const QString path = m_spool + u"/slow.tif"_s;
        const int pieces = 8;
        for (int i = 0; i < pieces; ++i) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            // Multiplying before dividing makes the pieces join without a gap and the last one end
            // at the full size. For 1001 bytes they are 0 to 125, 125 to 250 and so on up to 875
            // to 1001.
            const qsizetype from = data.size() * i / pieces;
            const qsizetype to = data.size() * (i + 1) / pieces;
            f.write(data.mid(from, to - from));
            // Closing writes the piece out, so each round gives the file a new size and
            // modification time.
            f.close();
            QTest::qWait(400);
            QVERIFY2(QFileInfo::exists(path), qPrintable(s.log));
        }
        // With the 400 ms of the last round this is 1.4 seconds after the final change, still
        // short of the two seconds, so the file must not have moved.
        QTest::qWait(1000);
        QVERIFY2(QFileInfo::exists(path), "taken within a second of its last change");
        QCOMPARE(count(u"FAXMN"_s), 0);
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"slow.tif"_s)); }, 20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));
        const QList<Fax> stored = faxes();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].storedPages, 4);
        QCOMPARE(contents(done(u"slow.tif"_s)), data);
    }

    void stopSignalFinishesTheFaxInProgress_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void stopSignalFinishesTheFaxInProgress()
    {
        QFETCH(int, signal);
        const int files = 20;
        for (int i = 0; i < files; ++i) {
            const QString path = m_dir->filePath(u"f%1.tif"_s.arg(i));
            QVERIFY(writeFax(path, 4, "S" + QByteArray::number(i), quint32(100 + i)));
            QVERIFY(deliver(path, u"f%1.tif"_s.arg(i)));
        }
        Service s;
        // The delay slows each fax down, so files are still waiting when the signal comes. Without
        // it the intake could finish all twenty first, and the check for a spool that is not empty
        // would fail.
        QVERIFY(startIntake(s, {}, 30));
        // Signals only after one fax has gone through, so the stop falls in the middle of the work
        // and not in the start-up.
        QVERIFY2(s.waitForLog(u"stored as fax"_s), qPrintable(s.log));
        QVERIFY(s.signalAndWait(signal));
        QCOMPARE(s.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(s.process.exitCode(), 0);
        QVERIFY2(s.log.trimmed().endsWith(u"stopped"_s), qPrintable(s.log));

        // Stopped between faxes: each fax stored is in done/, and no file
        // left in the spool was stored.
        const QStringList left = filesIn(m_spool);
        const QStringList moved = filesIn(done());
        QVERIFY2(!left.isEmpty(), "the stop came only after every fax");
        QCOMPARE(left.size() + moved.size(), files);
        // Fax rows, FAXIN rows, log lines and moved files must agree. One more fax than files
        // would mean a stop between storing a fax and moving its file.
        QCOMPARE(count(u"FAXMN"_s), moved.size());
        QCOMPARE(count(u"FAXIN"_s), moved.size());
        QCOMPARE(s.log.count(u"stored as fax"_s), moved.size());
    }

    void journalTableIsAddedToAnOlderDatabase()
    {
        {
            QSqlDatabase raw = m_t->rawConnection(u"drop"_s);
            QSqlQuery q(raw);
            // Leaves the database as one made before FAXIN existed. The intake has to create the
            // table before it can store the fax.
            QVERIFY2(q.exec(u"DROP TABLE \"FAXIN\""_s), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(u"drop"_s);
        const QString path = m_dir->filePath(u"a.tif"_s);
        QVERIFY(writeFax(path, 1, QByteArray("OLDER"), 31));
        QVERIFY(deliver(path, u"a.tif"_s));
        Service s;
        QVERIFY(startIntake(s));
        QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(done(u"a.tif"_s)); }, 20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));
        QCOMPARE(count(u"FAXIN"_s), 1);
        QCOMPARE(faxes().value(0).remoteId, u"OLDER"_s);
    }

    // With AUTOROUTE on, a fax from a sender with a rule arrives dispatched
    // by the intake's login; a fax from a sender without one stays new.
    void senderRuleDispatchesTheFax_data()
    {
        QTest::addColumn<QStringList>("extraArgs");
        QTest::addColumn<QString>("envLogin"); // DORVEX_INTAKE_LOGIN, unset when empty
        QTest::addColumn<QString>("routedBy");
        QTest::newRow("default login") << QStringList{} << QString() << u"AUTOROUTE"_s;
        // The login reaches the tables in capitals whatever its source: "night desk" is stored as
        // NIGHT DESK.
        QTest::newRow("login from the environment") << QStringList{} << u"night desk"_s << u"NIGHT DESK"_s;
        QTest::newRow("--login over the environment")
            << QStringList{u"--login"_s, u"intake1"_s} << u"night desk"_s << u"INTAKE1"_s;
    }
    void senderRuleDispatchesTheFax()
    {
        QFETCH(QStringList, extraArgs);
        QFETCH(QString, envLogin);
        QFETCH(QString, routedBy);
        Database& db = m_t->db();
        const auto append = [&](const QString& alias, const QList<std::pair<QString, QString>>& values) {
            Table t(db, alias);
            t.open();
            t.append();
            for (const auto& [field, value] : values)
                t.field(field).setString(value);
            QVERIFY(t.post());
        };
        {
            // Filled by hand because the helper above sets strings only, and two of these fields
            // are Booleans.
            Table cf(db, u"FAXCF"_s);
            cf.open();
            cf.append();
            cf.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
            cf.field(u"AUTOROUTE"_s).setBoolean(true);
            cf.field(u"DCCLIMAT"_s).setBoolean(true);
            QVERIFY(cf.post());
        }
        // The rule below names its user as ANN. The full name given here is what the dispatched
        // copy must show in LONGN.
        append(u"FAXUSR"_s, {{u"USER"_s, u"ANN"_s}, {u"FULLNAME"_s, u"Ann Archer"_s}});
        append(u"FAXAR"_s, {{u"REMOTEID"_s, u"ACME LEGAL"_s},
                            {u"CLIMAT"_s, u"M-100"_s},
                            {u"TYPE"_s, u"Invoice"_s},
                            {u"USERS"_s, u"ANN\r\n"_s}});
        db.close(); // the intake is the only writer from here on

        // The second sender begins with the id of the rule and adds " 2", so a match on the
        // beginning alone would wrongly dispatch it.
        for (const auto& [name, sender] :
             {std::pair{"legal.tif", "ACME LEGAL"}, {"other.tif", "ACME LEGAL 2"}}) {
            const QString file = QString::fromLatin1(name);
            QVERIFY(writeFax(m_dir->filePath(file), 2, QByteArray(sender), 7));
            QVERIFY(deliver(m_dir->filePath(file), file));
        }
        Service s;
        QList<std::pair<QString, QString>> env;
        if (!envLogin.isEmpty())
            env.append({u"DORVEX_INTAKE_LOGIN"_s, envLogin});
        QVERIFY(startIntake(s, extraArgs, 0, env));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return QFileInfo::exists(done(u"legal.tif"_s)) &&
                                QFileInfo::exists(done(u"other.tif"_s));
                     },
                     20000),
                 qPrintable(s.log));
        QVERIFY(s.signalAndWait(SIGTERM));

        const QString conn = u"check%1"_s.arg(++m_connections);
        {
            QSqlDatabase raw = m_t->rawConnection(conn);
            QSqlQuery q(raw);
            QVERIFY(q.exec(u"SELECT \"REMOTEID\", \"STATUS\", \"ROUTEDBY\", \"CLIMAT\", \"TYPE\", \"FAXID\" "
                           "FROM \"FAXMN\" ORDER BY \"REMOTEID\""_s));
            QStringList rows;
            qint64 routedFax = 0;
            while (q.next()) {
                rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString(), q.value(4).toString()}
                            .join(u'|');
                // Status B marks the dispatched fax, and its id is kept to check that the FAXRT
                // row belongs to it. The other fax stays at A.
                if (q.value(1).toString() == u"B"_s)
                    routedFax = q.value(5).toLongLong();
            }
            QCOMPARE(rows,
                     (QStringList{u"ACME LEGAL|B|%1|M-100|Invoice"_s.arg(routedBy), u"ACME LEGAL 2|A|||"_s}));
            QVERIFY(q.exec(
                u"SELECT \"FAXID\", \"SHORTN\", \"LONGN\", \"ROUTEDBY\", \"STATUS\" FROM \"FAXRT\""_s));
            QStringList copies;
            while (q.next())
                copies << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                      q.value(3).toString(), q.value(4).toString()}
                              .join(u'|');
            // The whole list is compared, so this also shows that the second fax got no copy.
            QCOMPARE(copies, QStringList{u"%1|ANN|Ann Archer|%2|A"_s.arg(routedFax).arg(routedBy)});
        }
        QSqlDatabase::removeDatabase(conn);
        const QStringList legal = s.log.split(u'\n', Qt::SkipEmptyParts).filter(u"legal.tif"_s);
        QCOMPARE(legal.size(), 1);
        QVERIFY2(legal[0].contains(u"routed by the rule for \"ACME LEGAL\" to 1 user"_s),
                 qPrintable(legal[0]));
        const QStringList other = s.log.split(u'\n', Qt::SkipEmptyParts).filter(u"other.tif"_s);
        QCOMPARE(other.size(), 1);
        QVERIFY2(!other[0].contains(u"routed"_s), qPrintable(other[0]));
    }

    // Killed at random moments and started again, the intake stores each
    // file exactly once: every file ends in done/ under its own name, every
    // fax has all its pages, and no file gives two faxes.
    void killedAndRestartedStoresEachFileOnce()
    {
        // A given seed repeats the files and the waiting times. Where a kill strikes inside the
        // intake still depends on the speed of the machine.
        const quint32 seed = qEnvironmentVariableIsSet("DORVEX_TEST_SEED")
                                 ? qEnvironmentVariable("DORVEX_TEST_SEED").toUInt()
                                 : QRandomGenerator::global()->generate();
        qInfo("kill loop seed %u (set DORVEX_TEST_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        const int files = 60;
        // The sender text is unique to each file and serves as its identity in the database, where
        // the file name is not checked. That is how a fax stored twice is noticed.
        QHash<QString, int> pagesOf;         // remote id -> pages
        QHash<QString, QByteArray> original; // name -> contents
        for (int i = 0; i < files; ++i) {
            const QString name = u"fax%1.tif"_s.arg(i, 3, 10, QChar(u'0'));
            const QString sender = u"LOOP %1"_s.arg(i, 3, 10, QChar(u'0'));
            // bounded(3) gives 0, 1 or 2, so each fax has 3 to 5 pages.
            const int pages = 3 + int(random.bounded(3));
            const QString path = m_dir->filePath(name);
            QVERIFY(writeFax(path, pages, sender.toLatin1(), random.generate()));
            pagesOf.insert(sender, pages);
            original.insert(name, contents(path));
            QVERIFY(deliver(path, name));
        }

        const int minRounds = 50;
        const int maxRounds = 400;
        int rounds = 0;
        int roundsWithProgress = 0; // rounds in which a fax was stored or moved
        int roundsWithFilesWaiting = 0;
        int storedLines = 0;
        int recovered = 0; // found stored but not moved after a kill
        QElapsedTimer elapsed;
        elapsed.start();
        // Goes on for at least 50 rounds even when the spool is empty sooner, so kills also hit an
        // intake with nothing left to do. The upper limit turns a file that is never finished into
        // a failure instead of an endless loop.
        while (rounds < minRounds || !filesIn(m_spool).isEmpty()) {
            QVERIFY2(rounds < maxRounds, "the spool did not empty");
            ++rounds;
            if (!filesIn(m_spool).isEmpty())
                ++roundsWithFilesWaiting;
            Service s;
            QVERIFY(startIntake(s, {}, 40));
            // Between 100 and 1099 ms, so some kills fall into the start-up and others into the
            // middle of a fax.
            QTest::qWait(100 + int(random.bounded(1000)));
            // SIGKILL can't be caught, so the intake gets no chance to tidy up, and QProcess
            // reports the end as a crash.
            QVERIFY(s.signalAndWait(SIGKILL));
            QCOMPARE(s.process.exitStatus(), QProcess::CrashExit);
            // This text is also part of "already stored as fax", so recovered files are counted
            // here too and are taken off in the summary. Three matches with one of them "already"
            // mean two new faxes.
            const int stored = int(s.log.count(u"stored as fax"_s));
            recovered += int(s.log.count(u"already stored as fax"_s));
            storedLines += stored;
            if (stored > 0)
                ++roundsWithProgress;
        }
        qInfo(
            "kill loop: %d rounds of kill -9 in %.1f s (%d with files waiting, %d in which faxes were stored "
            "or moved); %d faxes stored, %d found stored but not yet moved after a kill and moved on restart",
            rounds, double(elapsed.elapsed()) / 1000.0, roundsWithFilesWaiting, roundsWithProgress,
            storedLines - recovered, recovered);

        QCOMPARE(filesIn(failed()), QStringList());
        const QStringList inDone = filesIn(done());
        QCOMPARE(inDone.size(), files);
        // A file filed under a changed name, such as fax001-2.tif, has no entry in original and
        // compares with empty contents, so it fails here as well.
        for (const QString& name : inDone)
            QVERIFY2(original.value(name) == contents(done(name)), qPrintable(name));
        // Sorted by id, so the last entry has the highest. On the server, 60 faxes with a highest
        // id of 67 mean 7 ids that were used up and lost.
        const QList<Fax> stored = faxes();
        QCOMPARE(stored.size(), files);
        QSet<QString> senders;
        for (const Fax& fax : stored) {
            QVERIFY2(pagesOf.contains(fax.remoteId), qPrintable(fax.remoteId));
            QVERIFY2(!senders.contains(fax.remoteId), qPrintable(u"stored twice: "_s + fax.remoteId));
            senders.insert(fax.remoteId);
            QCOMPARE(fax.pages, pagesOf.value(fax.remoteId));
            QCOMPARE(fax.storedPages, fax.pages);
        }
        qint64 pages = 0;
        for (const int n : std::as_const(pagesOf))
            pages += n;
        // faxes() looks only at page records named after an existing fax. Pages left behind by a
        // fax that was never completed show up only in this total.
        QCOMPARE(count(u"FAXIMG"_s), pages); // no page of a fax rolled back
        QCOMPARE(count(u"FAXIN"_s), qint64(files));
        qInfo("kill loop: %d files in done/, %d faxes with %lld pages, each stored once", int(inDone.size()),
              int(stored.size()), pages);
        // The server hands out each fax id once, so the ids missing below
        // the highest are faxes whose transaction a kill rolled back.
        if (TestDb::usePostgres())
            qInfo("kill loop: %lld fax ids left unused by kills inside a fax's transaction",
                  stored.constLast().id - qint64(stored.size()));
    }
};

// QImage writes and reads pictures without a QGuiApplication, so these tests need no display
// either.
QTEST_GUILESS_MAIN(TestIntake)
#include "TestIntake.moc"
