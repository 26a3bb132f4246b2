/*
 * Compares texts returned by the administration's classes with literals spelled out here.
 * fixedTexts_data() calls each function while it builds its table, and fixedTexts() runs once per
 * row on the finished pair of strings. Neither a window nor a database is involved.
 */
#include "AutoRouteEditor.h"
#include "ConfigEditor.h"
#include "ConfigurationGate.h"
#include "PersonnelEditor.h"
#include "UserConfig.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The administration's own texts, letter for letter: the other tests reach
// them through the constants that hold them, so a slip in a constant would
// pass those unseen.
class TestAdminTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedTexts_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rule save") << AutoRouteEditor::saveQuestion() << u"Save this ZidaVovadodi record?"_s;
        QTest::newRow("rule delete") << AutoRouteEditor::deleteQuestion() << u"Delete this ZidaVovadodi record?"_s;
        // Two editors have a text with this wording, each from its own function, so each gets its
        // own row: a slip in one would not show in the other.
        QTest::newRow("rule no groups") << AutoRouteEditor::noGroupsText() << u"No Groups Found"_s;
        QTest::newRow("rule no users") << AutoRouteEditor::noUsersText() << u"No Users Found"_s;
        QTest::newRow("configuration save") << ConfigEditor::saveQuestion() << u"Save Changes?"_s;
        QTest::newRow("configuration no groups") << ConfigEditor::noGroupsText() << u"No Groups Found"_s;
        QTest::newRow("configuration no users") << ConfigEditor::noUsersText() << u"No Users Found"_s;
        QTest::newRow("password loading") << ConfigurationGate::loadingText() << u"Loading..."_s;
        // TestConfigurationGate expects whatever refusedText() returns, so the wording itself is
        // pinned only by this row.
        QTest::newRow("password refused") << ConfigurationGate::refusedText()
                                          << u"Incorrect Password! Access Denied."_s;
        QTest::newRow("personnel save") << PersonnelEditor::saveQuestion() << u"Save Changes?"_s;
        QTest::newRow("personnel in") << PersonnelEditor::inOfficeText() << u"In the Office"_s;
        QTest::newRow("personnel out") << PersonnelEditor::outOfOfficeText() << u"Out of the Office"_s;
        QTest::newRow("personnel local") << PersonnelEditor::localText()
                                         << u"Faxes will be dispatched to this user locally."_s;
        QTest::newRow("personnel e-mail") << PersonnelEditor::emailText()
                                          << u"Faxes will also be sent to this user's email address."_s;
        // The blank at the end belongs to the prefix, so what is appended to it needs none of its
        // own.
        QTest::newRow("options caption") << UserConfig::captionPrefix() << u"Dorvex Configuration for "_s;
        QTest::newRow("options sound file") << UserConfig::wavDialogTitle() << u"Select WAV File"_s;
        QTest::newRow("options same colours") << UserConfig::sameColoursText()
                                              << u"Error. Background and Font color are the same!"_s;
    }
    void fixedTexts()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        // The comparison counts letter case, blanks and punctuation: "Save changes?" would fail
        // against "Save Changes?". The row's name in the failure report tells which text is meant.
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestAdminTexts)
#include "TestAdminTexts.moc"
