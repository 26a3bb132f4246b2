#include "AdminTool.h"
#include "FaxTiff.h"
#include "Table.h"
#include "TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSemaphore>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <tiffvers.h>

#include <atomic>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The admin tool as scripts use it: its command line, its exit codes and
// what it leaves in the database. Run once per engine.
class TestDorvexDb : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    std::unique_ptr<TestDb> m_t;

    static QString imagesDir()
    {
        return QDir::cleanPath(QStringLiteral(DORVEX_SOURCE_DIR) + u"/../shared/testdata/images"_s);
    }

    static Result runTool(const QStringList& args)
    {
        QProcess p;
        p.start(QStringLiteral(DORVEXDB_BINARY), args);
        Result r;
        if (!p.waitForFinished(300000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // "dorvexdb COMMAND <this database> args..."
    Result tool(const QString& command, const QStringList& args = {})
    {
        QStringList all{command};
        all += m_t->locationArgs();
        all += args;
        return runTool(all);
    }

    // Data rows of a dump (the header dropped), each split into its columns.
    QList<QStringList> dumpRows(const QString& table, const QString& tag = {})
    {
        const Result r = tool(u"dump"_s, tag.isEmpty() ? QStringList{table} : QStringList{table, u"--tag"_s, tag});
        if (r.exitCode != 0)
            qWarning("dump failed: %s", qPrintable(r.err));
        QList<QStringList> rows;
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            rows << lines[i].split(u'\t');
        return rows;
    }

    QString smallTiff(const QString& name, int width = 64, int height = 32)
    {
        QImage img(width, height, QImage::Format_Mono);
        img.fill(0);
        for (int x = 0; x < width; x += 3)
            img.setPixel(x, height / 2, 1);
        const QByteArray data = FaxTiff::writeG4Page(img, 204, 196, nullptr);
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }

    // A full-size fine page of typed-looking lines: letters of a few random
    // strokes, so that it codes to tens of kilobytes as a real page does.
    static QByteArray textPage()
    {
        QImage img(1728, 2200, QImage::Format_Mono);
        img.fill(0);
        QRandomGenerator random(42);
        const auto fill = [&](int x, int y, int w, int h) {
            for (int j = y; j < y + h; ++j)
                for (int i = x; i < x + w; ++i)
                    img.setPixel(i, j, 1);
        };
        for (int line = 120; line + 30 < img.height() - 120; line += 44) {
            for (int x = 100; x + 14 < img.width() - 100; x += 14) {
                if (random.bounded(6) == 0)
                    continue; // a space
                for (int stroke = 0; stroke < 3; ++stroke) {
                    const bool upright = random.bounded(2) == 0;
                    const int w = upright ? 3 : 4 + int(random.bounded(7));
                    const int h = upright ? 8 + int(random.bounded(17)) : 3;
                    fill(x + int(random.bounded(12 - std::min(w, 11))), line + int(random.bounded(27 - h)), w,
                         h);
                }
            }
        }
        return FaxTiff::writeG4Page(img, 204, 196, nullptr);
    }

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_t = std::make_unique<TestDb>();
    }
    void cleanup() { m_t.reset(); }

    void initCreatesTablesOnceOnly()
    {
        const Result first = tool(u"init"_s);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        const Result dump = tool(u"dump"_s, {u"FAXMN"_s, u"--tag"_s, u"RTDISP"_s});
        QCOMPARE(dump.exitCode, 0);
        QVERIFY(dump.out.startsWith(u"RECNO\tMARK\tFAXID\tRECDATE\tRECTIME\tREMOTEID\tPAGES\tSTATUS\t"_s));
        QCOMPARE(dump.out.count(u'\n'), 1);

        const Result second = tool(u"init"_s);
        QCOMPARE(second.exitCode, 1);
        QVERIFY2(second.err.contains(u"nothing was changed"_s), qPrintable(second.err));
    }

    void badUse_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("withDatabase");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no command") << QStringList{} << false << 2 << u"Usage"_s;
        QTest::newRow("unknown command") << QStringList{u"frobnicate"_s, u"x"_s} << false << 2
                                         << u"unknown command"_s;
        QTest::newRow("missing data path") << QStringList{u"init"_s} << false << 2 << u"missing DATA_PATH"_s;
        QTest::newRow("unknown option") << QStringList{u"init"_s, u"x"_s, u"--bogus"_s} << false << 2
                                        << u"bogus"_s;
        QTest::newRow("missing directory") << QStringList{u"init"_s, u"/nonexistent/dir"_s} << false << 1
                                           << u"does not exist"_s;
        QTest::newRow("unreachable server")
            << QStringList{u"dump"_s, u"db"_s, u"FAXMN"_s, u"--server"_s, u"127.0.0.1:1"_s} << false << 1
            << u"Could not connect to server: 127.0.0.1:1"_s;
        QTest::newRow("server address naming another database")
            << QStringList{u"init"_s, u"db"_s, u"--server"_s,
                           u"host=127.0.0.1 port=1 dbname=postgres password=pw"_s}
            << false << 1 << u"names a database"_s;
        QTest::newRow("ingest without files") << QStringList{u"ingest"_s, u"@"_s, u"--remote-id"_s, u"X"_s}
                                              << true << 2 << u"FILE"_s;
        QTest::newRow("user add without full name") << QStringList{u"user"_s, u"@"_s, u"add"_s, u"BOB"_s} << true
                                                    << 2 << u"FULL_NAME"_s;
        QTest::newRow("unknown action") << QStringList{u"group"_s, u"@"_s, u"rename"_s, u"X"_s} << true << 2
                                        << u"unknown action"_s;
        QTest::newRow("unknown table") << QStringList{u"dump"_s, u"@"_s, u"NOSUCH"_s} << true << 1
                                       << u"NOSUCH"_s;
        QTest::newRow("unknown tag") << QStringList{u"dump"_s, u"@"_s, u"FAXMN"_s, u"--tag"_s, u"NOTAG"_s} << true
                                     << 1 << u"NOTAG"_s;
        QTest::newRow("ingest a missing file")
            << QStringList{u"ingest"_s, u"@"_s, u"--remote-id"_s, u"X"_s, u"/nonexistent.tif"_s} << true << 1
            << u"/nonexistent.tif"_s;
    }
    void badUse()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, withDatabase);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        if (withDatabase) {
            m_t->create();
            // "@" stands for this test's database.
            const qsizetype at = args.indexOf(u"@"_s);
            args.removeAt(at);
            const QStringList location = m_t->locationArgs();
            for (qsizetype i = location.size() - 1; i >= 0; --i)
                args.insert(at, location[i]);
        }
        const Result r = runTool(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void ingestWellFormedImages_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("type");
        const QList<std::tuple<const char*, int, const char*>> files{
            {"tm_group3_1d.tif", 1, "TIF"},           {"tm_group3_1d_fill.tif", 1, "TIF"},
            {"tm_group3_2d.tif", 1, "TIF"},           {"tm_group3_2d_fill.tif", 1, "TIF"},
            {"tm_group3_2d_lsb2msb.tif", 1, "TIF"},   {"tm_group4.tif", 1, "TIF"},
            {"tm_G32DS.tif", 1, "TIF"},               {"tm_packbits-fillorder-2.tif", 1, "TIF"},
            {"pillow_g4-multi.tiff", 3, "TIF"},       {"pillow_g4-fillorder-test.tif", 1, "TIF"},
            {"pillow_hopper_g4.tif", 1, "TIF"},       {"pillow_pport_g4.tif", 1, "TIF"},
            {"pillow_g4_orientation_6.tif", 1, "TIF"}, {"pillow_compression.tif", 2, "TIF"},
            {"pillow_multipage.tiff", 3, "TIF"},      {"libtiff_testfax4.tiff", 1, "TIF"},
            {"libtiff_miniswhite-1c-1b.tiff", 1, "TIF"},
            // A bogus strip byte count that libtiff recomputes from the file:
            // the whole page decodes, so the fax is kept.
            {"tm_CCITT-G4-300dpi-StripByteCounts0.tif", 1, "TIF"},
            {"pillow_hopper.png", 1, "PNG"},          {"pillow_hopper.jpg", 1, "JPG"},
            {"pillow_hopper.gif", 1, "GIF"},          {"pillow_hopper.bmp", 1, "BMP"},
            {"pillow_pal1.bmp", 1, "BMP"},
        };
        for (const auto& [name, pages, type] : files)
            QTest::newRow(name) << QString::fromLatin1(name) << pages << QString::fromLatin1(type);
        // Needs the decoder fix of libtiff 4.7.1; older versions cannot read it.
        if (TIFFLIB_AT_LEAST(4, 7, 1))
            QTest::newRow("libtiff_testfax3_bug54_1dnoEOL.tif") << u"libtiff_testfax3_bug54_1dnoEOL.tif"_s << 1
                                                                << u"TIF"_s;
    }
    void ingestWellFormedImages()
    {
        QFETCH(QString, file);
        QFETCH(int, pages);
        QFETCH(QString, type);
        if (!QFileInfo(imagesDir()).isDir())
            QSKIP("the shared image test data is not here");
        m_t->create();
        const Result r = tool(u"ingest"_s, {u"--remote-id"_s, u"+1 555 0100"_s, imagesDir() + u'/' + file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const qint64 id = r.out.trimmed().toLongLong();
        QCOMPARE(id, 1);

        const QList<QStringList> faxes = dumpRows(u"FAXMN"_s);
        QCOMPARE(faxes.size(), 1);
        QCOMPARE(faxes[0][2], u"1"_s);                 // FAXID
        QCOMPARE(faxes[0][5], u"+1 555 0100"_s);       // REMOTEID
        QCOMPARE(faxes[0][6], QString::number(pages)); // PAGES
        QCOMPARE(faxes[0][7], u"A"_s);                 // STATUS
        const QString faxName = faxes[0].last();

        Table img(m_t->db(), u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        int seen = 0;
        for (bool ok = img.first(); ok; ok = img.next()) {
            ++seen;
            QCOMPARE(img.text(u"FAXNAME"_s), faxName + u".%1"_s.arg(seen, 3, 10, QChar(u'0')));
            QCOMPARE(img.text(u"ITYPE"_s), type);
            const QByteArray data = img.field(u"IMAGE"_s).asBytes();
            if (type == u"TIF"_s) {
                // Each page is a single-page Group 4 TIFF of its own.
                QString error;
                const QList<FaxTiff::FaxPage> decoded = FaxTiff::readPages(data, &error);
                QVERIFY2(decoded.size() == 1, qPrintable(error));
                QCOMPARE(decoded[0].image.depth(), 1);
            } else {
                QFile original(imagesDir() + u'/' + file);
                QVERIFY(original.open(QIODevice::ReadOnly));
                QCOMPARE(data, original.readAll()); // stored as it came
            }
        }
        QCOMPARE(seen, pages);
    }

    void ingestRejectsBadFiles_data()
    {
        QTest::addColumn<QStringList>("files");
        for (const char* name :
             {"tm_ccitt_tolessrows.tif", "tm_incorrect-compression-rle-as-g3.tif", "pillow_crash-0da013a13571cc8eb457a39fee8db18f8a3c7127.tif",
              "pillow_libtiff_segfault.tif", "pillow_oom-225817ca0f8c663be7ab4b9e717b02c661e66834.tif",
              "pillow_seek_too_large.tif", "libtiff_testfax3_bug_513.tiff", "libtiff_miniswhite-1c-1b.g3",
              // Formats Qt's image readers do not decode: a clear error, not a page.
              "pillow_pil184.pcx", "pillow_200x32_rgb_tl_rle.tga", "pillow_200x32_p_bl_raw.tga"})
            QTest::newRow(name) << QStringList{QString::fromLatin1(name)};
        if (!TIFFLIB_AT_LEAST(4, 7, 1))
            QTest::newRow("1-D fax without EOL codes on an older libtiff")
                << QStringList{u"libtiff_testfax3_bug54_1dnoEOL.tif"_s};
        QTest::newRow("a good file before a bad one writes nothing")
            << QStringList{u"tm_group4.tif"_s, u"pillow_seek_too_large.tif"_s};
    }
    void ingestRejectsBadFiles()
    {
        QFETCH(QStringList, files);
        if (!QFileInfo(imagesDir()).isDir())
            QSKIP("the shared image test data is not here");
        m_t->create();
        QStringList args{u"--remote-id"_s, u"X"_s};
        for (const QString& f : files)
            args << imagesDir() + u'/' + f;
        const Result r = tool(u"ingest"_s, args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(files.last()), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QCOMPARE(dumpRows(u"FAXMN"_s).size(), 0);
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), 0);
    }

    void parallelIngestsGetDistinctIds()
    {
        m_t->create();
        const QString page = smallTiff(u"page.tif"_s);
        const int processes = 4;
        const int each = 5;
        QList<QProcess*> running;
        for (int p = 0; p < processes; ++p) {
            auto* proc = new QProcess(this);
            // Each process runs a short shell-free loop of ingests through
            // the tool's own command line, several at once.
            QStringList args{u"ingest"_s};
            args += m_t->locationArgs();
            args << u"--remote-id"_s << u"P%1"_s.arg(p) << page;
            proc->setProperty("args", args);
            running << proc;
        }
        QList<qint64> ids;
        for (int round = 0; round < each; ++round) {
            for (QProcess* proc : running)
                proc->start(QStringLiteral(DORVEXDB_BINARY), proc->property("args").toStringList());
            for (QProcess* proc : running) {
                QVERIFY(proc->waitForFinished(60000));
                QVERIFY2(proc->exitCode() == 0, proc->readAllStandardError().constData());
                ids << proc->readAllStandardOutput().trimmed().toLongLong();
            }
        }
        QSet<qint64> distinct(ids.cbegin(), ids.cend());
        QCOMPARE(distinct.size(), processes * each);
        QCOMPARE(*std::min_element(ids.cbegin(), ids.cend()), 1);
        QCOMPARE(*std::max_element(ids.cbegin(), ids.cend()), processes * each);
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), processes * each);
    }

    // A dispatcher keeps posting to FAXMN while a long fax is stored. On
    // the server the ingest stops half-way, its transaction open, until the
    // posts and another ingest are done: its rows must hold up nobody. The
    // embedded engine has one writer at a time: the posts start while the
    // ingest runs and wait for it within their lock attempts.
    void postsGoOnDuringALargeIngest()
    {
        m_t->create();
        AdminTool here(m_t->dataPath(), m_t->serverId());
        const QByteArray page = textPage();
        QVERIFY(page.size() > 10000);
        QCOMPARE(here.ingest(u"FIRST"_s, {{page, u"TIF"_s}}), 1);

        const int pages = 300;
        const bool server = TestDb::usePostgres();
        QSemaphore midway;
        QSemaphore resume;
        std::atomic<bool> ingestDone = false;
        qint64 largeId = 0;
        QString ingestError;
        qint64 ingestMs = 0;
        std::unique_ptr<QThread> intake(QThread::create([&] {
            try {
                AdminTool tool(m_t->dataPath(), m_t->serverId());
                tool.setPageStoredHook([&](int stored) {
                    if (server && stored == pages / 2) {
                        midway.release();
                        resume.tryAcquire(1, 60000);
                    } else if (!server && stored == 1) {
                        midway.release();
                    }
                });
                QList<AdminTool::PageImage> fax(pages, {page, u"TIF"_s});
                QElapsedTimer timer;
                timer.start();
                largeId = tool.ingest(u"LARGE"_s, fax);
                ingestMs = timer.elapsed();
            } catch (const DbError& e) {
                ingestError = e.message();
            }
            ingestDone = true;
            midway.release();
        }));
        intake->start();
        QVERIFY(midway.tryAcquire(1, 120000));
        const bool postedDuringIngest = !ingestDone;

        QString postError;
        qint64 otherId = 0;
        try {
            Table fax(m_t->db(), u"FAXMN"_s);
            fax.open();
            fax.selectTag(u"FAXID"_s);
            for (int round = 1; round <= 3; ++round) {
                QVERIFY(fax.seek(1));
                fax.edit();
                fax.field(u"NOTES"_s).setString(u"round %1"_s.arg(round));
                fax.field(u"STATUS"_s).setString(u"B"_s);
                QVERIFY(fax.post());
            }
            if (server) {
                AdminTool another(m_t->dataPath(), m_t->serverId());
                otherId = another.ingest(u"OTHER"_s, {{page, u"TIF"_s}});
            }
        } catch (const DbError& e) {
            postError = e.message();
        }
        resume.release();
        QVERIFY(intake->wait(120000));
        QVERIFY2(postError.isEmpty(), qPrintable(postError));
        QVERIFY2(ingestError.isEmpty(), qPrintable(ingestError));
        QVERIFY(postedDuringIngest);
        qInfo("the %d-page ingest took %lld ms", pages, ingestMs);

        QList<QStringList> faxes = dumpRows(u"FAXMN"_s, u"FAXID"_s);
        QCOMPARE(faxes.size(), server ? 3 : 2);
        QCOMPARE(faxes[0].mid(2, 1), QStringList{u"1"_s});
        QCOMPARE(faxes[0][7], u"B"_s);
        QVERIFY(faxes[0].contains(u"round 3"_s));
        QSet<qint64> ids{1, largeId};
        if (server)
            ids.insert(otherId);
        QCOMPARE(ids.size(), server ? 3 : 2);
        for (const QStringList& row : faxes) {
            if (row[2].toLongLong() == largeId)
                QCOMPARE(row[6], QString::number(pages));
        }
        QCOMPARE(dumpRows(u"FAXIMG"_s).size(), 1 + pages + (server ? 1 : 0));
    }

    // A user who may read the data directory but not write it dumps the
    // database, and leaves the directory as it was. As root the tool runs
    // as nobody, since root may write whatever the modes say.
    void readOnlyDatabaseIsDumped_data()
    {
        QTest::addColumn<qint64>("fileSystem");
        QTest::addColumn<bool>("fileWritable");
        QTest::newRow("written on a local disk (log)") << qint64(0xEF53) << false;
        QTest::newRow("written on a network share (rollback journal)") << qint64(0x6969) << false;
        // The journals could not be made beside it.
        QTest::newRow("a writable file in a directory that is not") << qint64(0xEF53) << true;
    }
    void readOnlyDatabaseIsDumped()
    {
        QFETCH(qint64, fileSystem);
        QFETCH(bool, fileWritable);
        if (TestDb::usePostgres())
            QSKIP("the server keeps no files in the data directory");
        QStringList asReader;
        if (geteuid() == 0) {
            const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
            if (setpriv.isEmpty())
                QSKIP("setpriv is needed to run the tool as an unprivileged user");
            asReader << setpriv << u"--reuid=65534"_s << u"--regid=65534"_s << u"--clear-groups"_s << u"--"_s;
        }
        Database& db = m_t->db();
        db.setFileSystemProbe([fileSystem](const QString&) { return std::optional<qint64>(fileSystem); });
        m_t->create();
        {
            Table fax(db, u"FAXMN"_s);
            fax.open();
            fax.append();
            fax.field(u"FAXID"_s).setInteger(41);
            fax.field(u"REMOTEID"_s).setString(u"+1 555 0199"_s);
            QVERIFY(fax.post());
        }
        db.close();
        const QString dir = QDir::cleanPath(m_t->dataPath());
        const QString file = dir + u'/' + Database::databaseFileName();
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{Database::databaseFileName()});
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        QFile::Permissions fileMode = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        if (fileWritable)
            fileMode |= QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        QVERIFY(QFile::setPermissions(file, fileMode));
        QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const auto runAsReader = [&](const QStringList& args) {
            QStringList all = asReader;
            all << QStringLiteral(DORVEXDB_BINARY) << args;
            QProcess p;
            p.start(all.takeFirst(), all);
            Result r;
            if (p.waitForFinished(60000)) {
                r.exitCode = p.exitCode();
                r.out = QString::fromUtf8(p.readAllStandardOutput());
                r.err = QString::fromUtf8(p.readAllStandardError());
            }
            return r;
        };
        const Result dump = runAsReader({u"dump"_s, dir, u"FAXMN"_s});
        const Result write = runAsReader({u"user"_s, dir, u"add"_s, u"BOB"_s, u"Bob Stone"_s});
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY2(dump.exitCode == 0, qPrintable(dump.err));
        QVERIFY2(dump.out.contains(u"\t41\t"_s) && dump.out.contains(u"+1 555 0199"_s), qPrintable(dump.out));
        // The reader really cannot write, and is told so in the tool's words.
        QCOMPARE(write.exitCode, 1);
        QVERIFY2(write.err.contains(Database::readOnlyMessage()), qPrintable(write.err));
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{Database::databaseFileName()});
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY(original.readAll() == bytes);
    }

    // Faxes stored by other means (an older version, another component)
    // keep their ids: the next ingest numbers after the highest.
    void ingestNumbersAfterFaxesStoredOtherwise()
    {
        m_t->create();
        AdminTool tool(m_t->dataPath(), m_t->serverId());
        QCOMPARE(tool.ingest(u"FIRST"_s, {{textPage(), u"TIF"_s}}), 1);
        Table fax(m_t->db(), u"FAXMN"_s);
        fax.open();
        fax.append();
        fax.field(u"FAXID"_s).setInteger(41);
        QVERIFY(fax.post());
        QCOMPARE(tool.ingest(u"NEXT"_s, {{textPage(), u"TIF"_s}}), 42);
        QCOMPARE(tool.ingest(u"AFTER"_s, {{textPage(), u"TIF"_s}}), 43);
    }

    void peopleAndGroups()
    {
        m_t->create();
        QCOMPARE(tool(u"user"_s, {u"add"_s, u"bob"_s, u"Bob Stone"_s}).exitCode, 0);
        QCOMPARE(tool(u"user"_s, {u"add"_s, u"BOBBY"_s, u"Bobby Fox"_s}).exitCode, 0);
        const Result twice = tool(u"user"_s, {u"add"_s, u"BOB"_s, u"Again"_s});
        QCOMPARE(twice.exitCode, 1);
        QVERIFY(twice.err.contains(u"exists"_s));
        QCOMPARE(tool(u"group"_s, {u"add"_s, u"sales"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"SALES"_s, u"bob"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"SALES"_s, u"BOBBY"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"add"_s, u"NOGROUP"_s, u"BOB"_s}).exitCode, 1);
        QCOMPARE(tool(u"personnel"_s, {u"add"_s, u"bob"_s, u"--out"_s, u"--email"_s, u"bob@example.com"_s}).exitCode,
                 0);
        QCOMPARE(tool(u"personnel"_s, {u"add"_s, u"BOBBY"_s}).exitCode, 0);

        const QList<QStringList> users = dumpRows(u"FAXUSR"_s, u"USER"_s);
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].mid(2), (QStringList{u"BOB"_s, u"Bob Stone"_s}));
        const QList<QStringList> staff = dumpRows(u"FAXEE"_s);
        QCOMPARE(staff[0].mid(2, 3), (QStringList{u"BOB"_s, u"O"_s, u"bob@example.com"_s}));
        QCOMPARE(staff[1].mid(2, 3), (QStringList{u"BOBBY"_s, u"I"_s, QString()}));

        // Removing BOB leaves BOBBY, whose name only begins the same way.
        QCOMPARE(tool(u"member"_s, {u"remove"_s, u"SALES"_s, u"BOB"_s}).exitCode, 0);
        QCOMPARE(tool(u"member"_s, {u"remove"_s, u"SALES"_s, u"BOB"_s}).exitCode, 1);
        QCOMPARE(tool(u"user"_s, {u"remove"_s, u"BOB"_s}).exitCode, 0);
        const QList<QStringList> after = dumpRows(u"FAXUSR"_s, u"USER"_s);
        QCOMPARE(after[0][1], u"*"_s); // marked, still listed
        QCOMPARE(after[1][1], QString());
        const QList<QStringList> members = dumpRows(u"FAXUG"_s, u"GROUP"_s);
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0][1] + members[0][3], u"*BOB"_s);
        QCOMPARE(members[1][1] + members[1][3], u"BOBBY"_s);
    }

    void sampleIsACompleteSite()
    {
        const Result r = tool(u"sample"_s);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(u"12 faxes"_s));

        Database& db = m_t->db();
        db.open();
        Table cf(db, u"FAXCF"_s);
        cf.open();
        QVERIFY(cf.first());
        QVERIFY(!cf.text(u"FAXUNIT"_s).isEmpty());
        QVERIFY(!cf.text(u"FAXLOGIN"_s).isEmpty());
        QVERIFY(!cf.text(u"FAXPATH"_s).isEmpty());
        if (!TestDb::usePostgres())
            QVERIFY(QFileInfo(cf.text(u"FAXPATH"_s)).isDir());
        QVERIFY(cf.text(u"FTYPE"_s).contains(u"\r\n"_s));
        QCOMPARE(cf.field(u"NFCOLOR"_s).asInteger(), 4259584);

        // Every fax has all its pages, named by the page rule.
        QMap<QString, int> statuses;
        int normalResolution = 0;
        Table fax(db, u"FAXMN"_s);
        fax.open();
        fax.selectTag(u"RTDISP"_s);
        Table img(db, u"FAXIMG"_s);
        img.open();
        img.selectTag(u"FAXNAME"_s);
        for (bool ok = fax.first(); ok; ok = fax.next()) {
            statuses[fax.text(u"STATUS"_s)]++;
            const int pages = int(fax.field(u"PAGES"_s).asInteger());
            QVERIFY(pages >= 1 && pages <= 4);
            for (int p = 1; p <= pages; ++p) {
                const QString key = fax.text(u"FAXNAME"_s) + u".%1"_s.arg(p, 3, 10, QChar(u'0'));
                QVERIFY2(img.seek(key), qPrintable(key));
                const QList<FaxTiff::FaxPage> decoded = FaxTiff::readPages(img.field(u"IMAGE"_s).asBytes(), nullptr);
                QCOMPARE(decoded.size(), 1);
                QCOMPARE(decoded[0].image.width(), 1728);
                if (qRound(decoded[0].yDpi) == 98)
                    ++normalResolution;
            }
        }
        QVERIFY(statuses[u"A"_s] > 0 && statuses[u"B"_s] > 0 && statuses[u"C"_s] > 0);
        QCOMPARE(statuses[u"A"_s] + statuses[u"B"_s] + statuses[u"C"_s], 12);
        QVERIFY(normalResolution > 0);

        QVERIFY(dumpRows(u"FAXRT"_s).size() > 0);
        QCOMPARE(dumpRows(u"FAXAR"_s).size(), 1);
        int outOfOffice = 0;
        for (const QStringList& row : dumpRows(u"FAXEE"_s)) {
            if (row[3] == u"O"_s) {
                ++outOfOffice;
                QVERIFY(row[4].contains(u'@'));
            }
        }
        QCOMPARE(outOfOffice, 1);
        QCOMPARE(dumpRows(u"FAXGRP"_s).size(), 3);

        // A second sample would overwrite a site: refused.
        QCOMPARE(tool(u"sample"_s).exitCode, 1);
    }
};

QTEST_MAIN(TestDorvexDb)
#include "TestDorvexDb.moc"
