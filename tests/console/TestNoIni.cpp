/*
 * Drives the TNoINI dialog as a user would, with keys, clicks and focus changes, and checks the
 * two-line VESTRAMO.INI it reads and writes. For each test row, init makes an empty temporary
 * directory to act as the program directory and builds the dialog on it without showing it. A test
 * first puts a file there if it needs one, then calls open(), acts on the widgets found by object
 * name, and compares the fields, the dialog result and the bytes on disk. Message boxes are
 * recorded in m_boxes and the folder chooser is replaced by a lambda, so nothing waits for a
 * person.
 */
#include "ControlsFit.h"
#include "FakePlatform.h"
#include "InitFile.h"
#include "TNoINI.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so a test that
// cares about the difference asks QFile::exists too. The file is not opened in text mode, so line
// ends are compared exactly as written.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces whatever the file held. The QFile closes on return, so the bytes are on disk before the
// dialog looks for them.
bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestNoIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void texts_data();
    void texts();
    void fieldsFilledFromFile_data();
    void fieldsFilledFromFile();
    void descriptionsHiddenBeforeShowing();
    void descriptionFollowsFocus_data();
    void descriptionFollowsFocus();
    void tabReachesAddress();
    void saveWritesTheFields_data();
    void saveWritesTheFields();
    void cancelWritesNothing_data();
    void cancelWritesNothing();
    void failedWriteReportsAndAccepts();
    void browse_data();
    void browse();

private:
    // Shows the dialog and waits until it has the focus.
    bool open();
    // Gives null when no child has both this object name and this type, so renaming a widget in
    // the dialog breaks the tests that look it up.
    template <typename T> T* child(const QString& name) { return m_dialog->findChild<T*>(name); }
    QString initPath() const { return m_dir->filePath(u"VESTRAMO.INI"_s); }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared before m_dialog, which is given it, and so destroyed after it.
    FakeMessageBoxes m_boxes;
    std::unique_ptr<TNoINI> m_dialog;
};

void TestNoIni::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_boxes.calls.clear();
    // Built but not shown. fieldsFilledFromFile writes its file after this point and still expects
    // it in the fields, so the dialog must not read the file for good in its constructor.
    m_dialog = std::make_unique<TNoINI>(m_dir->path(), m_boxes);
}

void TestNoIni::cleanup()
{
    // The dialog goes before the directory it works in, which is deleted along with m_dir.
    m_dialog.reset();
    m_dir.reset();
}

// Being visible is not enough: QApplication::focusWidget() gives null until the window is active,
// and the focus tests rely on it. The result is false if the window does not become active in
// time.
bool TestNoIni::open()
{
    m_dialog->show();
    return QTest::qWaitForWindowActive(m_dialog.get());
}

void TestNoIni::texts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("text");

    // An empty name means the dialog itself, since it is not a child of its own.
    QTest::newRow("caption") << QString() << QByteArray("windowTitle")
                             << u"Dorvex - Maintain Initialization Settings"_s;
    QTest::newRow("settings group") << u"SettingsGroup"_s << QByteArray("title")
                                    << u"Dorvex Initialization Settings"_s;
    QTest::newRow("path label") << u"PathLabel"_s << QByteArray("text") << u"Path to Dorvex Data Files:"_s;
    QTest::newRow("address label") << u"AddressLabel"_s << QByteArray("text")
                                   << u"Dorvex DataBase Server TCP/IP Address:"_s;
    QTest::newRow("description group") << u"DescriptionGroup"_s << QByteArray("title") << u"Description"_s;
    // The property holds the raw text, so the ampersand that marks the shortcut letter is part of
    // the comparison.
    QTest::newRow("save button") << u"SaveBtn"_s << QByteArray("text") << u"&Save Changes"_s;
    QTest::newRow("cancel button") << u"CancelBtn"_s << QByteArray("text") << u"&Cancel"_s;
}

void TestNoIni::texts()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QString, text);

    QObject* object = name.isEmpty() ? m_dialog.get() : child<QWidget>(name);
    QVERIFY(object);
    // A property the widget does not have reads as an empty string, so a wrong property name fails
    // here too.
    QCOMPARE(object->property(property.constData()).toString(), text);
}

void TestNoIni::fieldsFilledFromFile_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");

    QTest::newRow("two lines") << true << QByteArray("\\\\SERVER\\SHARE\\DORVEX\\DATA\\\r\n10.1.2.3\r\n")
                               << u"\\\\SERVER\\SHARE\\DORVEX\\DATA\\"_s << u"10.1.2.3"_s;
    // A missing second line leaves the address empty.
    QTest::newRow("path only") << true << QByteArray("SAMPLE\r\n") << u"SAMPLE"_s << QString();
    // An empty first line still counts as the path line. If it were skipped, the address would
    // land in the path field.
    QTest::newRow("address only") << true << QByteArray("\r\n10.1.2.3\r\n") << QString() << u"10.1.2.3"_s;
    QTest::newRow("no file") << false << QByteArray() << QString() << QString();
}

void TestNoIni::fieldsFilledFromFile()
{
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, path);
    QFETCH(QString, address);

    if (present)
        QVERIFY(putFile(initPath(), content));
    QVERIFY(open());
    QCOMPARE(child<QLineEdit>(u"PathEdit"_s)->text(), path);
    QCOMPARE(child<QLineEdit>(u"AddressEdit"_s)->text(), address);
}

void TestNoIni::descriptionsHiddenBeforeShowing()
{
    // While the dialog is hidden, isVisible() is false for each of its children and would prove
    // nothing. isVisibleTo() tells whether the label would appear once the dialog is shown.
    QVERIFY(!child<QLabel>(u"PathHelp"_s)->isVisibleTo(m_dialog.get()));
    QVERIFY(!child<QLabel>(u"AddressHelp"_s)->isVisibleTo(m_dialog.get()));
}

void TestNoIni::descriptionFollowsFocus_data()
{
    QTest::addColumn<QStringList>("focusOrder");
    // The address description is expected to be the opposite, so exactly one of the two shows.
    QTest::addColumn<bool>("pathHelp");

    QTest::newRow("on opening") << QStringList() << true;
    QTest::newRow("address entered") << QStringList{u"AddressEdit"_s} << false;
    QTest::newRow("back to path") << QStringList{u"AddressEdit"_s, u"PathEdit"_s} << true;
    // Only the two edit fields switch the description; a button leaves the one that was there.
    QTest::newRow("browse button keeps path text") << QStringList{u"BrowseBtn"_s} << true;
    QTest::newRow("buttons keep address text")
        << QStringList{u"AddressEdit"_s, u"SaveBtn"_s, u"CancelBtn"_s} << false;
}

void TestNoIni::descriptionFollowsFocus()
{
    QFETCH(QStringList, focusOrder);
    QFETCH(bool, pathHelp);

    QVERIFY(open());
    for (const QString& name : focusOrder) {
        QWidget* widget = child<QWidget>(name);
        QVERIFY(widget);
        widget->setFocus(Qt::OtherFocusReason);
        // The focus has to settle before the next step, or the walk through focusOrder could pass
        // over a widget whose description matters.
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    if (focusOrder.isEmpty())
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(u"PathEdit"_s));
    QCOMPARE(child<QLabel>(u"PathHelp"_s)->isVisible(), pathHelp);
    QCOMPARE(child<QLabel>(u"AddressHelp"_s)->isVisible(), !pathHelp);
}

void TestNoIni::tabReachesAddress()
{
    QVERIFY(open());
    // The focus widget is asked for again at each key, because the first Tab has already moved it.
    // Two Tabs are needed from the path field, as there is one stop before the address.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QWidget>(u"AddressEdit"_s));
    QVERIFY(child<QLabel>(u"AddressHelp"_s)->isVisible());
    QVERIFY(!child<QLabel>(u"PathHelp"_s)->isVisible());
    // With the description shown, every text still shows whole.
    QVERIFY2(squeezedControls(*m_dialog).isEmpty(), qPrintable(squeezedControls(*m_dialog).join(u"; ")));
}

void TestNoIni::saveWritesTheFields_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("drive path and address") << u"G:\\DORVEX\\DATA\\"_s << u"192.168.1.10"_s << false
                                            << QByteArray("G:\\DORVEX\\DATA\\\r\n192.168.1.10\r\n");
    // The address line is written even when empty, so the file keeps its two line ends.
    QTest::newRow("no address") << u"SAMPLE"_s << QString() << false << QByteArray("SAMPLE\r\n\r\n");
    // Neither field is checked: a path that does not exist and an incomplete address are saved as
    // typed.
    QTest::newRow("nothing checked") << u"no such place"_s << u"300.1"_s << false
                                     << QByteArray("no such place\r\n300.1\r\n");
    QTest::newRow("both empty") << QString() << QString() << false << QByteArray("\r\n\r\n");
    // Blanks at either end are kept, not trimmed.
    QTest::newRow("blanks kept") << u" \\\\S\\My Share\\ "_s << u" 10.0.0.1"_s << false
                                 << QByteArray(" \\\\S\\My Share\\ \r\n 10.0.0.1\r\n");
    QTest::newRow("Enter saves") << u"H:\\FAX"_s << u"10.0.0.2"_s << true
                                 << QByteArray("H:\\FAX\r\n10.0.0.2\r\n");
}

void TestNoIni::saveWritesTheFields()
{
    QFETCH(QString, path);
    QFETCH(QString, address);
    QFETCH(bool, byEnter);
    QFETCH(QByteArray, content);

    // The old content is 23 bytes, longer than some of the new ones: "both empty" leaves 4. A save
    // that failed to shorten the file would show its old tail in the comparison.
    QVERIFY(putFile(initPath(), QByteArray("OLD PATH\r\nOLD ADDRESS\r\n")));
    QVERIFY(open());
    auto* pathEdit = child<QLineEdit>(u"PathEdit"_s);
    auto* addressEdit = child<QLineEdit>(u"AddressEdit"_s);
    // Opening has filled the field with the old path, and typed keys would be added to it.
    pathEdit->clear();
    QTest::keyClicks(pathEdit, path);
    addressEdit->clear();
    QTest::keyClicks(addressEdit, address);
    if (byEnter)
        QTest::keyClick(addressEdit, Qt::Key_Return);
    else
        QTest::mouseClick(child<QPushButton>(u"SaveBtn"_s), Qt::LeftButton);

    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    QCOMPARE(fileBytes(initPath()), content);
    QVERIFY(m_boxes.calls.isEmpty());
}

void TestNoIni::cancelWritesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("present");

    QTest::newRow("Cancel button, file present") << false << true;
    QTest::newRow("Escape, file present") << true << true;
    QTest::newRow("Cancel button, no file") << false << false;
    QTest::newRow("Escape, no file") << true << false;
}

void TestNoIni::cancelWritesNothing()
{
    QFETCH(bool, escape);
    QFETCH(bool, present);

    const QByteArray before("G:\\KEEP\r\n10.9.9.9\r\n");
    if (present)
        QVERIFY(putFile(initPath(), before));
    QVERIFY(open());
    auto* pathEdit = child<QLineEdit>(u"PathEdit"_s);
    // Leaves an unsaved change in the dialog, so that there is something for Cancel to drop.
    QTest::keyClicks(pathEdit, u"CHANGED"_s);
    if (escape)
        QTest::keyClick(pathEdit, Qt::Key_Escape);
    else
        QTest::mouseClick(child<QPushButton>(u"CancelBtn"_s), Qt::LeftButton);

    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // Where there was no file, cancelling must not create one either.
    QCOMPARE(QFile::exists(initPath()), present);
    if (present)
        QCOMPARE(fileBytes(initPath()), before);
    QVERIFY(m_boxes.calls.isEmpty());
}

void TestNoIni::failedWriteReportsAndAccepts()
{
    // Nothing can be written into a directory that is not there.
    const QString programDir = m_dir->filePath(u"gone"_s);
    // Takes the place of the dialog from init, which was never shown. Both were given the same
    // m_boxes, so the call count below starts from zero.
    m_dialog = std::make_unique<TNoINI>(programDir, m_boxes);
    QVERIFY(open());
    QTest::keyClicks(child<QLineEdit>(u"PathEdit"_s), u"G:\\DATA"_s);
    QTest::mouseClick(child<QPushButton>(u"SaveBtn"_s), Qt::LeftButton);

    QCOMPARE(m_boxes.calls.size(), 1);
    const FakeMessageBoxes::Call& box = m_boxes.calls.at(0);
    QCOMPARE(box.kind, MessageBoxes::Kind::Error);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QVERIFY2(box.text.contains(programDir + u"/VESTRAMO.INI"_s), qPrintable(box.text));
    QVERIFY(!m_dialog->isVisible());
    // A failed save still closes the dialog as accepted, so the result alone does not tell a
    // caller that the file was written.
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
    // The missing directory is not created for the sake of the save.
    QVERIFY(!QFile::exists(programDir));
}

void TestNoIni::browse_data()
{
    QTest::addColumn<QString>("pathBefore");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("startsInPath");
    QTest::addColumn<QString>("pathAfter");

    QTest::newRow("folder chosen") << u"G:\\OLD"_s << u"/srv/dorvex/data"_s << false << u"/srv/dorvex/data"_s;
    QTest::newRow("chooser cancelled") << u"G:\\OLD"_s << QString() << false << u"G:\\OLD"_s;
    // The mark "@" is replaced in the test by a temporary directory, which does not exist yet when
    // these rows are made.
    QTest::newRow("starts in an existing path") << u"@"_s << u"/srv/other"_s << true << u"/srv/other"_s;
}

void TestNoIni::browse()
{
    QFETCH(QString, pathBefore);
    QFETCH(QString, answer);
    QFETCH(bool, startsInPath);
    QFETCH(QString, pathAfter);

    // Lives to the end of the test, so the directory is still there when Browse is clicked.
    QTemporaryDir existing;
    if (pathBefore == u"@"_s)
        pathBefore = existing.path();

    int calls = 0;
    QWidget* parentSeen = nullptr;
    QString titleSeen;
    QString startSeen;
    // Works on local variables by reference, so it may be called only while this test runs; the
    // click below is where that happens. An empty answer means the user cancelled.
    m_dialog->setFolderChooser([&](QWidget* parent, const QString& title, const QString& startDir) {
        ++calls;
        parentSeen = parent;
        titleSeen = title;
        startSeen = startDir;
        return answer;
    });
    QVERIFY(open());
    auto* pathEdit = child<QLineEdit>(u"PathEdit"_s);
    // Set after opening, because showing the dialog fills the fields from the file.
    pathEdit->setText(pathBefore);
    QTest::mouseClick(child<QToolButton>(u"BrowseBtn"_s), Qt::LeftButton);

    QCOMPARE(calls, 1);
    QCOMPARE(parentSeen, m_dialog.get());
    QCOMPARE(titleSeen, u"Select Dorvex Data Directory"_s);
    // A path that exists is where the chooser starts. For G:\OLD it starts in the program
    // directory instead.
    QCOMPARE(startSeen, startsInPath ? pathBefore : m_dir->path());
    QCOMPARE(pathEdit->text(), pathAfter);
    QVERIFY(m_dialog->isVisible());
    // Choosing a folder changes the field and nothing else: the dialog stays open and the file
    // waits for Save.
    QVERIFY(!QFile::exists(initPath()));
}

// Widgets, focus and key events need the full QApplication that this main creates.
QTEST_MAIN(TestNoIni)
#include "TestNoIni.moc"
