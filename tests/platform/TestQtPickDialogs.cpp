/*
 * Opens the real colour and file dialogs and answers them from within their own event loops. A
 * test first calls whenShown(), which polls for a modal dialog of the wanted type, and then makes
 * the blocking call. The callback notes how the dialog was set up, writes that into the test's
 * locals by reference, and accepts or rejects. The comparisons follow once the call has returned.
 */
#include "FakePlatform.h"
#include "QtColourDialog.h"
#include "QtFileDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Waits for a modal dialog of the type and hands it to the answer.
template <typename Dialog> void whenShown(QObject* context, std::function<void(Dialog&)> answer)
{
    auto poll = std::make_shared<std::function<void(int)>>();
    *poll = [=](int triesLeft) {
        // The cast passes over modal dialogs of other types, so polling may begin while a plain
        // QDialog is the active one, as in colourOverTheOpenDialog().
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            if (triesLeft > 0)
                QTimer::singleShot(10, context, [poll, triesLeft] { (*poll)(triesLeft - 1); });
            return;
        }
        answer(*dialog);
    };
    // About three seconds in all: 300 further tries, 10 ms apart.
    QTimer::singleShot(0, context, [poll] { (*poll)(300); });
}

} // namespace

// The colour dialog and the open-file dialog on Qt's own dialogs: what they
// start with, and what OK and Cancel return.
class TestQtPickDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colour_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK: the colour chosen") << true;
        QTest::newRow("Cancel: nothing") << false;
    }
    void colour()
    {
        QFETCH(bool, ok);
        QWidget over;
        over.show();
        QtColourDialog dialogs(&over);
        QColor preset;
        bool overParent = false;
        whenShown<QColorDialog>(this, [&](QColorDialog& d) {
            preset = d.currentColor();
            overParent = d.parentWidget() == &over;
            // The colour is changed in the Cancel row too, so an empty result there shows that a
            // choice already made is dropped.
            d.setCurrentColor(QColor(0x12, 0x34, 0x56));
            ok ? d.accept() : d.reject();
        });
        const std::optional<QColor> chosen = dialogs.chooseColour(QColor(0xAA, 0xBB, 0xCC));
        QCOMPARE(preset, QColor(0xAA, 0xBB, 0xCC));
        QVERIFY(overParent);
        QCOMPARE(chosen.has_value(), ok);
        if (ok)
            QCOMPARE(*chosen, QColor(0x12, 0x34, 0x56));
    }

    // Asked while another dialog is open, the colour dialog stands over it.
    void colourOverTheOpenDialog()
    {
        QWidget main;
        main.show();
        QDialog open(&main);
        // The dialog is built over main, yet the parent expected at the end is the open dialog, so
        // the parent must be picked when the colour is asked for.
        QtColourDialog dialogs(&main);
        QWidget* parent = nullptr;
        // Queued before exec(), this runs inside its event loop, when open is already the active
        // modal widget.
        QTimer::singleShot(0, &open, [&] {
            whenShown<QColorDialog>(this, [&](QColorDialog& d) {
                parent = d.parentWidget();
                d.reject();
            });
            dialogs.chooseColour(Qt::red);
            // Ends the exec() below; without it the test would never get past that line.
            open.reject();
        });
        open.exec();
        QCOMPARE(parent, &open);
    }

    void openFile_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK: the file chosen") << true;
        QTest::newRow("Cancel: nothing") << false;
    }
    void openFile()
    {
        QFETCH(bool, ok);
        QTemporaryDir dir;
        // The file has to exist, because a dialog in ExistingFile mode accepts no other.
        QFile bell(dir.filePath(u"Bell.wav"_s));
        QVERIFY(bell.open(QIODevice::WriteOnly));
        bell.close();
        FakeMessageBoxes boxes;
        QtFileDialogs files(boxes);
        struct Seen
        {
            QString title;
            QString folder;
            QStringList filters;
            QString suffix;
            QFileDialog::FileMode mode = QFileDialog::AnyFile;
        } seen;
        whenShown<QFileDialog>(this, [&](QFileDialog& d) {
            seen.title = d.windowTitle();
            seen.folder = d.directory().absolutePath();
            seen.filters = d.nameFilters();
            seen.suffix = d.defaultSuffix();
            seen.mode = d.fileMode();
            if (!ok) {
                d.reject();
                return;
            }
            // QFileDialog keeps accept() protected, so the slot is invoked by name, whereas
            // reject() can be called directly.
            d.selectFile(dir.filePath(u"Bell.wav"_s));
            // The dialog's own OK, as a click on it would.
            QMetaObject::invokeMethod(&d, "accept");
        });
        const QString chosen =
            files.openFileName({u"Select WAV File"_s, dir.path(), u"WAV Files (*.wav)"_s, u"wav"_s});
        QCOMPARE(seen.title, u"Select WAV File"_s);
        // Both sides go through absolutePath(), so a difference in spelling alone does not fail
        // the test.
        QCOMPARE(seen.folder, QDir(dir.path()).absolutePath());
        QCOMPARE(seen.filters, QStringList{u"WAV Files (*.wav)"_s});
        QCOMPARE(seen.suffix, u"wav"_s);
        QCOMPARE(seen.mode, QFileDialog::ExistingFile);
        QCOMPARE(chosen, ok ? dir.filePath(u"Bell.wav"_s) : QString());
        // Neither choosing a file nor cancelling may raise a message box.
        QVERIFY(boxes.calls.isEmpty());
    }
};

QTEST_MAIN(TestQtPickDialogs)
#include "TestQtPickDialogs.moc"
