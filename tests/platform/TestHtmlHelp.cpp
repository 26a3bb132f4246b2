/*
 * Checks the help system from three sides: the pages themselves, the window that shows them, and
 * the topic numbers that F1 asks for. One table of topics feeds nearly all of it. Rows built from
 * the table are shown through HtmlHelp, the page texts and links are read straight from the
 * compiled-in resources, and real dialogs are walked control by control with a fake help object
 * that records each request. The helpers return plain data, and the test slots do the judging. The
 * pages' directory is a setting shared by the whole process, so the test that changes it puts it
 * back at its end.
 */
#include "DbError.h"
#include "FakePlatform.h"
#include "HelpPages.h"
#include "HtmlHelp.h"
#include "TCfgForm.h"
#include "TPasswordDlg.h"
#include "TRouteForm.h"
#include "Table.h"
#include "TestDb.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Walks every text fragment of every block and returns the link targets in reading order, exactly
// as the page writes them. A link split into several fragments, for instance because part of it is
// bold, is listed once, and so is a target linked from two places.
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

// Gives an empty string when the resource cannot be opened, so a missing page shows up as empty
// text and not as an error. Tests that search a page check for empty text first.
QString pageText(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A page as its reader sees it: entities decoded, lines run together.
QString readableText(const QString& resource)
{
    QTextDocument document;
    // Parsing the HTML drops the markup, and simplified() then turns each run of white space into
    // one space. A term therefore matches even where the page source breaks it over two lines, but
    // a term with two spaces in a row could not match.
    document.setHtml(pageText(resource));
    return document.toPlainText().simplified();
}

// Parses the page without a browser, so the links stay unresolved: expect "topic-185.html", not a
// full URL.
QStringList linksOfPage(const QString& resource)
{
    QTextDocument document;
    document.setHtml(pageText(resource));
    return linksOf(document);
}

// The windows that ask the help for a topic.
enum class Window
{
    FaxList,
    UserOptions,
    Print,
    Rules,
    Personnel,
    // This and the two below are the windows that windowsAskForTheirTopics can build; its switch
    // fails for the values above. The value travels through the test data as an int and is cast
    // back there.
    Viewer,
    Configuration,
    Password,
};

// Every topic a window of the program asks for, with the title of its page
// and what the page must name. The windows this test can build itself (the
// viewer, the configuration and the password dialog) are asked for their
// topics in windowsAskForTheirTopics; the others are checked by their own
// tests.
struct Topic
{
    // Also names the page: 185 belongs to topic-185.html. Each number may be listed once only,
    // which everyPageHasItsTopic checks.
    int number;
    Window window;
    // Compared exactly with the title the help window reports, and must also occur in the visible
    // text of the page.
    QString title;
    // Searched for with exact letter case in the page's readable text. The list must not be empty,
    // or pagesCoverTheirSubject fails.
    QStringList terms;
};

// Built at the first call and then shared, so the reference stays good for the whole run. A new
// entry needs more than its line here: a page in the source directory and in the compiled-in
// resources, a link to it from index.html and a link back. If its window is one of the last three,
// one of that window's controls must also ask for the number.
const QList<Topic>& topics()
{
    static const QList<Topic> list{
        {185,
         Window::FaxList,
         u"The fax list window"_s,
         {u"DORVEX.OUT"_s, u"notification area"_s, u"tool bar"_s, u"status bar"_s, u"Purge"_s,
          u"ZidaVovadodi"_s}},
        {205,
         Window::FaxList,
         u"The fax list"_s,
         {u"Fax ID"_s, u"Receive Date"_s, u"Receive Time"_s, u"Remote ID"_s, u"Pages"_s, u"Ctrl+L"_s,
          u"Shift"_s, u"newest first"_s}},
        {208,
         Window::UserOptions,
         u"User options"_s,
         {u"Grid Colors"_s, u"Audible Notification"_s, u"Hide Deleted Faxes"_s, u"Play"_s, u"Save"_s,
          u"Exit"_s}},
        {209,
         Window::FaxList,
         u"Status colors"_s,
         {u"New"_s, u"Dispatched"_s, u"Deleted"_s, u"User Options"_s}},
        {201,
         Window::Print,
         u"Printing a fax"_s,
         {u"Print Options"_s, u"dxprt32"_s, u"Print Resolution"_s, u"Print all pages"_s,
          u"Print Annotations"_s}},
        {234,
         Window::Rules,
         u"ZidaVovadodi rules"_s,
         {u"Remote ID"_s, u"New"_s, u"Save this ZidaVovadodi record?"_s}},
        {239,
         Window::Personnel,
         u"Personnel check-in and check-out"_s,
         {u"In the Office"_s, u"Out of the Office"_s, u"Save Changes?"_s}},
        {211,
         Window::Viewer,
         u"The fax viewer"_s,
         {u"Dorvex - Fax Viewer"_s, u"<< Fax"_s, u"Fax >>"_s, u"< Page"_s, u"Page >"_s, u"Annotate"_s,
          u"Show Notes"_s, u"Size"_s, u"Toolbar"_s, u"Ctrl+Page Down"_s, u"Escape"_s,
          u"Sorry. You can only view the first page of this fax."_s}},
        {212,
         Window::Viewer,
         u"The page display"_s,
         {u"90\u00b0"_s, u"180\u00b0"_s, u"Zoom +"_s, u"Zoom -"_s, u"1:1"_s, u"Dorvex Image Operations"_s,
          u"PCX"_s, u"[New Fax]"_s, u"(Annotated)"_s, u"Select and Move"_s, u"Freehand Pen"_s, u"Text Note"_s,
          u"Date/User Stamp"_s, u"Undo"_s}},
        {221,
         Window::Configuration,
         u"The configuration dialog"_s,
         {u"Dorvex Configuration"_s, u"Fax Server 1"_s, u"Fax Server 2"_s, u"Fax Server 3"_s, u"SMTP"_s,
          u"Dispatching"_s, u"Colors"_s, u"Save Changes?"_s, u"Exit"_s,
          u"Invalid or Incomplete Configuration"_s}},
        {31,
         Window::Password,
         u"The password dialog"_s,
         {u"Password Dialog"_s, u"letter for letter"_s, u"Incorrect Password! Access Denied."_s,
          u"Cancel"_s}},
        {223,
         Window::Configuration,
         u"Fax server unit, login and password"_s,
         {u"Fax Server 1"_s, u"Fax Server 2"_s, u"Fax Server 3"_s, u"capitals"_s, u"incomplete"_s}},
        {30, Window::Configuration, u"Refresh rate"_s, {u"DORVEX.OUT"_s, u"30 seconds"_s}},
        {224,
         Window::Configuration,
         u"Fax storage and backup directories"_s,
         {u"DORVEX.OUT"_s, u"letter case"_s, u"Enable Auto Backup"_s}},
        {225, Window::Configuration, u"Auto Compress"_s, {u"Hour"_s, u"Minute"_s, u"24-hour clock"_s}},
        {226, Window::Configuration, u"DID AutoRouting"_s, {u"Fax Server 2"_s, u"Fax Server 3"_s}},
        {32, Window::Configuration, u"Learn Client/Matter Codes"_s, {u"Client/Matter:"_s}},
        {33,
         Window::Configuration,
         u"ZidaVovadodi feature"_s,
         {u"ZidaVovadodi Configuration"_s, u"Remote ID"_s, u"intake"_s}},
        {34,
         Window::Configuration,
         u"Dispatcher sees first page only"_s,
         {u"Sorry. You can only view the first page of this fax."_s}},
        {35,
         Window::Configuration,
         u"Dispatcher may modify the fax type"_s,
         {u"Fax Type:"_s, u"Dorvex - Dispatch A Fax"_s}},
        {36,
         Window::Configuration,
         u"Dispatcher may modify the client/matter code"_s,
         {u"Client/Matter:"_s, u"Sorry. Client/Matter code is required!"_s, u"N/A"_s}},
        {37,
         Window::Configuration,
         u"Dispatcher may modify the sender information"_s,
         {u"Sender Information:"_s, u"N/A"_s}},
        {38, Window::Configuration, u"User may modify the fax type"_s, {u"User Options"_s}},
        {39, Window::Configuration, u"User may modify the client/matter code"_s, {u"User Options"_s}},
        {40, Window::Configuration, u"User may modify the sender information"_s, {u"User Options"_s}},
        {41, Window::Configuration, u"Master password"_s, {u"5 to 25 characters"_s, u"Latin-1"_s}},
        {42, Window::Configuration, u"Fax type definitions"_s, {u"one type on each line"_s, u"Fax Type:"_s}},
        {44, Window::Configuration, u"SMTP server"_s, {u"e-mail job"_s}},
        {229, Window::Configuration, u"Return e-mail address"_s, {u"e-mail job"_s}},
        {230, Window::Configuration, u"Return e-mail name"_s, {u"e-mail job"_s}},
        {48, Window::Configuration, u"Mail encoding"_s, {u"UUEncode"_s, u"Mime"_s, u"e-mail job"_s}},
        {49, Window::Configuration, u"Mail character set"_s, {u"US ASCII"_s, u"ISO 8850"_s, u"e-mail job"_s}},
        {50,
         Window::Configuration,
         u"Excluded from dispatching"_s,
         {u"Groups:"_s, u"Users:"_s, u"Available"_s, u"No Groups Found"_s, u"No Users Found"_s}},
        {231,
         Window::Configuration,
         u"Default display colors"_s,
         {u"New Fax"_s, u"Routed Fax"_s, u"Deleted Fax"_s, u"User options"_s}},
    };
    return list;
}

// Gives the path form that QFile reads, beginning with ":/". The browser reports the same page as
// a URL beginning with "qrc:/", which is why the tests spell both.
QString topicPage(int topic)
{
    return u":/help/topic-%1.html"_s.arg(topic);
}

// The topic numbers of the pages compiled in.
QSet<int> topicsWithAPage()
{
    // Comes before the directory is listed; everyPageLinksBackToContents also relies on this call,
    // since it reads pages without loading them itself.
    HelpPages::load();
    // Anchored at both ends, so index.html is passed over, while topic-185.html yields 185.
    static const QRegularExpression name(u"^topic-(\\d+)\\.html$"_s);
    QSet<int> numbers;
    for (const QString& file : QDir(u":/help"_s).entryList({u"*.html"_s}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            numbers.insert(m.captured(1).toInt());
    }
    return numbers;
}

// What a control is called on screen: the label that names it, or its own
// text. Empty for a control that shows no name.
QString captionOf(QWidget* control)
{
    // Looks through the whole window, because a label need not share its control's parent. The
    // ampersand that marks the shortcut key is removed but a colon stays: "Fax &Type:" becomes
    // "Fax Type:", and the page must contain it in that form.
    for (QLabel* label : control->window()->findChildren<QLabel*>()) {
        if (label->buddy() == control)
            return label->text().remove(u'&').simplified();
    }
    // Reached only when no label names the control, so a label wins over a button's own text.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->text().remove(u'&').simplified();
    return {};
}

// The outcome of one F1 press. Caption and hint are what the control shows the user, and the page
// for the topic is expected to contain both.
struct Asked
{
    QString control; // the focused control, for messages
    QString caption;
    QString hint;
    // Becomes -1 when the press did not lead to exactly one request or no widget took the focus.
    int topic = 0;
};

// F1 pressed as a user presses it, once with nothing focused and once on
// every control of the window that can take the focus; show(w) makes a
// control visible first (chooses its tab). Each press must ask for exactly
// one topic.
QList<Asked> askEveryControl(QWidget* window, FakeHelp& help, const std::function<void(QWidget*)>& show)
{
    QList<Asked> asked;
    // The target receives the key, while named is the control whose caption and tooltip are
    // recorded. They can differ when a control hands its focus to another widget; named is null
    // for the press on the bare window.
    const auto press = [&](QWidget* target, QWidget* named, const QString& what) {
        // Emptied before the key is sent, so that the count below belongs to this press alone.
        help.topics.clear();
        QTest::keyClick(target, Qt::Key_F1);
        // None means that nobody handled the key; two or more mean that it was handled more than
        // once on its way up. Either is recorded with topic -1 instead of stopping here, and the
        // caller's check then fails with the control's name.
        if (help.topics.size() != 1) {
            qWarning("F1 on %s asked for %lld topics", qPrintable(what), qint64(help.topics.size()));
            asked.append({what, {}, {}, -1});
            return;
        }
        asked.append({what, named ? captionOf(named) : QString(), named ? named->toolTip() : QString(),
                      help.topics.first()});
    };
    // A window may have given the focus to a control when it was shown; that is undone so the
    // first press really finds nothing focused.
    if (QWidget* focus = window->focusWidget())
        focus->clearFocus();
    press(window, nullptr, u"the window, nothing focused"_s);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Child windows are left out along with controls that never take the focus, since the
        // search for children also finds dialogs owned by this window.
        if (w->focusPolicy() == Qt::NoFocus || w->isWindow())
            continue;
        // Must come before the visibility check: a control on a back tab is not visible until its
        // tab is chosen, and in the other order it would be skipped without a word.
        show(w);
        if (!w->isVisible() || !w->isEnabled())
            continue;
        w->setFocus(Qt::OtherFocusReason);
        // Asks who really has the focus, because a control with a focus proxy passes it on. The
        // key then goes where a real keyboard would send it.
        QWidget* focus = QApplication::focusWidget();
        const QString what = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        // Recorded as a failure and not skipped, so that a window which lost its activation cannot
        // pass with its controls untested.
        if (!focus) {
            asked.append({what, {}, {}, -1});
            continue;
        }
        press(focus, w, what);
    }
    return asked;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot ending in _data
// first to supply the rows for the test of the same name. Renaming one means renaming the other.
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
    void everyPageHasItsTopic();
    void contentsLinksEveryPage();
    void everyPageLinksBackToContents();
    void compiledInPagesAreThoseInstalled();
    void windowsAskForTheirTopics_data();
    void windowsAskForTheirTopics();
    void installedDirectoryIsFound_data();
    void installedDirectoryIsFound();
    void installedPagesAreShown();
};

void TestHtmlHelp::topicShowsItsPage_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("page");
    for (const Topic& t : topics()) {
        QTest::addRow("%d %s", t.number, qPrintable(t.title))
            << t.number << t.title << u"qrc:/help/topic-%1.html"_s.arg(t.number);
    }
    // Numbers no window asks for fall back to the contents.
    QTest::newRow("unknown topic") << 186 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
    // A gap inside a run of listed numbers: 42 and 44 have pages, 43 has none.
    QTest::newRow("topic without a page") << 43 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
    QTest::newRow("topic zero") << 0 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
    // The negative of a topic that exists, so code that dropped the sign would show page 205 and
    // fail here.
    QTest::newRow("negative topic") << -205 << u"Dorvex Dispatch Help"_s << u"qrc:/help/index.html"_s;
}

void TestHtmlHelp::topicShowsItsPage()
{
    QFETCH(int, topic);
    QFETCH(QString, title);
    QFETCH(QString, page);
    HtmlHelp help;
    // The window is made on first use; creating the help object alone must not produce one.
    QCOMPARE(help.window(), nullptr);
    help.showTopic(topic);
    QVERIFY(help.window());
    QVERIFY(help.window()->isVisible());
    QVERIFY(!help.window()->isModal());
    QCOMPARE(help.window()->windowTitle(), u"Dorvex Dispatch Help"_s);
    // The page's title is separate from the window's caption, which stays the same whatever page
    // is shown.
    QCOMPARE(help.currentTitle(), title);
    QCOMPARE(help.currentPage(), QUrl(page));
    // The text of the body does not include the HTML title element, so the page must repeat its
    // title where the reader sees it.
    QVERIFY(help.browser()->toPlainText().contains(title));
}

void TestHtmlHelp::oneWindowIsReused()
{
    HtmlHelp help;
    help.showContents();
    QWidget* first = help.window();
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);
    // Closing must only hide the window. The pointer kept above is compared and used again after
    // the next topic is shown.
    help.window()->close();
    help.showTopic(209);
    QCOMPARE(help.window(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(help.currentTitle(), u"Status colors"_s);
}

// Follows one history through both ways of moving: topic 185, then Contents by button, then topic
// 205 by a call. Two steps back must pass Contents and end at 185, where nothing is left to go
// back to.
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
    // A topic shown by the program joins the same history as a page reached by a click, so Back
    // returns to Contents and not to 185.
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
    // Blocks the other windows of the program, yet show() returns at once where exec() would wait,
    // so the test can go on while the dialog is open.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    help.showTopic(185);
    // The clicks below need the native window behind the widget, which exists once the window has
    // been shown.
    QVERIFY(QTest::qWaitForWindowExposed(help.window()));
    // Clicked through the window system, as a user's click comes: a window
    // blocked by the modal dialog never sees it.
    const auto click = [&](const char* name) {
        auto* button = help.window()->findChild<QPushButton*>(QString::fromLatin1(name));
        QVERIFY(button);
        // The click is sent to the native window, so the button's centre has to be given in that
        // window's coordinates.
        const QPoint at = button->mapTo(help.window(), button->rect().center());
        QTest::mouseClick(help.window()->windowHandle(), Qt::LeftButton, {}, at);
    };
    click("contents");
    QCOMPARE(help.currentTitle(), u"Dorvex Dispatch Help"_s);

    dialog->close();
    // Destroys the dialog, not just hides it. A help window that was the dialog's child would be
    // gone after this line.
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
    // The value -1 tells the test to open the contents page, which must have at least one distinct
    // link per listed topic.
    QTest::newRow("contents") << -1 << int(topics().size());
    for (const Topic& t : topics()) {
        // The fax list pages lead on to one another besides Contents.
        const int least = t.number == 185 || t.number == 205 ? 3 : 1;
        QTest::addRow("%d", t.number) << t.number << least;
    }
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
    // Taken as a list of strings before any link is followed, because following one replaces the
    // browser's document.
    const QStringList links = linksOf(*help.browser()->document());
    QVERIFY2(links.size() >= minimumLinks, qPrintable(links.join(u", "_s)));
    for (const QString& link : links) {
        // Links are relative: "topic-205.html" on qrc:/help/topic-185.html becomes
        // qrc:/help/topic-205.html. Its path with a colon in front, ":/help/topic-205.html", is
        // the resource file looked for below.
        const QUrl target = help.currentPage().resolved(QUrl(link));
        // Every link has to stay inside the compiled-in help; one to a web site would fail here.
        QCOMPARE(target.scheme(), u"qrc"_s);
        QVERIFY2(QFile::exists(u':' + target.path()), qPrintable(link));
        help.browser()->setSource(target);
        QVERIFY2(!help.currentTitle().isEmpty(), qPrintable(link));
        // Returns to the starting page, since the next link is resolved against the current one.
        help.browser()->backward();
    }
}

void TestHtmlHelp::pagesCoverTheirSubject_data()
{
    QTest::addColumn<int>("topic");
    QTest::addColumn<QStringList>("terms");
    for (const Topic& t : topics())
        QTest::addRow("%d", t.number) << t.number << t.terms;
}

void TestHtmlHelp::pagesCoverTheirSubject()
{
    QFETCH(int, topic);
    QFETCH(QStringList, terms);
    HelpPages::load();
    const QString text = readableText(topicPage(topic));
    QVERIFY(!text.isEmpty());
    // Without this, a table entry with no terms would pass with nothing checked.
    QVERIFY(!terms.isEmpty());
    for (const QString& term : std::as_const(terms))
        QVERIFY2(text.contains(term), qPrintable(term));
}

// A page that no window asks for, or a topic without its page, shows in
// the difference.
void TestHtmlHelp::everyPageHasItsTopic()
{
    QSet<int> listed;
    for (const Topic& t : topics()) {
        // A set swallows duplicates silently, so a number listed twice has to be caught before it
        // is inserted.
        QVERIFY2(!listed.contains(t.number), qPrintable(QString::number(t.number)));
        listed.insert(t.number);
    }
    const QSet<int> pages = topicsWithAPage();
    // The difference is taken both ways because each finds another mistake. A page topic-43.html
    // with no entry in the table leaves 43 here; an entry with no page is left over in the line
    // below.
    QVERIFY2(pages - listed == QSet<int>{}, "pages of no topic");
    QVERIFY2(listed - pages == QSet<int>{}, "topics without a page");
}

void TestHtmlHelp::contentsLinksEveryPage()
{
    HelpPages::load();
    const QStringList links = linksOfPage(u":/help/index.html"_s);
    // The link must be written exactly as the bare file name, since the targets are compared as
    // text and not resolved.
    for (int topic : topicsWithAPage())
        QVERIFY2(links.contains(u"topic-%1.html"_s.arg(topic)), qPrintable(QString::number(topic)));
}

void TestHtmlHelp::everyPageLinksBackToContents()
{
    const QSet<int> pages = topicsWithAPage();
    // Guards the loop below, which would pass without a single check if no pages were found.
    QVERIFY(!pages.isEmpty());
    for (int topic : pages) {
        const QStringList links = linksOfPage(topicPage(topic));
        QVERIFY2(links.contains(u"index.html"_s), qPrintable(QString::number(topic)));
    }
}

// The installation copies every page of the source directory; the program
// carries the pages help.qrc names. A page missing from either list shows.
void TestHtmlHelp::compiledInPagesAreThoseInstalled()
{
    HelpPages::load();
    // The build must define DORVEX_SOURCE_DIR as a string literal, the only thing QStringLiteral
    // accepts.
    const QDir source(QStringLiteral(DORVEX_SOURCE_DIR) + u"/src/resources/help"_s);
    QVERIFY2(source.exists(), qPrintable(source.path()));
    QStringList installed = source.entryList({u"*.html"_s}, QDir::Files);
    QStringList compiled = QDir(u":/help"_s).entryList({u"*.html"_s}, QDir::Files);
    // Both lists are put into the same order, so that the comparison depends on the names alone.
    installed.sort();
    compiled.sort();
    QVERIFY(compiled.contains(u"index.html"_s));
    QCOMPARE(compiled, installed);
    for (const QString& name : std::as_const(installed)) {
        QFile file(source.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Matching names are not enough: the text is compared as well, so a compiled-in copy that
        // lags behind its source file fails.
        QVERIFY2(pageText(u":/help/"_s + name) == QString::fromUtf8(file.readAll()), qPrintable(name));
    }
}

void TestHtmlHelp::windowsAskForTheirTopics_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("fax viewer") << int(Window::Viewer);
    QTest::newRow("configuration") << int(Window::Configuration);
    QTest::newRow("password") << int(Window::Password);
}

// The windows are asked, control by control, which topic F1 shows: every
// topic a window asks for has its page, which names the control, and every
// topic listed for the window is asked for by one of its controls.
void TestHtmlHelp::windowsAskForTheirTopics()
{
    QFETCH(int, window);
    // Without a usable database the test is skipped, not failed. This covers the password row too,
    // although that dialog is given no database.
    const QString unavailable = TestDb::unavailableReason();
    if (!unavailable.isEmpty())
        QSKIP(qPrintable(unavailable));
    TestDb t;
    try {
        t.create();
    } catch (const DbError& e) {
        QFAIL(qPrintable(e.message()));
    }
    FakeHelp help;
    FakeMessageBoxes boxes;
    FakeColourDialog colours;
    FakeSound sound;
    Table pages(t.db(), u"FAXIMG"_s, u"FaxImage"_s);
    // Declared after the database, the table and the fakes on purpose. Locals are destroyed in
    // reverse order, so the window goes first and never outlives the objects it was given.
    std::unique_ptr<QWidget> shown;
    // Does nothing by default; only the configuration dialog has tabs to turn.
    std::function<void(QWidget*)> bringForward = [](QWidget*) {};
    switch (Window(window)) {
    case Window::Viewer: {
        pages.open();
        pages.selectTag(u"FAXNAME"_s);
        const StatusColours status{Qt::green, Qt::black, Qt::yellow, Qt::black, Qt::red, Qt::white};
        shown = std::make_unique<TRouteForm>(ViewerContext{t.db(), pages, boxes, sound, false, nullptr},
                                             status, u"DISPATCH"_s, &help);
        break;
    }
    case Window::Configuration: {
        // With a group and a user to offer, the Dispatching tab's lists take
        // the focus.
        Table cf(t.db(), u"FAXCF"_s);
        cf.open();
        cf.append();
        cf.field(u"FAXUNIT"_s).setString(u"UNIT1"_s);
        QVERIFY(cf.post());
        Table grp(t.db(), u"FAXGRP"_s);
        grp.open();
        grp.append();
        grp.field(u"GROUP"_s).setString(u"SALES"_s);
        QVERIFY(grp.post());
        Table usr(t.db(), u"FAXUSR"_s);
        usr.open();
        usr.append();
        usr.field(u"USER"_s).setString(u"JSMITH"_s);
        QVERIFY(usr.post());
        auto form = std::make_unique<TCfgForm>(t.db(), ScrambleKey(), CfgPlatform{boxes, colours, &help});
        auto* notebook = form->findChild<QTabWidget*>();
        QVERIFY(notebook);
        // Keeps a plain pointer to the tab widget, which stays valid because the form is handed on
        // by pointer and lives to the end of the test. A control outside every tab page matches
        // none of them and leaves the current tab alone.
        bringForward = [notebook](QWidget* w) {
            for (int i = 0; i < notebook->count(); ++i) {
                if (notebook->widget(i)->isAncestorOf(w))
                    notebook->setCurrentIndex(i);
            }
        };
        shown = std::move(form);
        break;
    }
    case Window::Password:
        shown = std::make_unique<TPasswordDlg>(&help);
        break;
    default:
        QFAIL("no such window here");
    }
    shown->show();
    shown->activateWindow();
    // The application reports a focused widget only while one of its windows is active. Without
    // this wait the controls could all be recorded as failures.
    QVERIFY(QTest::qWaitForWindowActive(shown.get()));

    const QList<Asked> asked = askEveryControl(shown.get(), help, bringForward);
    // The press with nothing focused always gives one entry, so a second one proves that at least
    // one control was reached.
    QVERIFY(asked.size() > 1);
    QSet<int> askedTopics;
    for (const Asked& a : asked) {
        QVERIFY2(a.topic > 0, qPrintable(a.control));
        askedTopics.insert(a.topic);
        const QString page = readableText(topicPage(a.topic));
        QVERIFY2(!page.isEmpty(), qPrintable(u"%1: topic %2 has no page"_s.arg(a.control).arg(a.topic)));
        // A control without a label, text or tooltip gives an empty name, which is accepted.
        for (const QString& name : {a.caption, a.hint}) {
            QVERIFY2(
                name.isEmpty() || page.contains(name),
                qPrintable(u"%1: topic %2 does not name \"%3\""_s.arg(a.control).arg(a.topic).arg(name)));
        }
    }

    QSet<int> listed;
    for (const Topic& topic : topics()) {
        if (topic.window == Window(window))
            listed.insert(topic.number);
    }
    // Equality works both ways: it fails for a topic that is asked for but not listed under this
    // window, and for a listed one that no press brought up. The press with nothing focused counts
    // too.
    QCOMPARE(askedTopics, listed);

    // Each opens its own page, not the contents.
    HtmlHelp html;
    for (const Topic& topic : topics()) {
        if (topic.window != Window(window))
            continue;
        html.showTopic(topic.number);
        QCOMPARE(html.currentPage(), QUrl(u"qrc:/help/topic-%1.html"_s.arg(topic.number)));
        QCOMPARE(html.currentTitle(), topic.title);
    }
}

void TestHtmlHelp::installedDirectoryIsFound_data()
{
    // Which files the temporary tree holds, relative to its root; the program is in bin/.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("found");
    QTest::newRow("installed pages") << QStringList{u"share/dorvex/help/index.html"_s} << true;
    // The contents page is what marks a directory as installed help; topic pages alone do not
    // count.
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
        // Creates the whole chain of directories: for share/dorvex/help/index.html that is
        // share/dorvex/help.
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(name).path()));
        QFile file(root.filePath(name));
        // Opening for writing creates an empty file. Nothing is put in it, so the search may
        // depend only on the file being there.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The program directory is <root>/bin and the pages are expected beside it in
    // <root>/share/dorvex/help. When they are not found, the answer must be an empty string.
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
        // Only the title is marked, which is enough to tell the site's copy from the compiled-in
        // page.
        text.replace(u"</title>"_s, u" (site copy)</title>"_s);
        QFile file(QDir(dir).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The text may stay in the file's buffer until the object is destroyed at the end of each
        // round, which is before any page is shown.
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
    // An empty directory brings back the compiled-in pages, as the next line confirms. The help
    // window above is already gone by then, because its block has ended.
    HelpPages::setDirectory({});
    QCOMPARE(HelpPages::topicUrl(185), QUrl(u"qrc:/help/topic-185.html"_s));
}

// Supplies a main() with a QApplication, which the widgets in these tests need. The moc output is
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestHtmlHelp)
#include "TestHtmlHelp.moc"
