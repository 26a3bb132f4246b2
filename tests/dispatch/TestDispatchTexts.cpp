/*
 * Compares the fixed and filled-in texts of Dispatch, MarkDeleted and Purge with literals typed
 * out here, so a changed letter, blank or line break fails under the name of its row. The data
 * slot calls the text functions and stores each result beside its expectation; Qt Test then runs
 * the comparing slot once per row. The rows share no state, so their order does not matter and a
 * new text needs only a new row.
 */
#include "Dispatch.h"
#include "MarkDeleted.h"
#include "Purge.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The life cycle's own texts, letter for letter: the other tests reach most
// of them through the constants that hold them, so a slip in a constant
// would pass those unseen.
class TestDispatchTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds this table by the _data suffix on the name of fixedTexts(), so the two slots
    // must be renamed together.
    void fixedTexts_data()
    {
        // QFETCH looks columns up by name and type, so both must agree with the variables fetched
        // in fixedTexts(); a mismatch stops the run.
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no routing") << Dispatch::noRoutingText()
                                    << u"Sorry. No Routing information has been provided!"_s;
        QTest::newRow("code required") << Dispatch::climatRequiredText()
                                       << u"Sorry. Client/Matter code is required!"_s;
        QTest::newRow("fax not posted") << Dispatch::faxFailedText()
                                        << u"Dispatch: Error updating FaxMN with Routing Information"_s;
        QTest::newRow("copy not posted") << Dispatch::copyFailedText()
                                         << u"Dispatch: Error appending to FaxRT. Aborting."_s;
        QTest::newRow("routing") << Dispatch::routingText() << u". . . Routing Fax . . ."_s;
        // The sample name sits in mid-sentence, which pins the blanks on both sides of it as well
        // as the words.
        QTest::newRow("routing to") << Dispatch::routingToText(u"ANN"_s) << u". . . Routing Fax to ANN . . ."_s;
        QTest::newRow("mailing to") << Dispatch::mailingToText(u"ANN"_s)
                                    << u". . . Now E-Mailing Fax to ANN . . ."_s;
        // Two different counts show up a swap: 2 must land in the first sentence and 1 in the
        // second. The adjacent literals join into one string, whose line breaks are part of the
        // expected text.
        QTest::newRow("done") << Dispatch::doneText(2, 1)
                              << u"Fax has been dispatched to 2 Users.\nFax had previously been dispatched to 1 of\n"
                                 "the users you selected."_s;
        QTest::newRow("no groups") << Dispatch::noGroupsText() << u"No Groups Found"_s;
        QTest::newRow("no users") << Dispatch::noUsersText() << u"No Users Found"_s;
        QTest::newRow("unknown name") << Dispatch::unknownName() << u"Unknown"_s;
        // The leading blank belongs to the text and is compared like any other character.
        QTest::newRow("purged panel") << Dispatch::purgedStatusText() << u" Fax has been Purged"_s;
        QTest::newRow("purged refusal") << Dispatch::purgedText()
                                        << u"Sorry. This fax has been purged and can no longer be dispatched."_s;
        QTest::newRow("mark many") << MarkDeleted::confirmManyText(3) << u"Mark 3 faxes for Deletion?"_s;
        QTest::newRow("mark one") << MarkDeleted::confirmOneText(12)
                                  << u"Mark this fax (Fax ID:12)\nand all dispatched copies as Deleted?"_s;
        QTest::newRow("marking") << MarkDeleted::progressText() << u"Deleting selected records..."_s;
        QTest::newRow("already deleted") << MarkDeleted::alreadyDeletedText() << u"Fax is already deleted"_s;
        QTest::newRow("deleting in the viewer") << MarkDeleted::viewerProgressText()
                                                << u" . . . Deleting Fax.  Please wait . . ."_s;
        QTest::newRow("working") << MarkDeleted::workingCaption() << u"...Working..."_s;
        QTest::newRow("forced note") << MarkDeleted::forcedNote() << u" (Forced Deletion by Dispatcher)"_s;
        QTest::newRow("router") << MarkDeleted::routerName() << u"Dorvex ROUTER"_s;
        QTest::newRow("purge question") << Purge::confirmText() << u"Purge deleted faxes from Dorvex system?"_s;
        QTest::newRow("purging") << Purge::progressText() << u"Purging deleted faxes..."_s;
        QTest::newRow("fax table failed") << Purge::faxMainFailedText()
                                          << u"Error opening FaxMain clone for Purge operation."_s;
        QTest::newRow("copy table failed") << Purge::faxRTFailedText()
                                           << u"Error opening FaxRT clone for Purge operation."_s;
    }
    void fixedTexts()
    {
        // A mismatch prints both strings and ends this row only; the remaining rows still run.
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }
};

// Runs on a core application without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(TestDispatchTexts)
#include "TestDispatchTexts.moc"
