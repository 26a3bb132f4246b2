#pragma once

#include "FakePlatform.h"
#include "FaxInformation.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"

#include <QColor>

// Faxes of the information window's tests, in the list order RTDISP
// 10, 30, 20, 40: 10 new and never dispatched; 30 dispatched to ERIN;
// 20 dispatched, with copies in each state (ANN unread, BOB viewed, CAROL
// deleted, DAVE purged), with notes on BOB's; 40 marked deleted before any
// dispatch, which left its forced-deletion record. Faxes 19 and 21 (purged,
// outside the list) have copies beside fax 20's on the copy tag.
class InfoFixture
{
public:
    // Colours of this user, none of them the defaults.
    static ListColours colours()
    {
        ListColours c;
        c.newBack = 0x30A050;
        c.newText = 0x102030;
        c.dispatchedBack = 0x10E0F0;
        c.dispatchedText = 0x401010;
        c.deletedBack = 0x4040C0;
        c.deletedText = 0xF0F0E0;
        return c;
    }

    std::unique_ptr<TestDb> t;
    std::unique_ptr<SiteData> data;
    std::unique_ptr<Table> list;
    QHash<qint64, qint64> recno; // by fax id

    // Call from init() after DORVEX_REQUIRE_ENGINE().
    void setUp()
    {
        t = std::make_unique<TestDb>();
        t->create();
        data = std::make_unique<SiteData>(t->db());
        recno.clear();
        recno.insert(10, data->addFax(10, QStringLiteral("A"), 2, QStringLiteral("Fresh from the server")));
        recno.insert(20, data->addFax(20, QStringLiteral("B"), 3, QStringLiteral("Contract draft")));
        recno.insert(30, data->addFax(30, QStringLiteral("B"), 1));
        recno.insert(40, data->addFax(40, QStringLiteral("A"), 1));
        data->addFax(19, QStringLiteral("D"));
        data->addFax(21, QStringLiteral("D"));
        data->addCopy(19, QStringLiteral("ZED"), QStringLiteral("D"));
        data->addCopy(20, QStringLiteral("ANN"), QStringLiteral("A"));
        data->add(QStringLiteral("FAXRT"),
                  {{QStringLiteral("FAXID"), QStringLiteral("20")},
                   {QStringLiteral("SHORTN"), QStringLiteral("BOB")},
                   {QStringLiteral("LONGN"), QStringLiteral("Bob Bobby")},
                   {QStringLiteral("STATUS"), QStringLiteral("B")},
                   {QStringLiteral("VIEWED"), QStringLiteral("12/11/2026 09:15")},
                   {QStringLiteral("NOTES"), QStringLiteral("Please sign\r\nand return")}});
        data->addCopy(20, QStringLiteral("CAROL"), QStringLiteral("C"), QStringLiteral("20261210"));
        data->addCopy(20, QStringLiteral("DAVE"), QStringLiteral("D"));
        data->addCopy(21, QStringLiteral("YVES"), QStringLiteral("D"));
        data->addCopy(30, QStringLiteral("ERIN"), QStringLiteral("A"));
        list = std::make_unique<Table>(t->db(), QStringLiteral("FAXMN"), QStringLiteral("FaxMain"));
        list->open();
        list->selectTag(QStringLiteral("RTDISP"));
        // Fax 40 is marked deleted the way the list window does it.
        FakeMessageBoxes boxes;
        FakeSound sound;
        RecordingUi ui;
        ListRefresh flags;
        MarkDeleted marking(*list, flags, Dispatcher{QStringLiteral("DISPATCH1"), QStringLiteral("Dina")},
                            boxes, sound, ui);
        QVERIFY(list->goTo(recno[40]));
        QCOMPARE(marking.fromList({}), 1);
        list->first();
    }
    void tearDown()
    {
        list.reset();
        data.reset();
        t.reset();
    }

    qint64 currentFaxId() { return list->hasRecord() ? list->field(QStringLiteral("FAXID")).asInteger() : 0; }
};
