#include "HelpPages.h"
#include "HtmlHelp.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QStringList linksOf(const QTextDocument& document)
{
    QStringList links;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty() && !links.contains(format.anchorHref()))
                links.append(format.anchorHref());
        }
    }
    return links;
}

QString pageText(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestHtmlHelp : public QObject
{
    Q_OBJECT

private slots:
    void topicShowsItsPage_data();
    void topicShowsItsPage();
    void oneWindowIsReused();
    void backAndContents();
    void usableFromAModalDialog();
    void everyLinkLeadsToAPage_data();
    void everyLinkLeadsToAPage();
    void pagesCoverTheirSubject_data();
    void pagesCoverTheirSubject();
    void installedDirectoryIsFound_data();
    void installedDirectoryIsFound();
    void installedPagesAreShown();
};

void TestHtmlHelp::topicShowsItsPage_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    QTest::newRow("fax list window") << 185 << u"The fax list window"_s << u"qrc:/help/topic-185.html"_s;
    QTest::newRow("fax list") << 205 << u"The fax list"_s << u"qrc:/help/topic-205.html"_s;
    QTest::newRow("user options") << 208 << u"User options"_s << u"qrc:/help/topic-208.html"_s;
    QTest::newRow("status colors") << 209 << u"Status colors"_s << u"qrc:/help/topic-209.html"_s;
    QTest::newRow("ZidaVovadodi rules") << 234 << u"ZidaVovadodi rules"_s << u"qrc:/help/topic-234.html"_s;
    QTest::newRow("personnel") << 239 << u"Personnel check-in and check-out"_s
                               << u"qrc:/help/topic-239.html"_s;
    QTest::newRow("unknown topic") << 186 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
    QTest::newRow("topic zero") << 0 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
    QTest::newRow("negative topic") << -205 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
}

void TestHtmlHelp::topicShowsItsPage()
{
    QFETCH(int, topic);
    QFETCH(QString, title);
    QFETCH(QString, page);
    HtmlHelp help;
    QCOMPARE(help.window(), nullptr);
    help.showTopic(topic);
    QVERIFY(help.window());
    QVERIFY(help.window()->isVisible());
    QVERIFY(!help.window()->isModal());
    QCOMPARE(help.window()->windowTitle(), u"Dorvex Dispatch Help"_s);
    QCOMPARE(help.currentTitle(), title);
    QCOMPARE(help.currentPage(), QUrl(page));
    QVERIFY(help.browser()->toPlainText().contains(title));
}

void TestHtmlHelp::oneWindowIsReused()
{
    HtmlHelp help;
    help.showContents();
    QWidget* first = help.window();
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);
    help.window()->close();
    help.showTopic(209);
    QCOMPARE(help.window(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(help.currentTitle(), u"Status colors"_s);
}

void TestHtmlHelp::backAndContents()
{
    HtmlHelp help;
    help.showTopic(185);
    auto* back = help.window()->findChild<QPushButton*>(u"back"_s);
    auto* contents = help.window()->findChild<QPushButton*>(u"contents"_s);
    QVERIFY(back && contents);
    QVERIFY(!back->isEnabled());
    contents->click();
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);
    QVERIFY(back->isEnabled());
    help.showTopic(205);
    back->click();
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);
    back->click();
    QCOMPARE(help.currentTitle(), u"The fax list window"_s);
    QVERIFY(!back->isEnabled());
}

// F1 in a modal dialog: the help window takes clicks while the dialog is
// open, and stays, still usable, when the dialog has gone.
void TestHtmlHelp::usableFromAModalDialog()
{
    QWidget listWindow;
    listWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&listWindow));
    HtmlHelp help(&listWindow);
    auto dialog = std::make_unique<QDialog>(&listWindow);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    help.showTopic(185);
    QVERIFY(QTest::qWaitForWindowExposed(help.window()));
    // Clicked through the window system, as a user's click comes: a window
    // blocked by the modal dialog never sees it.
    const auto click = [&](const char* name) {
        auto* button = help.window()->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY(button);
        const QPoint at = button->mapTo(help.window(), button->rect().center());
        QTest::mouseClick(help.window()->windowHandle(), Qt::LeftButton, {}, at);
    };
    click("contents");
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);

    dialog->close();
    dialog.reset();
    QVERIFY(help.window());
    QVERIFY(help.window()->isVisible());
    click("back");
    QCOMPARE(help.currentTitle(), u"The fax list window"_s);
}

void TestHtmlHelp::everyLinkLeadsToAPage_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<int>("minimumLinks");
    QTest::newRow("contents") << -1 << 3;
    QTest::newRow("185") << 185 << 2;
    QTest::newRow("205") << 205 << 2;
    QTest::newRow("209") << 209 << 1;
}

void TestHtmlHelp::everyLinkLeadsToAPage()
{
    QFETCH(int, topic);
    QFETCH(int, minimumLinks);
    HtmlHelp help;
    if (topic < 0)
        help.showContents();
    else
        help.showTopic(topic);
    const QStringList links = linksOf(*help.browser()->document());
    QVERIFY2(links.size() >= minimumLinks, qPrintable(links.join(u", "_s)));
    for (const QString& link : links) {
        const QUrl target = help.currentPage().resolved(QUrl(link));
        QCOMPARE(target.scheme(), u"qrc"_s);
        QVERIFY2(QFile::exists(u':' + target.path()), qPrintable(link));
        help.browser()->setSource(target);
        QVERIFY2(!help.currentTitle().isEmpty(), qPrintable(link));
        help.browser()->backward();
    }
}

void TestHtmlHelp::pagesCoverTheirSubject_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QStringList>("terms");
    QTest::newRow("185") << 185 << QStringList{u"DORVEX.OUT"_s, u"notification area"_s,
                                               u"tool bar"_s,   u"status bar"_s,
                                               u"Purge"_s,      u"ZidaVovadodi"_s};
    QTest::newRow("205") << 205
                         << QStringList{u"Fax ID"_s, u"Receive Date"_s, u"Receive Time"_s, u"Remote ID"_s,
                                        u"Pages"_s,  u"Ctrl+L"_s,       u"Shift"_s,        u"newest first"_s};
    QTest::newRow("208") << 208 << QStringList{u"Grid Colors"_s,
                                               u"Audible Notification"_s,
                                               u"Hide Deleted Faxes"_s,
                                               u"Play"_s,
                                               u"Save"_s,
                                               u"Exit"_s};
    QTest::newRow("209") << 209 << QStringList{u"New"_s, u"Dispatched"_s, u"Deleted"_s, u"User Options"_s};
}

void TestHtmlHelp::pagesCoverTheirSubject()
{
    QFETCH(int, topic);
    QFETCH(QStringList, terms);
    HelpPages::load();
    const QString text = pageText(u":/help/topic-%1.html"_s.arg(topic));
    QVERIFY(!text.isEmpty());
    for (const QString& term : std::as_const(terms))
        QVERIFY2(text.contains(term), qPrintable(term));
}

void TestHtmlHelp::installedDirectoryIsFound_data()
{
    // Which files the temporary tree holds, relative to its root; the program is in bin/.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("found");
    QTest::newRow("installed pages") << QStringList{u"share/dorvex/help/index.html"_s} << true;
    QTest::newRow("pages without their contents page")
        << QStringList{u"share/dorvex/help/topic-185.html"_s} << false;
    QTest::newRow("build tree, no share/") << QStringList{u"help/index.html"_s} << false;
    QTest::newRow("another program's pages") << QStringList{u"share/other/help/index.html"_s} << false;
}

void TestHtmlHelp::installedDirectoryIsFound()
{
    QFETCH(QStringList, files);
    QFETCH(bool, found);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(QDir(root.path()).mkpath(u"bin"_s));
    for (const QString& name : std::as_const(files)) {
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(name).path()));
        QFile file(root.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString expected = found ? QDir::cleanPath(root.filePath(u"share/dorvex/help"_s)) : QString();
    QCOMPARE(HelpPages::installedDirectory(root.filePath(u"bin"_s)), expected);
}

void TestHtmlHelp::installedPagesAreShown()
{
    // The installed copies win over the compiled-in ones: a site's edited page shows.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dir = root.filePath(u"share/dorvex/help"_s);
    QVERIFY(QDir().mkpath(dir));
    HelpPages::load();
    for (const QString& name : {u"index.html"_s, u"topic-185.html"_s}) {
        QString text = pageText(u":/help/"_s + name);
        QVERIFY(!text.isEmpty());
        text.replace(u"</title>"_s, u" (site copy)</title>"_s);
        QFile file(QDir(dir).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    QCOMPARE(HelpPages::installedDirectory(root.filePath(u"bin"_s)), QDir::cleanPath(dir));
    HelpPages::setDirectory(dir);
    {
        HtmlHelp help;
        help.showTopic(185);
        QCOMPARE(help.currentPage(), QUrl::fromLocalFile(QDir(dir).filePath(u"topic-185.html"_s)));
        QCOMPARE(help.currentTitle(), u"The fax list window (site copy)"_s);
        // A topic the site did not install falls back to its contents page, not to the built-in one.
        help.showTopic(205);
        QCOMPARE(help.currentPage(), QUrl::fromLocalFile(QDir(dir).filePath(u"index.html"_s)));
        QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help (site copy)"_s);
    }
    HelpPages::setDirectory({});
    QCOMPARE(HelpPages::topicUrl(185), QUrl(u"qrc:/help/topic-185.html"_s));
}

QTEST_MAIN(TestHtmlHelp)
#include "TestHtmlHelp.moc"
