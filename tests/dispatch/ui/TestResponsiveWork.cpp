#include "FakePlatform.h"
#include "LifeCycleFixture.h"
#include "ListRefresh.h"
#include "TTransForm.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Counts the paint events that reach a widget and notes what a label
// showed at each.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget* widget, QLabel* label) : m_widget(widget), m_label(label)
    {
        widget->installEventFilter(this);
    }
    QStringList texts; // the label's text at each paint of the widget
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            texts.append(m_label->text());
        return false;
    }

private:
    QWidget* m_widget;
    QLabel* m_label;
};

// What the event loop did while a long command ran: a timer set to fire
// on every pass of the loop, with the override cursor at each tick and a
// repaint asked of the window each time (delivered only by the loop).
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(QWidget* window)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this, window] {
            ++ticks;
            const QCursor* c = QGuiApplication::overrideCursor();
            if (c && c->shape() == Qt::WaitCursor)
                ++ticksUnderHourglass;
            window->update();
        });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    int ticks = 0;
    int ticksUnderHourglass = 0;

private:
    QTimer m_timer;
};

// A list window's side of marking: its status-bar text pane, the hourglass
// and the message pump, as the fax list window provides them.
class ListWindowUi : public MarkListUi
{
public:
    QWidget window;
    QLabel* pane = nullptr;
    ListWindowUi()
    {
        auto* layout = new QVBoxLayout(&window);
        pane = new QLabel(&window);
        pane->setMinimumWidth(300);
        layout->addWidget(pane);
    }
    void setStatusText(const QString& text) override { pane->setText(text); }
    void setBusyCursor(bool busy) override
    {
        busy ? QApplication::setOverrideCursor(Qt::WaitCursor) : QApplication::restoreOverrideCursor();
    }
    void processMessages() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    void clearSelection() override {}
    void checkNewFaxes() override {}
};

} // namespace

// Long work keeps the windows painted, once per engine: a dispatch to a
// group of 1,000 members and a marking of 1,000 selected faxes let the event
// loop run while they work, under the hourglass, with their progress texts.
class TestResponsiveWork : public SiteTest
{
    Q_OBJECT

private:
    static constexpr int Many = 1000;

private Q_SLOTS:
    void init()
    {
        DORVEX_REQUIRE_ENGINE();
        setUpSite();
        m_boxes = FakeMessageBoxes();
    }
    void cleanup() { tearDownSite(); }

    void dispatchToAThousandPaintsTheSlip()
    {
        QStringList members;
        m_t->db().transaction([&] {
            for (int i = 1; i <= Many; ++i) {
                const QString login = u"M%1"_s.arg(i, 4, 10, QChar(u'0'));
                members << login;
                m_data->addUser(login, u"Member %1"_s.arg(i));
            }
            m_data->addGroup(u"EVERYONE"_s, members);
            m_data->setConfig({}, {}, {});
            m_data->addFax(100, u"A"_s, 1);
        });
        QTemporaryDir dir;
        SystemSettings settings;
        TTransForm f(m_t->db(), settings, Dispatcher{u"DISPATCH1"_s, u"Dina"_s}, m_boxes, m_sound,
                     dir.filePath(u"DORVEXD.INI"_s), [] {});
        QVERIFY(f.open(100, ListColours{11, 12, 21, 22, 31, 32}));
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        auto* in = f.findChild<QListWidget*>(u"GroupIn"_s);
        QVERIFY(in);
        in->setCurrentRow(0);
        f.To1BtnClick();

        auto* panel = f.findChild<QLabel*>(u"StatusPanel"_s);
        QVERIFY(panel);
        // The panel is repainted at once when its text changes; the window
        // itself paints only when the loop delivers its update.
        PaintWatch paints(panel, panel);
        PaintWatch windowPaints(&f, panel);
        LoopWatch loop(&f);
        loop.start();
        f.SaveBtnClick();
        loop.stop();

        QCOMPARE(m_boxes.texts(MessageBoxes::Kind::Information),
                 QStringList{Dispatch::doneText(Many, 0)});
        QCOMPARE(m_data->copiesOf(100).size(), qsizetype(Many));
        // The loop ran at least once for every copy, under the hourglass.
        QVERIFY2(loop.ticks >= Many, qPrintable(QString::number(loop.ticks)));
        QVERIFY2(loop.ticksUnderHourglass >= Many, qPrintable(QString::number(loop.ticksUnderHourglass)));
        QVERIFY(paints.texts.contains(Dispatch::routingText()));
        QVERIFY(paints.texts.contains(Dispatch::routingToText(u"M1000"_s)));
        QVERIFY2(windowPaints.texts.size() >= Many, qPrintable(QString::number(windowPaints.texts.size())));
        QVERIFY(windowPaints.texts.contains(Dispatch::routingToText(u"M0500"_s)));
    }

    void markingAThousandServesTheEventLoop()
    {
        QList<qint64> selection;
        m_t->db().transaction([&] {
            for (int id = 1; id <= Many; ++id) {
                selection << m_data->addFax(id, u"B"_s, 1);
                m_data->addCopy(id, u"ANN"_s, u"A"_s);
            }
        });
        Table list(m_t->db(), u"FAXMN"_s, u"FaxMain"_s);
        list.open();
        list.selectTag(u"RTDISP"_s);
        ListRefresh flags;
        ListWindowUi ui;
        ui.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ui.window));
        PaintWatch paints(ui.pane, ui.pane);
        LoopWatch loop(&ui.window);
        int busyTicks = 0; // ticks that found the periodic refresh kept away
        QTimer refresh;
        refresh.setInterval(0);
        connect(&refresh, &QTimer::timeout, this, [&] {
            if (flags.tick(QString()) == ListRefresh::Action::Skip)
                ++busyTicks;
        });
        loop.start();
        refresh.start();
        MarkDeleted marking(list, flags, Dispatcher{u"DISPATCH1"_s, u"Dina"_s}, m_boxes, m_sound, ui);
        QCOMPARE(marking.fromList(selection), Many);
        loop.stop();
        refresh.stop();

        QCOMPARE(m_data->records(u"FAXRT"_s).size(), qsizetype(Many));
        QCOMPARE(m_data->fax(Many).value(u"STATUS"_s), u"C"_s);
        QVERIFY2(loop.ticks >= Many, qPrintable(QString::number(loop.ticks)));
        QVERIFY2(loop.ticksUnderHourglass >= Many, qPrintable(QString::number(loop.ticksUnderHourglass)));
        QVERIFY(busyTicks >= Many);
        // The text pane repainted by the loop while the run went on, and is
        // empty again afterwards.
        QVERIFY2(paints.texts.count(MarkDeleted::progressText()) >= Many,
                 qPrintable(QString::number(paints.texts.count(MarkDeleted::progressText()))));
        QVERIFY(ui.pane->text().isEmpty());
        QVERIFY(!QGuiApplication::overrideCursor());
    }
};

QTEST_MAIN(TestResponsiveWork)
#include "TestResponsiveWork.moc"
