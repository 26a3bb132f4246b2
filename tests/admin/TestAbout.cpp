/*
 * Drives the about box through its real window and checks its texts, its size, the hidden credits
 * panel and the ways it closes. A new box is built before each test function and each data row, so
 * nothing carries over from one to the next. Most tests first show the box and wait until it is
 * active, then find child widgets by object name and send them keys or clicks. Geometry a test
 * wants in place at the first showing has to be set before that step. Where the effect arrives
 * through the event loop, the checks wait for it or poll.
 */
#include "TAbtForm.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The client size a corner label marks: its right edge gives the width and its top edge the
// height. A label at (200, 260) sized 20 x 13 gives 220 x 260; its own height of 13 plays no part.
QSize cornerOf(const QWidget* label)
{
    return QSize(label->x() + label->width(), label->y());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Sees only events sent to the object it is installed on, not those of child widgets.
    // Returning false lets each event go on to its receiver, so counting does not stop the
    // painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Lets the test tables hold Qt::Key in a column and QFETCH read it back. The macro has to stand at
// global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(Qt::Key)

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void caption();
    void lines();
    void clientSizeFromCornerLabel_data();
    void clientSizeFromCornerLabel();
    void sizedAgainOnlyAfterFirstMove();
    void altF1ShowsCredits_data();
    void altF1ShowsCredits();
    void otherKeysHideCredits_data();
    void otherKeysHideCredits();
    void repaintsAfterEachKey();
    void okCloses_data();
    void okCloses();

private:
    // False when the window does not become active within the default timeout. Tests that read
    // QApplication::focusWidget() depend on this, since there is no focus widget without an active
    // window.
    bool open();
    // Null when no descendant has both this object name and this type.
    template <typename T> T* child(const QString& name) { return m_box->findChild<T*>(name); }

    std::unique_ptr<TAbtForm> m_box;
};

void TestAbout::init()
{
    m_box = std::make_unique<TAbtForm>();
}

void TestAbout::cleanup()
{
    m_box.reset();
}

bool TestAbout::open()
{
    m_box->show();
    return QTest::qWaitForWindowActive(m_box.get());
}

void TestAbout::caption()
{
    QCOMPARE(m_box->windowTitle(), u"About"_s);
    QVERIFY(m_box->isModal());
}

void TestAbout::lines()
{
    QVERIFY(open());
    auto* title = child<QLabel>(u"TitleLabel"_s);
    QVERIFY(title->text().contains(u"Dorvex"_s));
    QVERIFY(title->text().contains(u"3.11"_s));
    QCOMPARE(title->font().family(), u"Arial"_s);
    QVERIFY(title->font().bold());
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    // The cast gives null both when there is no effect and when it is of another kind.
    QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(title->graphicsEffect()));

    auto* platform = child<QLabel>(u"PlatformLabel"_s);
    QCOMPARE(platform->text(), u"for Windows (95, 98 & NT 4.x)"_s);
    QVERIFY(platform->isVisible());
    QVERIFY(child<QLabel>(u"ImagingLabel"_s)->isVisible());
    QVERIFY(!child<QLabel>(u"ImagingLabel"_s)->text().isEmpty());
    QVERIFY(!child<QLabel>(u"ProgramIcon"_s)->pixmap().isNull());
}

void TestAbout::clientSizeFromCornerLabel_data()
{
    QTest::addColumn<QRect>("corner");
    QTest::addColumn<QSize>("client");

    // As designed the box is 276 x 324 with its frame and caption; its
    // corner label marks a client area of 268 x 297.
    QTest::newRow("as built") << QRect() << QSize(268, 297);
    QTest::newRow("label further out") << QRect(300, 350, 8, 13) << QSize(308, 350);
    QTest::newRow("label further in") << QRect(200, 260, 20, 13) << QSize(220, 260);
}

void TestAbout::clientSizeFromCornerLabel()
{
    QFETCH(QRect, corner);
    QFETCH(QSize, client);

    auto* label = child<QLabel>(u"CornerLabel"_s);
    QVERIFY(label);
    // The null rectangle of the "as built" row leaves the label where the form put it.
    if (!corner.isNull())
        label->setGeometry(corner);
    QVERIFY(open());
    QVERIFY(!label->isVisible());
    // Compared with the table's fixed size and then with the label's geometry, which can still be
    // read while the label is hidden.
    QCOMPARE(m_box->size(), client);
    QCOMPARE(m_box->size(), cornerOf(label));
}

void TestAbout::sizedAgainOnlyAfterFirstMove()
{
    auto* label = child<QLabel>(u"CornerLabel"_s);
    QVERIFY(open());
    // Lets events left over from showing run out, so that the move below is the first one the test
    // makes.
    QTest::qWait(50);

    label->setGeometry(210, 270, 10, 13);
    m_box->move(m_box->pos() + QPoint(15, 10));
    QTRY_COMPARE(m_box->size(), QSize(220, 270));

    // Sizing again from this label would give 190 x 240, so a second resize could not go
    // unnoticed.
    label->setGeometry(180, 240, 10, 13);
    const QPoint second = m_box->pos() + QPoint(15, 10);
    m_box->move(second);
    QTRY_COMPARE(m_box->pos(), second);
    // The size expected next is already in place, so polling for it would pass at once; the pause
    // gives a late resize time to happen.
    QTest::qWait(50);
    QCOMPARE(m_box->size(), QSize(220, 270));
}

void TestAbout::altF1ShowsCredits_data()
{
    QTest::addColumn<QString>("target");

    QTest::newRow("at the OK button") << u"OKBtn"_s;
    QTest::newRow("at the box") << QString();
}

void TestAbout::altF1ShowsCredits()
{
    QFETCH(QString, target);

    QVERIFY(open());
    auto* credits = child<QWidget>(u"CreditsPanel"_s);
    QVERIFY(credits);
    QVERIFY(!credits->isVisible());
    QWidget* receiver = target.isEmpty() ? m_box.get() : child<QWidget>(target);
    QTest::keyClick(receiver, Qt::Key_F1, Qt::AltModifier);
    QVERIFY(credits->isVisible());
    // Over the group's contents, not beside them.
    auto* group = child<QWidget>(u"AboutGroup"_s);
    QCOMPARE(credits->parentWidget(), group);
    // geometry() is relative to the parent, so the parent check just above is what makes it
    // comparable with the group's rect().
    QVERIFY(group->rect().contains(credits->geometry()));
    QVERIFY(credits->geometry().contains(child<QWidget>(u"PlatformLabel"_s)->geometry()));
    QVERIFY(m_box->isVisible());
}

void TestAbout::otherKeysHideCredits_data()
{
    QTest::addColumn<Qt::Key>("key");
    // The rows with F1 vary only the modifiers, so the credits must answer to Alt alone with F1,
    // not to any combination containing Alt.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closes");

    QTest::newRow("letter") << Qt::Key_X << Qt::KeyboardModifiers() << false;
    QTest::newRow("F1 alone") << Qt::Key_F1 << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+F2") << Qt::Key_F2 << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("Ctrl+F1") << Qt::Key_F1 << Qt::KeyboardModifiers(Qt::ControlModifier) << false;
    QTest::newRow("Shift+Alt+F1") << Qt::Key_F1 << (Qt::ShiftModifier | Qt::AltModifier) << false;
    // Keys the OK button uses itself still pass the box first.
    QTest::newRow("Tab") << Qt::Key_Tab << Qt::KeyboardModifiers() << false;
    QTest::newRow("Space, which clicks OK") << Qt::Key_Space << Qt::KeyboardModifiers() << true;
    QTest::newRow("Escape, which also closes") << Qt::Key_Escape << Qt::KeyboardModifiers() << true;
}

void TestAbout::otherKeysHideCredits()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closes);

    QVERIFY(open());
    auto* credits = child<QWidget>(u"CreditsPanel"_s);
    QWidget* focus = QApplication::focusWidget();
    QCOMPARE(focus, child<QWidget>(u"OKBtn"_s));
    QTest::keyClick(focus, Qt::Key_F1, Qt::AltModifier);
    // isVisibleTo() leaves the box's own visibility out. After Space or Escape the box is closed
    // and isVisible() would be false whatever the panel's state.
    QVERIFY(credits->isVisibleTo(m_box.get()));
    QTest::keyClick(focus, key, modifiers);
    QVERIFY(!credits->isVisibleTo(m_box.get()));
    QCOMPARE(m_box->isVisible(), !closes);
    // While the box is still open, a second Alt+F1 must bring the credits back, so hiding them is
    // not final.
    if (!closes) {
        QTest::keyClick(focus, Qt::Key_F1, Qt::AltModifier);
        QVERIFY(credits->isVisible());
    }
}

void TestAbout::repaintsAfterEachKey()
{
    QVERIFY(open());
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    QTest::qWait(50);
    PaintCounter counter;
    m_box->installEventFilter(&counter);
    QWidget* focus = QApplication::focusWidget();

    for (Qt::Key key : {Qt::Key_X, Qt::Key_Y, Qt::Key_F1}) {
        // Paints still due from the previous key are let through before the count returns to zero,
        // so they are not credited to this key.
        QTest::qWait(20);
        counter.paints = 0;
        QTest::keyClick(focus, key);
        QTRY_VERIFY(counter.paints > 0);
    }
    m_box->removeEventFilter(&counter);
}

void TestAbout::okCloses_data()
{
    QTest::addColumn<bool>("byKey");

    QTest::newRow("click") << false;
    QTest::newRow("Enter") << true;
}

void TestAbout::okCloses()
{
    QFETCH(bool, byKey);

    QVERIFY(open());
    auto* ok = child<QPushButton>(u"OKBtn"_s);
    QCOMPARE(ok->text(), u"OK"_s);
    // Enter goes to whichever widget has the focus, so this row also covers where the focus
    // starts.
    if (byKey)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    else
        QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!m_box->isVisible());
    // Tells acceptance apart from a plain dismissal, which would hide the box too.
    QCOMPARE(m_box->result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestAbout)
#include "TestAbout.moc"
