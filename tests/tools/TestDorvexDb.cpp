#include "FaxTiff.h"
#include "MasterPassword.h"
#include "Table.h"
#include "TestDb.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTest>
#include <tiffvers.h>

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

    // "dorvexdb config <this database> args..." with the given standard input
    // and scramble key setting (a null one unset).
    Result configWith(const QStringList& args, const QByteArray& input, const QByteArray& keySetting)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (keySetting.isNull())
            env.remove(QLatin1StringView(ScrambleKey::SettingName));
        else
            env.insert(QLatin1StringView(ScrambleKey::SettingName), QString::fromLatin1(keySetting));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(DORVEXDB_BINARY), QStringList{u"config"_s} + m_t->locationArgs() + args);
        p.write(input);
        p.closeWriteChannel();
        Result r;
        if (!p.waitForFinished(60000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private Q_SLOTS:
    void masterPasswordFromStandardInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("keySetting");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored"); // the password MPASS then holds

        const QStringList flag{u"--master-password"_s};
        const QByteArray unset;
        const QString before = u"Before 1"_s;
        QTest::newRow("set") << flag << QByteArray("Secret 1\n") << unset << 0
                             << u"Set the master password."_s << u"Secret 1"_s;
        QTest::newRow("blanks at both ends kept")
            << flag << QByteArray("  pass word  \n") << unset << 0 << u"Set"_s << u"  pass word  "_s;
        QTest::newRow("CR LF line end")
            << flag << QByteArray("Secret 1\r\n") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("last line without a line end")
            << flag << QByteArray("Secret 1") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("only the first line")
            << flag << QByteArray("Secret 1\nsecond\n") << unset << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("Latin-1 letters typed as UTF-8")
            << flag << u"Grüße 1\n"_s.toUtf8() << unset << 0 << u"Set"_s << u"Grüße 1"_s;
        QTest::newRow("25 characters") << flag << QByteArray("abcdefghijklmnopqrstuvwxy\n") << unset << 0
                                       << u"Set"_s << u"abcdefghijklmnopqrstuvwxy"_s;
        QTest::newRow("empty line clears")
            << flag << QByteArray("\n") << unset << 0 << u"Cleared the master password."_s << QString();
        QTest::newRow("the site's key")
            << flag << QByteArray("Secret 1\n") << QByteArray("513 3 5") << 0 << u"Set"_s << u"Secret 1"_s;
        QTest::newRow("4 characters refused")
            << flag << QByteArray("abcd\n") << unset << 1 << u"5 characters or longer"_s << before;
        QTest::newRow("26 characters refused")
            << flag << QByteArray("abcdefghijklmnopqrstuvwxyz\n") << unset << 1 << u"at most 25"_s << before;
        QTest::newRow("beyond Latin-1 refused")
            << flag << u"pass€word\n"_s.toUtf8() << unset << 1 << u"Latin-1"_s << before;
        QTest::newRow("no input at all refused")
            << flag << QByteArray() << unset << 1 << u"No line"_s << before;
        QTest::newRow("malformed key setting refused")
            << flag << QByteArray("Secret 1\n") << QByteArray("513 3") << 1 << u"DORVEX_SCRAMBLE_KEY"_s
            << before;
        QTest::newRow("password on the command line refused")
            << QStringList{u"--master-password=Secret 1"_s} << QByteArray() << unset << 2
            << u"Unexpected value"_s << before;
        QTest::newRow("without --master-password")
            << QStringList{} << QByteArray("Secret 1\n") << unset << 2 << u"--master-password"_s << before;
        QTest::newRow("an argument too many") << QStringList{u"--master-password"_s, u"Secret 1"_s}
                                              << QByteArray() << unset << 2 << u"expected"_s << before;
    }
    void masterPasswordFromStandardInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, keySetting);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        m_t->create();
        const ScrambleKey key = ScrambleKey::parse(QString::fromLatin1(keySetting)).value_or(ScrambleKey());
        {
            Table cf(m_t->db(), u"FAXCF"_s);
            cf.open();
            cf.append();
            cf.field(u"FAXUNIT"_s).setString(u"DURUZODA-1"_s);
            cf.field(u"MPASS"_s).setString(MasterPassword::scramble(u"Before 1"_s, key));
            QVERIFY(cf.post());
        }

        const Result r = configWith(args, input, keySetting);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
        // The password never comes back out, refused or not, wherever it was given.
        QStringList given = QString::fromUtf8(input).split(u'\n');
        for (const QString& arg : args)
            given << (arg.startsWith(u"--"_s) ? arg.section(u'=', 1) : arg);
        for (const QString& text : given) {
            if (!text.trimmed().isEmpty())
                QVERIFY2(!(r.out + r.err).contains(text.trimmed()), qPrintable(r.out + r.err));
        }

        const QString mpass = MasterPassword::read(m_t->db());
        QCOMPARE(MasterPassword::unscramble(mpass, key), std::optional<QString>(stored));
        QCOMPARE(mpass.isEmpty(), stored.isEmpty());
        if (!keySetting.isEmpty() && exitCode == 0)
            QVERIFY(!MasterPassword::matches(mpass, stored, ScrambleKey()));
    }

    void masterPasswordNeedsAConfigurationRecord()
    {
        m_t->create();
        const Result r = configWith({u"--master-password"_s}, "Secret 1\n", QByteArray());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"no configuration record"_s), qPrintable(r.err));
        Table cf(m_t->db(), u"FAXCF"_s);
        cf.open();
        QVERIFY(!cf.first());
    }
};

QTEST_MAIN(TestDorvexDb)
#include "TestDorvexDb.moc"
