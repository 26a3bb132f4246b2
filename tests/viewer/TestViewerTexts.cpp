/*
 * Checks the wording of the messages that ViewerSession, StatusLine and TPrintForm hand out.
 * fixedTexts_data() gives one row for each message, with the text the program returns beside a
 * literal, and QtTest then runs fixedTexts() once for each row. No viewer, status line or form is
 * created, because the texts come from static functions.
 */
#include "StatusLine.h"
#include "TPrintForm.h"
#include "ViewerSession.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The viewer's and the print options' own texts, letter for letter: the
// other tests reach them through the constants that hold them, so a slip in
// a constant would pass those unseen.
class TestViewerTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs this with fixedTexts() by the _data suffix, so the two names must change
    // together.
    void fixedTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fax gone") << ViewerSession::notAvailableText()
                                  << u"Sorry. This fax is no longer available on disk."_s;
        QTest::newRow("initialize error") << ViewerSession::initializeErrorText()
                                          << u"Dorvex Viewer Initialize Error!"_s;
        QTest::newRow("load error") << ViewerSession::loadErrorText() << u"Viewer Load Error. Restart Dorvex."_s;
        QTest::newRow("blob error") << ViewerSession::blobErrorText() << u"Error reading BLOB."_s;
        QTest::newRow("first page only") << ViewerSession::firstPageOnlyText()
                                         << u"Sorry. You can only view the first page of this fax."_s;
        QTest::newRow("maximize first") << ViewerSession::maximizeText() << u"Please maximize Viewer first!."_s;
        QTest::newRow("annotation menu hint") << ViewerSession::annotationMenuText()
                                              << u"Right-click mouse in viewer for Annotation menu"_s;
        // The comparison is exact: the leading blank and the two blanks after "Fax." count.
        QTest::newRow("resizing") << StatusLine::resizingText() << u" . . . Resizing Fax.  Please wait . . ."_s;
        QTest::newRow("no printer") << TPrintForm::noPrinterText() << u"Sorry. No printer has been selected."_s;
        QTest::newRow("no default printer")
            << TPrintForm::noDefaultPrinterText() << u"There is no default printer currently selected."_s;
    }
    void fixedTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

// Starts a QCoreApplication without a GUI, so the texts must stay reachable without widgets or a
// display.
QTEST_GUILESS_MAIN(TestViewerTexts)
#include "TestViewerTexts.moc"
