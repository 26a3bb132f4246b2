/*
 * Runs the routing slip on which one fax is addressed to users and groups and then dispatched. The
 * constructor builds the window, restores its layout and fills the lists from m_work; open() then
 * loads a fax into the fields. Names move between the "Available" and "Dispatch To:" lists, and
 * SaveBtnClick gathers the slip and hands it to m_work, which reaches the window for progress
 * text, cursor and pending messages through the functions at the end. While m_busy is set, a
 * second dispatch and any closing are refused. Every normal close passes through done(), which
 * saves the layout and closes m_work.
 */
#include "TTransForm.h"

#include "MessageBoxes.h"
#include "NameList.h"
#include "UpperCaseValidator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDesignedWidth = 592;
constexpr int kDesignedHeight = 316;
constexpr int kSplitterBar = 6;
// Captions start at 8 and are 12 narrower than this, so they end at 128 and leave 4 pixels before
// the input fields.
constexpr int kEditLeft = 132;
constexpr int kRowHeight = 21;
constexpr int kListTop = 29; // under the box title and the "Available" and "Dispatch To:" captions
// The gap between the two lists of a box; the buttons in it are 16 narrower, which leaves 8 pixels
// on either side.
constexpr int kButtonsWidth = 96;

QStringList entries(const QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

// Stops at the first entry that sorts after the name, ignoring case, so an equal name goes behind
// the one already there: "baker" put into Adams, Baker, Clark lands between Baker and Clark.
void addSorted(QListWidget* list, const QString& name)
{
    int at = 0;
    while (at < list->count() && list->item(at)->text().compare(name, Qt::CaseInsensitive) <= 0)
        ++at;
    list->insertItem(at, name);
}

} // namespace

// m_work receives this window as its user interface. The widgets must exist before restoreLayout
// and the filling below, both of which write to them.
TTransForm::TTransForm(Database& db, const SystemSettings& settings, Dispatcher dispatcher,
                       MessageBoxes& boxes, Sound& sound, QString layoutPath,
                       std::function<void()> refreshList, QWidget* parent)
    : QDialog(parent), m_work(db, settings, std::move(dispatcher), boxes, sound, *this), m_boxes(boxes),
      m_layoutPath(std::move(layoutPath)), m_refreshList(std::move(refreshList))
{
    setObjectName(u"TransForm"_s);
    setWindowTitle(u"Dorvex - Dispatch A Fax"_s);
    buildWindow();

    // Filling the lists.
    restoreLayout();
    // Besides the names, the choices say which fields may be edited. A disabled field still shows
    // its value, and gatherSlip still reads it.
    const SlipChoices c = m_work.fill();
    m_groupIn->addItems(c.groups);
    m_groupsBox->setEnabled(c.groupsEnabled);
    m_userIn->addItems(c.users);
    m_usersBox->setEnabled(c.usersEnabled);
    m_typeBox->addItems(c.types);
    m_cliLabel->setEnabled(c.climatEnabled);
    m_cliEdit->setEnabled(c.climatEnabled);
    m_typeLabel->setEnabled(c.typeEnabled);
    m_typeBox->setEnabled(c.typeEnabled);
    m_sendLabel->setEnabled(c.senderEnabled);
    m_sendEdit->setEnabled(c.senderEnabled);
    m_cliEdit->setFocus();

    // Recipients are polled once a second instead of at each change of a list, so the toolbar
    // button can follow a change with a short delay.
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(u"Timer1"_s);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &TTransForm::Timer1Timer);
    m_timer1->start();
}

// Takes the hourglass away if the window goes while a dispatch is marked as running. The close
// repeats the one in done() after a normal run, and is the one that counts for a slip that was
// never shown, as when open() failed.
TTransForm::~TTransForm()
{
    if (QApplication::overrideCursor() && m_busy)
        QApplication::restoreOverrideCursor();
    m_work.close();
}

// On false no field has been touched. On true the fields and the status panel show the fax.
bool TTransForm::open(qint64 faxId, const ListColours& colours)
{
    if (!m_work.open(faxId))
        return false;
    showSlip(m_work.slip());
    const SlipStatus s = m_work.status(colours);
    m_statusPanel->setText(s.text);
    // The background colour shows because buildWindow made the panel fill its own background.
    QPalette p = m_statusPanel->palette();
    p.setColor(QPalette::Window, ListColours::toColor(s.background));
    p.setColor(QPalette::WindowText, ListColours::toColor(s.textColour));
    m_statusPanel->setPalette(p);
    return true;
}

// ---- layout --------------------------------------------------------------------------

QGroupBox* TTransForm::buildPair(const QString& box, const QString& name, QListWidget*& in, QListWidget*& out)
{
    // Created without a parent; the splitter takes ownership when buildWindow adds the box.
    auto* group = new QGroupBox(box);
    // Object names grow from the pair's name: "User" gives UserBox, UserIn, UserOut and
    // UserInLabel. The arrange function finds the captions by these names, so a change here must
    // be made there too.
    group->setObjectName(name + u"Box"_s);
    auto list = [&](const QString& listName, const QString& caption, bool chosen) {
        auto* label = new QLabel(caption, group);
        label->setObjectName(listName + u"Label"_s);
        auto* l = new QListWidget(group);
        l->setObjectName(listName);
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        if (chosen) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            QPalette p = l->palette();
            p.setColor(QPalette::Text, QColor(128, 0, 0)); // maroon
            l->setPalette(p);
        }
        // Lets eventFilter catch Enter in the lists.
        l->installEventFilter(this);
        return l;
    };
    in = list(name + u"In"_s, u"Available"_s, false);
    out = list(name + u"Out"_s, u"Dispatch To:"_s, true);
    return group;
}

void TTransForm::buildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(u"&File"_s);
    m_dispatchItem = file->addAction(u"&Dispatch"_s);
    m_dispatchItem->setObjectName(u"Dispatch1"_s);
    m_dispatchItem->setShortcut(QKeySequence(Qt::Key_F3));
    m_dispatchItem->setShortcutContext(Qt::WindowShortcut);
    connect(m_dispatchItem, &QAction::triggered, this, &TTransForm::SaveBtnClick);
    m_exitItem = file->addAction(u"&Exit"_s);
    m_exitItem->setObjectName(u"Exit1"_s);
    connect(m_exitItem, &QAction::triggered, this, &TTransForm::CloseBtnClick);
    column->setMenuBar(menuBar);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(u"RzToolbar1"_s);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_saveBtn = m_toolbar->addAction(u"Dispatch"_s);
    m_saveBtn->setObjectName(u"SaveBtn"_s);
    m_saveBtn->setToolTip(u"Dispatch this Fax"_s);
    // Disabled until Timer1Timer first finds a recipient.
    m_saveBtn->setEnabled(false);
    connect(m_saveBtn, &QAction::triggered, this, &TTransForm::SaveBtnClick);
    m_closeBtn = m_toolbar->addAction(u"Exit"_s);
    m_closeBtn->setObjectName(u"CloseBtn"_s);
    m_closeBtn->setToolTip(u"Exit"_s);
    connect(m_closeBtn, &QAction::triggered, this, &TTransForm::CloseBtnClick);
    column->addWidget(m_toolbar);

    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(u"StatusPanel"_s);
    m_statusPanel->setAutoFillBackground(true);
    QFont bold = m_statusPanel->font();
    bold.setBold(true);
    m_statusPanel->setFont(bold);
    QPalette white = m_statusPanel->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_statusPanel->setPalette(white);
    m_statusPanel->setFixedHeight(kRowHeight);
    column->addWidget(m_statusPanel);

    m_pane1 = new QSplitter(Qt::Horizontal, this);
    m_pane1->setObjectName(u"Pane1"_s);
    m_pane1->setHandleWidth(kSplitterBar);
    m_pane1->setChildrenCollapsible(false);
    column->addWidget(m_pane1, 1);

    // This box has no layout: its children are placed by hand in arrange().
    m_infoBox = new QGroupBox(u"Fax Information:"_s);
    m_infoBox->setObjectName(u"InfoBox"_s);
    auto label = [&](const QString& name, const QString& text) {
        auto* l = new QLabel(text, m_infoBox);
        l->setObjectName(name);
        return l;
    };
    m_cliLabel = label(u"CliLabel"_s, u"Client/Matter:"_s);
    m_cliEdit = new QLineEdit(m_infoBox);
    m_cliEdit->setObjectName(u"CliEdit"_s);
    m_cliEdit->setValidator(new UpperCaseValidator(m_cliEdit));
    m_cliEdit->setToolTip(u"Change Client/Matter Code"_s);
    m_typeLabel = label(u"TypeLabel"_s, u"Fax Type:"_s);
    m_typeBox = new QComboBox(m_infoBox);
    m_typeBox->setObjectName(u"TypeBox"_s);
    m_typeBox->setEditable(false);
    m_typeBox->setMaxVisibleItems(8);
    m_typeBox->setToolTip(u"Change Fax Type"_s);
    m_typeBox->installEventFilter(this);
    m_sendLabel = label(u"SendLabel"_s, u"Sender Information:"_s);
    m_sendEdit = new QLineEdit(m_infoBox);
    m_sendEdit->setObjectName(u"SendEdit"_s);
    m_sendEdit->setToolTip(u"Change Sender Information"_s);
    m_notesLabel = label(u"NotesLabel"_s, u"Notes:"_s);
    m_notes = new QPlainTextEdit(m_infoBox);
    m_notes->setObjectName(u"mNotes"_s);
    m_notes->setToolTip(u"Notes Associated With This Fax"_s);
    // Tab goes on to the next field instead of entering a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    m_inhibForward = new QCheckBox(u"Forward Inhibit"_s, m_infoBox);
    m_inhibForward->setObjectName(u"InhibForward"_s);
    m_inhibForward->setToolTip(u"Prevent Recipient from Forwarding this Fax"_s);
    m_inhibPrint = new QCheckBox(u"Print Inhibit"_s, m_infoBox);
    m_inhibPrint->setObjectName(u"InhibPrint"_s);
    m_inhibPrint->setToolTip(u"Prevent Recipient from Printing this Fax"_s);
    m_pane1->addWidget(m_infoBox);

    m_pane2 = new QSplitter(Qt::Vertical);
    m_pane2->setObjectName(u"Pane2"_s);
    m_pane2->setHandleWidth(kSplitterBar);
    m_pane2->setChildrenCollapsible(false);
    // The calls set the four list members through reference parameters, so they must come before
    // the connections further down.
    m_usersBox = buildPair(u"Users:"_s, u"User"_s, m_userIn, m_userOut);
    m_groupsBox = buildPair(u"Groups"_s, u"Group"_s, m_groupIn, m_groupOut);
    m_pane2->addWidget(m_usersBox);
    m_pane2->addWidget(m_groupsBox);
    m_pane1->addWidget(m_pane2);
    // A resized window moves the far side of each splitter, never the bar.
    for (QSplitter* pane : {m_pane1, m_pane2}) {
        pane->setStretchFactor(0, 0);
        pane->setStretchFactor(1, 1);
    }

    // One row for each move button. The digit in a name, 2 for users and 1 for groups, is how
    // arrange() finds the button again.
    struct ButtonDef
    {
        QGroupBox* box;
        const char16_t* name;
        const char16_t* text;
        const char16_t* hint;
        void (TTransForm::*slot)();
    };
    const ButtonDef buttons[] = {
        {m_usersBox, u"To2Btn", u">", u"Select user", &TTransForm::To2BtnClick},
        {m_usersBox, u"From2Btn", u"<", u"De-Select user", &TTransForm::From2BtnClick},
        {m_usersBox, u"Clear2Btn", u"<<", u"Clear all", &TTransForm::Clear2BtnClick},
        {m_groupsBox, u"To1Btn", u">", u"Select group", &TTransForm::To1BtnClick},
        {m_groupsBox, u"From1Btn", u"<", u"De-Select group", &TTransForm::From1BtnClick},
        {m_groupsBox, u"Clear1Btn", u"<<", u"Clear all", &TTransForm::Clear1BtnClick},
    };
    for (const ButtonDef& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf16(b.text), b.box);
        button->setObjectName(QString::fromUtf16(b.name));
        button->setToolTip(QString::fromUtf16(b.hint));
        // Otherwise Enter in one of the text fields could press one of these buttons.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    // The slots take no argument, so the clicked item is dropped and the selected entries move,
    // just as with the button.
    connect(m_groupIn, &QListWidget::itemDoubleClicked, this, &TTransForm::To1BtnClick);
    connect(m_groupOut, &QListWidget::itemDoubleClicked, this, &TTransForm::From1BtnClick);
    connect(m_userIn, &QListWidget::itemDoubleClicked, this, &TTransForm::To2BtnClick);
    connect(m_userOut, &QListWidget::itemDoubleClicked, this, &TTransForm::From2BtnClick);

    // The boxes' contents follow no layout, so each move of a splitter bar has to place them
    // again.
    connect(m_pane1, &QSplitter::splitterMoved, this, &TTransForm::arrange);
    connect(m_pane2, &QSplitter::splitterMoved, this, &TTransForm::arrange);
}

// The window is centred only when neither size was saved. The second part of each splitter gets
// what is left: at the designed width that is 592 - 291 - 6 = 295. The minimum of 1 keeps it
// positive when the saved first part is larger than the window.
void TTransForm::restoreLayout()
{
    m_layout = DispatchLayout::read(m_layoutPath);
    const bool saved = m_layout.width || m_layout.height;
    resize(m_layout.width.value_or(kDesignedWidth), m_layout.height.value_or(kDesignedHeight));
    if (!saved) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Lays the window out now, so that the height of m_pane1 used below is a real one.
    layout()->activate();
    m_pane1->setSizes({m_layout.pane1, qMax(1, width() - m_layout.pane1 - kSplitterBar)});
    m_pane2->setSizes({m_layout.pane2, qMax(1, m_pane1->height() - m_layout.pane2 - kSplitterBar)});
    arrange();
}

void TTransForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The splitters take their saved positions once the window has its size.
    if (!m_layoutApplied) {
        // Done at the first show only, so that a later one does not undo a bar the user has moved.
        m_layoutApplied = true;
        m_pane1->setSizes({m_layout.pane1, qMax(1, m_pane1->width() - m_layout.pane1 - kSplitterBar)});
        m_pane2->setSizes({m_layout.pane2, qMax(1, m_pane2->height() - m_layout.pane2 - kSplitterBar)});
        arrange();
    }
}

// Runs while the window still has its size. The result of the write is not looked at, so a layout
// file that cannot be written does not hold up the closing.
void TTransForm::saveLayout()
{
    DispatchLayout l;
    l.height = height();
    l.width = width();
    l.pane1 = m_pane1->sizes().value(0);
    l.pane2 = m_pane2->sizes().value(0);
    l.write(m_layoutPath);
}

void TTransForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    arrange();
}

// The rules that follow a splitter or the window's edge: the check boxes
// sit 24 pixels above the bottom of "Fax Information:", the notes box is 120
// pixels shorter than that box, and each list is 30 pixels shorter than its
// box.
void TTransForm::arrange()
{
    const int w = m_infoBox->width();
    const int h = m_infoBox->height();
    const int editWidth = qMax(20, w - kEditLeft - 8);
    // The three fields stand at 18, 42 and 66 and the notes at 90. The notes therefore end 30
    // pixels above the bottom of the box, 6 above the check boxes.
    int y = 18;
    for (auto [l, edit] : {std::pair<QLabel*, QWidget*>{m_cliLabel, m_cliEdit},
                           {m_typeLabel, m_typeBox},
                           {m_sendLabel, m_sendEdit}}) {
        l->setGeometry(8, y, kEditLeft - 12, kRowHeight);
        edit->setGeometry(kEditLeft, y, editWidth, kRowHeight);
        y += kRowHeight + 3;
    }
    m_notesLabel->setGeometry(8, y, kEditLeft - 12, kRowHeight);
    m_notes->setGeometry(kEditLeft, y, editWidth, qMax(0, h - 120));
    const int boxTop = h - 24;
    m_inhibForward->setGeometry(8, boxTop, qMax(20, w / 2 - 8), 17);
    m_inhibPrint->setGeometry(w / 2, boxTop, qMax(20, w / 2 - 8), 17);

    for (QGroupBox* box : {m_usersBox, m_groupsBox}) {
        const bool users = box == m_usersBox;
        QListWidget* in = users ? m_userIn : m_groupIn;
        QListWidget* out = users ? m_userOut : m_groupOut;
        // In a box 295 wide each list gets (295 - 96 - 16) / 2 = 91 pixels: the left one runs from
        // 8 to 99, the right one from 195 to 286.
        const int listWidth = qMax(20, (box->width() - kButtonsWidth - 16) / 2);
        const int listHeight = qMax(0, box->height() - 30);
        in->setGeometry(8, kListTop, listWidth, listHeight);
        out->setGeometry(8 + listWidth + kButtonsWidth, kListTop, listWidth, listHeight);
        // The captions must exist under these names, because the result of the search is used
        // without a test.
        box->findChild<QLabel*>(in->objectName() + u"Label"_s)->setGeometry(8, kListTop - 14, listWidth, 14);
        box->findChild<QLabel*>(out->objectName() + u"Label"_s)
            ->setGeometry(8 + listWidth + kButtonsWidth, kListTop - 14, listWidth, 14);
        // The digit in the button names: "To" and "2" make "To2Btn". The three buttons stand at
        // 29, 55 and 81.
        const QString n = users ? u"2"_s : u"1"_s;
        int by = kListTop;
        for (const QString& name : {u"To"_s, u"From"_s, u"Clear"_s}) {
            if (auto* b = box->findChild<QPushButton*>(name + n + u"Btn"_s))
                b->setGeometry(8 + listWidth + 8, by, kButtonsWidth - 16, 22);
            by += 26;
        }
    }
}

// ---- the slip's fields -------------------------------------------------------------

void TTransForm::showSlip(const RoutingSlip& slip)
{
    m_cliEdit->setText(slip.climat);
    // A type missing from the choices is added, so the fax can keep it through a dispatch; the
    // second search then finds its place. The search minds case, so "Letter" is added beside
    // "LETTER". An empty type that is not listed selects nothing, and gatherSlip reads it back as
    // empty.
    const int type = m_typeBox->findText(slip.type);
    if (type < 0 && !slip.type.isEmpty())
        m_typeBox->addItem(slip.type);
    m_typeBox->setCurrentIndex(m_typeBox->findText(slip.type));
    m_sendEdit->setText(slip.sender);
    m_inhibForward->setChecked(slip.noForward);
    m_inhibPrint->setChecked(slip.noPrint);
}

// Only names in the "Dispatch To:" lists count as recipients, selected or not.
RoutingSlip TTransForm::gatherSlip() const
{
    RoutingSlip s;
    s.climat = m_cliEdit->text();
    s.type = m_typeBox->currentText();
    s.sender = m_sendEdit->text();
    s.noForward = m_inhibForward->isChecked();
    s.noPrint = m_inhibPrint->isChecked();
    s.notes = m_notes->toPlainText();
    s.groups = entries(m_groupOut);
    s.users = entries(m_userOut);
    return s;
}

// ---- commands -------------------------------------------------------------------------

void TTransForm::SaveBtnClick()
{
    // Events that run during a dispatch could start the command a second time.
    if (m_busy)
        return;
    m_busy = true;
    // A local copy that the dispatch may change; its user names are needed again below if the
    // dispatch fails.
    RoutingSlip slip = gatherSlip();
    // Stands if the dispatch throws, so an exception is treated like a failure.
    Dispatch::Result result = Dispatch::Result::Failed;
    {
        // Clears m_busy when the block ends, however it ends. This must happen before accept(),
        // because done() returns at once while m_busy is set and the slip would stay open.
        struct Idle
        {
            bool& busy;
            ~Idle() { busy = false; }
        } idle{m_busy};
        try {
            result = m_work.dispatch(slip);
        } catch (const std::exception& e) {
            // An e-mail job that cannot be written ends the command with the
            // general error report; the copies made so far stay.
            m_boxes.error(QString::fromUtf8(e.what()));
        }
    }
    // With any result other than Completed the slip stays open for another try.
    if (result == Dispatch::Result::Completed) {
        accept();
        return;
    }
    // A dispatch broken off leaves the group members in the users' list.
    if (result == Dispatch::Result::Failed) {
        m_userOut->clear();
        m_userOut->addItems(slip.users);
    }
}

void TTransForm::CloseBtnClick()
{
    reject();
}

// accept(), reject(), Escape and the title bar's close button all come through here, so this one
// test keeps the window open during a dispatch. The timer stops and the layout is saved before the
// dialog is hidden.
void TTransForm::done(int result)
{
    if (m_busy)
        return;
    m_timer1->stop();
    saveLayout();
    // Edits not dispatched are dropped with the tables.
    m_work.close();
    QDialog::done(result);
}

void TTransForm::Timer1Timer()
{
    // One name in either list is enough. The menu item and its F3 key are not switched here.
    m_saveBtn->setEnabled(m_groupOut->count() > 0 || m_userOut->count() > 0);
}

// Moves the selected entries and then selects a neighbour, so that pressing the button or Enter
// again moves the next name. Without a current or a selected entry nothing happens.
void TTransForm::moveEntries(QListWidget* from, QListWidget* to)
{
    if (!from->currentItem())
        return;
    QList<int> rows;
    for (int i = 0; i < from->count(); ++i) {
        if (from->item(i)->isSelected())
            rows.append(i);
    }
    if (rows.isEmpty())
        return;
    const int first = rows.first();
    // From the bottom up, so that the row numbers still to come stay right: with rows 1 and 3
    // chosen, taking 3 first leaves 1 in its place.
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QString name = from->item(rows[i])->text();
        // takeItem gives the item up to the caller, who must delete it; its text has been copied
        // by then.
        delete from->takeItem(rows[i]);
        addSorted(to, name);
    }
    from->setFocus();
    from->clearSelection();
    if (from->count() > 0) {
        // The entry that moved up into the first freed row, or the last one if the end of the list
        // was taken. With rows 1 and 3 gone from five, row 1 of the remaining three is chosen.
        const int at = qMin(first, from->count() - 1);
        from->setCurrentRow(at);
        from->item(at)->setSelected(true);
    }
}

// Works on every entry, whatever is selected. The texts are copied first, since clearing the list
// deletes its items.
void TTransForm::clearAll(QListWidget* out, QListWidget* in)
{
    for (int i = 0; i < out->count(); ++i)
        in->addItem(out->item(i)->text());
    out->clear();
}

void TTransForm::To1BtnClick()
{
    moveEntries(m_groupIn, m_groupOut);
}

void TTransForm::From1BtnClick()
{
    moveEntries(m_groupOut, m_groupIn);
}

void TTransForm::Clear1BtnClick()
{
    clearAll(m_groupOut, m_groupIn);
}

void TTransForm::To2BtnClick()
{
    moveEntries(m_userIn, m_userOut);
}

void TTransForm::From2BtnClick()
{
    moveEntries(m_userOut, m_userIn);
}

void TTransForm::Clear2BtnClick()
{
    clearAll(m_userOut, m_userIn);
}

bool TTransForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // The fax type list drops down when typed into, and the letters
        // typed pick from the dropped list.
        if (watched == m_typeBox && !keyEvent->text().isEmpty() && keyEvent->text().at(0).isPrint() &&
            !(keyEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && m_typeBox->count() > 0) {
            m_typeBox->showPopup();
            // The popup gets later letters itself, but this first key was sent to the closed box
            // and has to be passed on. Returning true keeps the box from acting on it too.
            QCoreApplication::sendEvent(m_typeBox->view(), event);
            return true;
        }
        // Enter in an "Available" list moves the selection and goes no further, so it does not
        // reach the dialog's own handling of the key. In the "Dispatch To:" lists it passes
        // through.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == m_groupIn) {
                To1BtnClick();
                return true;
            }
            if (watched == m_userIn) {
                To2BtnClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- DispatchUi -----------------------------------------------------------------------

void TTransForm::setStatusText(const QString& text)
{
    m_statusPanel->setText(text);
    // Paints at once, since a running dispatch keeps control away from the event loop.
    m_statusPanel->repaint();
}

// Override cursors form a stack, so each call with true needs one with false. The test avoids
// restoring when the stack is empty.
void TTransForm::setBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TTransForm::processMessages()
{
    // Painting and timers run, while clicks and keys wait in the queue until normal event handling
    // resumes. Timer1Timer can therefore fire in the middle of a dispatch.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TTransForm::refreshList()
{
    // The callback is optional, and calling an empty std::function would throw.
    if (m_refreshList)
        m_refreshList();
}
