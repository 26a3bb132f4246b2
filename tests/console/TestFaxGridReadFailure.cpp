#include "DatabaseWatch.h"
#include "FaxFormFixture.h"
#include "FaxGrid.h"
#include "FaxListModel.h"

#include <QApplication>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

// The list's grid when a read fails under it: the fax table is gone, or (on
// the server) the connection broke with the server away. Each way the grid
// reads, a scroll, a key, the position bar, a click or a resize, keeps the
// rows it showed and says so in the status pane; nothing is thrown into the
// event loop. Once per engine, offscreen.
class TestFaxGridReadFailure : public QObject
{
    Q_OBJECT

private:
    FaxFormFixture m_f;

    static QList<int> shownIds(const FaxListModel& m)
    {
        QList<int> ids;
        for (int row = 0; row < m.rowCount(); ++row)
            ids << m.index(row, m.columnOf(u"FAXID"_s)).data().toInt();
        return ids;
    }

    // Runs one of the grid's ways of reading.
    static void act(TFaxForm& form, FaxGrid& grid, const QString& how)
    {
        if (how == u"wheel"_s) {
            QWheelEvent wheel(QPointF(10, 10), grid.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(grid.viewport(), &wheel);
        } else if (how == u"page down"_s) {
            QTest::keyClick(&grid, Qt::Key_PageDown);
            QTest::keyClick(&grid, Qt::Key_PageDown);
        } else if (how == u"ctrl+end"_s) {
            QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
        } else if (how == u"bar page step"_s) {
            grid.positionBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        } else if (how == u"bar to the end"_s) {
            grid.positionBar()->triggerAction(QAbstractSlider::SliderToMaximum);
        } else if (how == u"click"_s) {
            const int row = grid.faxModel()->rowCount() - 1;
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                              grid.visualRect(grid.model()->index(row, 0)).center());
        } else if (how == u"resize"_s) {
            form.resize(form.width(), form.height() + 200);
            QCoreApplication::processEvents();
        }
    }

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        m_f.setUp();
        if (QTest::currentTestFailed())
            return;
        // More faxes than the window shows, so that every move reads.
        Table mn(m_f.t->db(), u"FAXMN"_s);
        mn.open();
        for (int id = 7; id <= 80; ++id) {
            mn.append();
            mn.field(u"FAXID"_s).setInteger(id);
            mn.field(u"STATUS"_s).setString(u"B"_s);
            QVERIFY(mn.post());
        }
    }
    void cleanup()
    {
        if (m_f.t && TestDb::usePostgres())
            m_f.t->allowConnections(true);
        m_f.t.reset();
    }

    void failedReadKeepsTheRowsAndSaysSo_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("how");
        const QStringList ways{u"wheel"_s,          u"page down"_s, u"ctrl+end"_s, u"bar page step"_s,
                               u"bar to the end"_s, u"click"_s,     u"resize"_s};
        for (const QString& failure : {u"table gone"_s, u"server away"_s}) {
            for (const QString& how : ways)
                QTest::newRow(qPrintable(failure + u", "_s + how)) << failure << how;
        }
    }
    void failedReadKeepsTheRowsAndSaysSo()
    {
        QFETCH(QString, failure);
        QFETCH(QString, how);
        if (failure == u"server away"_s && !TestDb::usePostgres())
            QSKIP("the embedded engine has no server connection");
        auto form = m_f.makeForm();
        QVERIFY(form->started());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        auto* grid = form->findChild<FaxGrid*>();
        QVERIFY(grid);
        // Stopped, so that nothing else reads meanwhile.
        form->findChild<QTimer*>(u"RefreshTimer"_s)->stop();
        form->watch()->stop();
        const QList<int> shown = shownIds(*form->model());
        QVERIFY(shown.size() > 3 && !form->model()->atEnd());
        const int current = FaxFormFixture::currentFaxId(*form);

        if (failure == u"table gone"_s) {
            m_f.t->db().exec(u"DROP TABLE \"FAXMN\""_s);
        } else {
            QVERIFY(m_f.t->allowConnections(false));
            QVERIFY(m_f.t->endSession(*form->session()->db));
        }
        act(*form, *grid, how);

        QCOMPARE(shownIds(*form->model()), shown);
        QCOMPARE(FaxFormFixture::currentFaxId(*form), current);
        if (failure == u"server away"_s) {
            QCOMPARE(form->statusText(), DatabaseWatch::lostText());
            QVERIFY(form->session()->db->isConnectionLost());
        } else {
            QVERIFY2(form->statusText().contains(u"FAXMN"_s), qPrintable(form->statusText()));
        }
        QCOMPARE(form->session()->engine->errorCode(), 0);
        QVERIFY(m_f.boxes.calls.isEmpty());
        // Painting reads nothing: the rows read before are drawn.
        grid->viewport()->repaint();
        QCOMPARE(shownIds(*form->model()), shown);

        if (failure == u"server away"_s) {
            // Back: the next move reads again, from the rows on screen,
            // and the note goes with the next refresh.
            QVERIFY(m_f.t->allowConnections(true));
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QVERIFY(form->model()->atEnd());
            form->RefreshTimerTimer();
            QCOMPARE(form->statusText(), QString());
        }
    }
};

QTEST_MAIN(TestFaxGridReadFailure)
#include "TestFaxGridReadFailure.moc"
