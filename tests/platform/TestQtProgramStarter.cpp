/*
 * Checks that a detached start either refuses with a reason that names the program, or passes its
 * arguments on unchanged. Each test works in a temporary directory of its own, which also serves
 * as the working directory of the program.
 */
#include "QtProgramStarter.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Starting a program detached, from an argument list.
class TestQtProgramStarter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWithTheReason_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing program") << u"dxprt32"_s << false << u"File was not found"_s;
        QTest::newRow("a file that cannot be run") << u"dxprt32"_s << true << u"cannot be run"_s;
        QTest::newRow("a directory") << QString() << false << u"cannot be run"_s;
    }
    void refusedWithTheReason()
    {
        QFETCH(QString, file);
        QFETCH(bool, create);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // An empty name stands for the directory itself, which exists but is no program.
        const QString program = file.isEmpty() ? dir.path() : dir.filePath(file);
        if (create) {
            // QFile creates the file without execute permission, so it is found but cannot be run.
            QFile f(program);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a program\n");
        }
        QtProgramStarter starter;
        QString why;
        QVERIFY(!starter.startDetached(program, {}, dir.path(), &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QVERIFY2(why.contains(program), qPrintable(why));
    }

    // Blanks, quotes and shell characters reach the program as they are.
    void argumentsArriveOneByOne()
    {
        const QString touch = QStandardPaths::findExecutable(u"touch"_s);
        if (touch.isEmpty())
            QSKIP("no touch program");
        QTemporaryDir dir;
        // A shell would split this at the blanks, expand $HOME and end the command at the
        // semicolon. A file of exactly this name shows that no shell came between.
        const QString name = u"Fax Printer \"2\" $HOME;x"_s;
        QtProgramStarter starter;
        QString why;
        // Success means only that touch was started; it runs on its own, so the file is waited
        // for.
        QVERIFY2(starter.startDetached(touch, {name}, dir.path(), &why), qPrintable(why));
        // Relative to the working directory given.
        QTRY_VERIFY(QFileInfo::exists(dir.filePath(name)));
    }
};

QTEST_GUILESS_MAIN(TestQtProgramStarter)
#include "TestQtProgramStarter.moc"
