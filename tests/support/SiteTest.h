#pragma once

#include "FakePlatform.h"
#include "SiteData.h"
#include "Table.h"
#include "TestDb.h"

#include <QObject>
#include <QSqlDatabase>
#include <QTest>

#include <memory>

// The base of a test that works on a site of its own: a fresh database on
// the run's engine for each test function, the records it is given
// through m_data, and the message boxes and sound the classes under test
// report to. A test's init() calls DORVEX_REQUIRE_ENGINE() and then
// setUpSite(), its cleanup() tearDownSite(), and adds its own records.
class SiteTest : public QObject
{
protected:
    void setUpSite()
    {
        m_t = std::make_unique<TestDb>();
        m_t->create();
        m_data = std::make_unique<SiteData>(m_t->db());
        m_boxes = FakeMessageBoxes();
        m_sound = FakeSound();
    }
    // Also drops the raw connections a test opened (named "raw..."), so
    // that the next test's database is not held.
    void tearDownSite()
    {
        m_data.reset();
        m_t.reset();
        for (const QString& name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QStringLiteral("raw")))
                QSqlDatabase::removeDatabase(name);
        }
    }

    // The list window's table object: FAXMN in RTDISP order, at its first record.
    std::unique_ptr<Table> openList()
    {
        auto list = std::make_unique<Table>(m_t->db(), QStringLiteral("FAXMN"), QStringLiteral("FaxMain"));
        list->open();
        list->selectTag(QStringLiteral("RTDISP"));
        list->first();
        return list;
    }
    // The page records in FAXNAME order, under the object name given.
    std::unique_ptr<Table> openPages(const QString& objectName = QStringLiteral("FaxImage"))
    {
        auto pages = std::make_unique<Table>(m_t->db(), QStringLiteral("FAXIMG"), objectName);
        pages->open();
        pages->selectTag(QStringLiteral("FAXNAME"));
        return pages;
    }

    std::unique_ptr<TestDb> m_t;
    std::unique_ptr<SiteData> m_data;
    FakeMessageBoxes m_boxes;
    FakeSound m_sound;
};
