#pragma once

#include "FakePlatform.h"
#include "InitFile.h"
#include "Settings.h"
#include "TFaxForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QColor>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A fax database for the list window: a complete configuration with list
// colours of its own (none of them the defaults), six faxes (1-2 new, 3-4
// dispatched, 5-6 deleted; in RTDISP order 2, 1, 4, 3, 6, 5), a start-up file
// naming the database, and the recording platform the window runs on.
class FaxFormFixture
{
public:
    // A stored colour number: red in the low byte, then green, then blue.
    static qint64 colourNumber(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

    // The configured colours: background, text for new, dispatched, deleted.
    static QList<QColor> systemColours()
    {
        return {QColor(0x20, 0xC0, 0x60), QColor(0x10, 0x20, 0x90), QColor(0xF0, 0xD0, 0x30),
                QColor(0x60, 0x10, 0x10), QColor(0x90, 0x30, 0xA0), QColor(0xE0, 0xF0, 0xE0)};
    }
    static QList<QColor> userColours()
    {
        return {QColor(0x30, 0x80, 0xF0), QColor(0xF0, 0xF0, 0x10), QColor(0xA0, 0xA0, 0xA0),
                QColor(0x00, 0x50, 0x00), QColor(0x50, 0x20, 0x00), QColor(0x80, 0xF0, 0xF0)};
    }

    std::unique_ptr<TestDb> t;
    QTemporaryDir programDir;
    QString layoutPath;
    FakeMessageBoxes boxes;
    FakeSound sound;
    FakeNetworkDrives drives;
    FakeUserName user{QStringLiteral("DISPATCH")};
    FakeHelp help;

    // Call from init() after DORVEX_REQUIRE_ENGINE(); check QTest::currentTestFailed() after it.
    void setUp()
    {
        t = std::make_unique<TestDb>();
        t->create();
        boxes = FakeMessageBoxes();
        sound = FakeSound();
        drives = FakeNetworkDrives();
        help = FakeHelp();
        user.name = QStringLiteral("DISPATCH");
        layoutPath = programDir.filePath(QStringLiteral("DORVEXD.INI"));
        QFile::remove(layoutPath);
        QFile::remove(programDir.filePath(QStringLiteral("FAXES/DORVEX.OUT")));
        Table cf(t->db(), QStringLiteral("FAXCF"));
        cf.open();
        cf.append();
        cf.field(QStringLiteral("FAXUNIT")).setString(QStringLiteral("UNIT"));
        cf.field(QStringLiteral("FAXLOGIN")).setString(QStringLiteral("LOGIN"));
        cf.field(QStringLiteral("FAXPATH")).setString(programDir.path() + QStringLiteral("/FAXES"));
        setColours(cf, systemColours());
        QVERIFY(cf.post());
        Table mn(t->db(), QStringLiteral("FAXMN"));
        mn.open();
        for (int id = 1; id <= 6; ++id) {
            mn.append();
            mn.field(QStringLiteral("FAXID")).setInteger(id);
            mn.field(QStringLiteral("STATUS"))
                .setString(id <= 2   ? QStringLiteral("A")
                           : id <= 4 ? QStringLiteral("B")
                                     : QStringLiteral("C"));
            mn.field(QStringLiteral("SENDER")).setString(QStringLiteral("Sender %1").arg(id));
            if (id == 3)
                mn.field(QStringLiteral("CLIMAT")).setString(QStringLiteral("ACME-77"));
            if (id == 4)
                mn.field(QStringLiteral("ROUTEDBY")).setString(QStringLiteral("JSMITH"));
            QVERIFY(mn.post());
        }
        writeInitFile(dataPathLine());
    }

    // The data path line naming the test database (a path on the server for PostgreSQL).
    QString dataPathLine() const
    {
        return TestDb::usePostgres() ? QStringLiteral("/") + t->db().serverDatabaseName() : t->dataPath();
    }
    void writeInitFile(const QString& dataPath)
    {
        QVERIFY(InitFile::write(programDir.path(), dataPath, t->serverId(), nullptr));
    }

    // The dispatcher's personnel record, with colours of his own unless empty.
    void addUserOptions(const QString& login, const QList<QColor>& colours)
    {
        Table ee(t->db(), QStringLiteral("FAXEE"));
        ee.open();
        ee.append();
        ee.field(QStringLiteral("SHORTN")).setString(login);
        if (!colours.isEmpty())
            setColours(ee, colours);
        QVERIFY(ee.post());
    }

    // Changes a fax as another workstation does, through a connection of its own.
    void setStatus(int faxId, const QString& status)
    {
        Table mn(t->db(), QStringLiteral("FAXMN"));
        mn.open();
        mn.selectTag(QStringLiteral("FAXID"));
        QVERIFY(mn.seek(faxId));
        mn.edit();
        mn.field(QStringLiteral("STATUS")).setString(status);
        QVERIFY(mn.post());
    }

    std::unique_ptr<TFaxForm> makeForm(const QStringList& args = {})
    {
        return std::make_unique<TFaxForm>(ConsolePlatform{boxes, sound, drives, user, help},
                                          programDir.path(), args, layoutPath);
    }

    static int currentFaxId(TFaxForm& form)
    {
        return int(form.session()->list->field(QStringLiteral("FAXID")).asInteger());
    }

private:
    static void setColours(Table& table, const QList<QColor>& colours)
    {
        const char* fields[] = {"NFCOLOR", "NFFONT", "RFCOLOR", "RFFONT", "DFCOLOR", "DFFONT"};
        for (int i = 0; i < 6; ++i)
            table.field(QString::fromLatin1(fields[i])).setInteger(colourNumber(colours[i]));
    }
};
