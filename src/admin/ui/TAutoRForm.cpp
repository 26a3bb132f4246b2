/*
 * Shows one AutoRoute record at a time and passes what the user does with it to the
 * AutoRouteEditor, which holds the values. Edits, list buttons and tool bar commands call the
 * editor; its signals come back to showRecord and showState, which refill the widgets from it. The
 * widgets therefore keep nothing of their own except the current rows of the lists. Closing
 * through done() also closes the editor.
 */
#include "TAutoRForm.h"

#include "Help.h"
#include "RecordToolBar.h"
#include "TLookupDlg.h"
#include "UpperCaseValidator.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

// Sizes in pixels. buildWindow derives the boxes' places from them, but the offsets inside the
// boxes are plain numbers, so a change here needs a check of those too.
constexpr int kWidth = 622;
constexpr int kHeight = 227;
constexpr int kToolbarHeight = 30;
constexpr int kEdgeWidth = 24;

// The row to hand to fill(), where -1 means that no row is to be made current.
int rowOf(const QListWidget* list)
{
    return list->currentItem() ? list->currentRow() : -1;
}

} // namespace

// The order matters: the widgets must exist before a signal can reach showRecord, and the signals
// are connected before load() so that what it reports is shown.
TAutoRForm::TAutoRForm(Database& db, MessageBoxes& boxes, Sound& sound, Help* help, QWidget* parent)
    : QDialog(parent), m_editor(db, boxes, sound), m_help(help)
{
    setObjectName(u"AutoRForm"_s);
    setWindowTitle(u"Dorvex ZidaVovadodi Configuration"_s);
    buildWindow();
    connect(&m_editor, &AutoRouteEditor::recordShown, this, &TAutoRForm::showRecord);
    connect(&m_editor, &AutoRouteEditor::entryChanged, this, &TAutoRForm::showState);
    m_editor.load();
    // Filling an empty combo box can make its first entry current, which need not be the record's
    // type; the showState() below puts that right. Neither step reaches setType, which hangs on
    // activated.
    m_type->addItems(m_editor.types());
    m_groupsBox->setEnabled(m_editor.groupsEnabled());
    m_usersBox->setEnabled(m_editor.usersEnabled());
    // The record once more, now that the fax types are on offer.
    showState();
}

TAutoRForm::~TAutoRForm() = default;

// ---- layout ------------------------------------------------------------------------

QGroupBox* TAutoRForm::buildPair(const QString& box, const QString& name, QListWidget*& in, QListWidget*& out)
{
    // Makes the box with its two lists and hands the lists back through in and out; the caller
    // places the box. The names grow from one stem: "Group" gives GroupsBox, GroupIn, GroupOut and
    // GroupInLabel.
    auto* group = new QGroupBox(box, this);
    group->setObjectName(name + u"sBox"_s);
    const int listWidth = 150;
    auto list = [&](const QString& listName, const QString& caption, int x, bool chosen) {
        auto* label = new QLabel(caption, group);
        label->setObjectName(listName + u"Label"_s);
        label->setGeometry(x, 16, listWidth, 14);
        auto* l = new QListWidget(group);
        l->setObjectName(listName);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
        l->setGeometry(x, 30, listWidth, 58);
        l->setToolTip(QString());
        if (chosen) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            QPalette p = l->palette();
            p.setColor(QPalette::Text, QColor(128, 0, 0)); // maroon
            l->setPalette(p);
            l->setFocusPolicy(Qt::ClickFocus); // the Tab key passes it by
        }
        // Both lists are watched, but eventFilter acts only on Enter in a list on offer.
        l->installEventFilter(this);
        return l;
    };
    in = list(name + u"In"_s, u"Available"_s, 8, false);
    // The second list starts at 8 + 150 + 70 = 228. The gap from 158 to 228 is left for the
    // buttons that buildWindow adds.
    out = list(name + u"Out"_s, u"ZidaVovadodi To:"_s, 8 + listWidth + 70, true);
    return group;
}

void TAutoRForm::buildWindow()
{
    // The frame comes first: it fixes the dialog's size, which the centring at the end relies on,
    // and gives the bar the commands go on.
    m_toolbar = buildRecordFrame(this, kWidth, kHeight, kEdgeWidth, kToolbarHeight);
    addRecordMoves(m_toolbar, [this](NavigatorMove move) { NavigatorClick(move); });
    m_toolbar->addSeparator();
    addRecordCommand(m_toolbar, u"FindBtn"_s, u"Find"_s, this, &TAutoRForm::FindBtnClick);
    addRecordCommand(m_toolbar, u"NewBtn"_s, u"New"_s, this, &TAutoRForm::NewBtnClick);
    addRecordCommand(m_toolbar, u"DeleteBtn"_s, u"Delete"_s, this, &TAutoRForm::DeleteBtnClick);
    addRecordCommand(m_toolbar, u"SaveBtn"_s, u"Save"_s, this, &TAutoRForm::SaveBtnClick);
    addRecordCommand(m_toolbar, u"ExitBtn"_s, u"Exit"_s, this, &TAutoRForm::ExitBtnClick);

    // With the present sizes top is 32 and boxHeight 227 - 32 - 4 = 191, so the boxes end 4 pixels
    // above the lower edge.
    const int top = kToolbarHeight + 2;
    const int boxHeight = kHeight - top - 4;
    m_configBox = new QGroupBox(u"ZidaVovadodi Configuration:"_s, this);
    m_configBox->setObjectName(u"ConfigBox"_s);
    m_configBox->setGeometry(kEdgeWidth + 4, top, 196, boxHeight);
    auto field = [&](const QString& name, const QString& caption, int y) {
        auto* l = new QLabel(caption, m_configBox);
        l->setObjectName(name + u"Label"_s);
        l->setGeometry(8, y, 180, 14);
        return l;
    };
    field(u"RemoteID"_s, u"Remote ID"_s, 18);
    m_remoteId = new QLineEdit(m_configBox);
    m_remoteId->setObjectName(u"RemoteIDEdit"_s);
    QFont bold = m_remoteId->font();
    bold.setBold(true);
    m_remoteId->setFont(bold);
    m_remoteId->setMaxLength(60);
    m_remoteId->setToolTip(u"The Remote ID to associated with this AutoRoute record"_s);
    m_remoteId->setGeometry(8, 34, 180, 22);
    field(u"Climat"_s, u"Client/Matter"_s, 62);
    m_climat = new QLineEdit(m_configBox);
    m_climat->setObjectName(u"ClimatEdit"_s);
    m_climat->setMaxLength(60);
    // The edit is the validator's parent, so the validator is deleted with it.
    m_climat->setValidator(new UpperCaseValidator(m_climat));
    m_climat->setToolTip(u"Client/Matter associated with this AutoRoute record"_s);
    m_climat->setGeometry(8, 78, 180, 22);
    field(u"Type"_s, u"Fax Type"_s, 106);
    m_type = new QComboBox(m_configBox);
    m_type->setObjectName(u"TypeCombo"_s);
    m_type->setEditable(false);
    m_type->setToolTip(u"Fax Type associated with this AutoRoute record"_s);
    m_type->setGeometry(8, 122, 180, 22);
    // textEdited and activated report only what the user does, not setText or setCurrentIndex.
    // With textChanged, showing a record would count as editing it and could call back into the
    // editor while it is reporting.
    connect(m_remoteId, &QLineEdit::textEdited, &m_editor, &AutoRouteEditor::setRemoteId);
    connect(m_climat, &QLineEdit::textEdited, &m_editor, &AutoRouteEditor::setClimat);
    connect(m_type, &QComboBox::activated, this,
            [this](int index) { m_editor.setType(m_type->itemText(index)); });

    const int pairLeft = kEdgeWidth + 4 + 196 + 4;
    const int pairWidth = kWidth - pairLeft - 4;
    // Two boxes with 2 pixels between them share the height: (191 - 2) / 2 gives 94, the odd pixel
    // staying free at the bottom.
    const int pairHeight = (boxHeight - 2) / 2;
    // Both pairs must be built before the table of buttons below, which copies the box pointers,
    // and before the connections to the lists.
    m_groupsBox = buildPair(u"Groups:"_s, u"Group"_s, GroupIn, GroupOut);
    m_groupsBox->setGeometry(pairLeft, top, pairWidth, pairHeight);
    m_usersBox = buildPair(u"Users:"_s, u"User"_s, UserIn, UserOut);
    m_usersBox->setGeometry(pairLeft, top + pairHeight + 2, pairWidth, pairHeight);

    const struct
    {
        QGroupBox* box;
        const char16_t* name;
        const char16_t* text;
        const char16_t* hint;
        void (TAutoRForm::*slot)();
        int row;
    } buttons[] = {
        {m_groupsBox, u"To1Btn", u">", u"Select group", &TAutoRForm::To1BtnClick, 0},
        {m_groupsBox, u"From1Btn", u"<", u"De-Select group", &TAutoRForm::From1BtnClick, 1},
        {m_groupsBox, u"Clear1Btn", u"<<", u"Clear all", &TAutoRForm::Clear1BtnClick, 2},
        {m_usersBox, u"To2Btn", u">", u"Select user", &TAutoRForm::To2BtnClick, 0},
        {m_usersBox, u"From2Btn", u"<", u"De-Select user", &TAutoRForm::From2BtnClick, 1},
        {m_usersBox, u"Clear2Btn", u"<<", u"Clear all", &TAutoRForm::Clear2BtnClick, 2},
    };
    for (const auto& b : buttons) {
        auto* button = new QPushButton(QString::fromUtf16(b.text), b.box);
        button->setObjectName(QString::fromUtf16(b.name));
        button->setToolTip(QString::fromUtf16(b.hint));
        // Push buttons in a dialog are auto-default unless told otherwise. With this off, Enter on
        // a focused button goes up to keyPressEvent, which swallows it; Space still presses the
        // button.
        button->setAutoDefault(false);
        // Rows 0, 1 and 2 lie at 30, 50 and 70, so the last button ends at 88, level with the
        // lists.
        button->setGeometry(8 + 150 + 12, 30 + b.row * 20, 46, 18);
        connect(button, &QPushButton::clicked, this, b.slot);
    }
    // The slots take no item but read the list's current one, so a double click does the same as
    // the button beside the list.
    connect(GroupIn, &QListWidget::itemDoubleClicked, this, &TAutoRForm::To1BtnClick);
    connect(GroupOut, &QListWidget::itemDoubleClicked, this, &TAutoRForm::From1BtnClick);
    connect(UserIn, &QListWidget::itemDoubleClicked, this, &TAutoRForm::To2BtnClick);
    connect(UserOut, &QListWidget::itemDoubleClicked, this, &TAutoRForm::From2BtnClick);

    // The tab order: the edits, then each box's list on offer followed by
    // its buttons, groups before users, as the boxes stand.
    QList<QWidget*> order{m_remoteId, m_climat, m_type, GroupIn};
    // The buttons are known only by object name here. A name changed in the table above must
    // change here as well, or findChild gives null. The lists of chosen names are left out, as
    // they take focus by click only.
    for (const char16_t* name : {u"To1Btn", u"From1Btn", u"Clear1Btn"})
        order << findChild<QPushButton*>(QString::fromUtf16(name));
    order << UserIn;
    for (const char16_t* name : {u"To2Btn", u"From2Btn", u"Clear2Btn"})
        order << findChild<QPushButton*>(QString::fromUtf16(name));
    // setTabOrder links one pair at a time, so the pairs have to be set from first to last to form
    // a chain.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Subtracting the centre of the dialog's own rectangle turns the screen's centre into the top
    // left corner that move() wants.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// ---- showing the record -----------------------------------------------------------

void TAutoRForm::fill(QListWidget* list, const QStringList& names, int currentRow)
{
    // Clearing loses the current row, so the caller passes the old one in. It is held within the
    // new list: if the last of five names, row 4, moves away, row 3 becomes current and the button
    // can be pressed again. An empty list gets no current row.
    list->clear();
    list->addItems(names);
    if (currentRow >= 0 && list->count() > 0)
        list->setCurrentRow(qMin(currentRow, list->count() - 1));
}

void TAutoRForm::showRecord()
{
    m_remoteId->setText(m_editor.remoteId());
    m_climat->setText(m_editor.climat());
    // A type no longer among the configured ones shows, but cannot be chosen.
    const QString type = m_editor.type();
    // findText gives -1 for an unknown type, which leaves the combo box without a choice; the
    // placeholder then shows the record's type. For a known type the placeholder is emptied again.
    m_type->setCurrentIndex(m_type->findText(type));
    m_type->setPlaceholderText(m_type->currentIndex() < 0 ? type : QString());
    // rowOf is evaluated before fill() clears the list, so the place is kept across the refill.
    fill(GroupIn, m_editor.groupIn(), rowOf(GroupIn));
    fill(GroupOut, m_editor.groupOut(), rowOf(GroupOut));
    fill(UserIn, m_editor.userIn(), rowOf(UserIn));
    fill(UserOut, m_editor.userOut(), rowOf(UserOut));
    // Without a record the edits are disabled, so nothing can be typed that belongs to none.
    const bool record = m_editor.hasRecord();
    for (QWidget* edit : std::initializer_list<QWidget*>{m_remoteId, m_climat, m_type})
        edit->setEnabled(record);
}

// While a new record is being entered, moving, finding and starting another are disabled; Delete,
// Save and Exit stay. The actions are looked up by the names given in the tool bar, without a null
// check, so both places must agree.
void TAutoRForm::showState()
{
    const bool entry = m_editor.newEntry();
    for (const char* name : {"FirstBtn", "PriorBtn", "NextBtn", "LastBtn", "NewBtn", "FindBtn"})
        m_toolbar->findChild<QAction*>(QString::fromLatin1(name))->setEnabled(!entry);
    showRecord();
    if (entry)
        m_remoteId->setFocus();
}

// ---- commands ---------------------------------------------------------------------

void TAutoRForm::NavigatorClick(NavigatorMove move)
{
    m_editor.move(move);
}

void TAutoRForm::FindBtnClick()
{
    // The button is already disabled during a new entry; the test holds for a call by any other
    // way.
    if (m_editor.newEntry())
        return;
    const qint64 start = m_editor.prepareFind();
    const qint64 chosen =
        TLookupDlg::choose(m_editor.mirror(), LookupColumn{u"REMOTEID"_s, u"Remote ID"_s, 35, false},
                           u"Find ZidaVovadodi Record"_s, start, this);
    // Zero means that nothing was chosen, and the editor is then not asked to go anywhere.
    if (chosen)
        m_editor.goToFound(chosen);
}

void TAutoRForm::NewBtnClick()
{
    m_editor.newRule();
}

void TAutoRForm::DeleteBtnClick()
{
    m_editor.deleteRule();
}

void TAutoRForm::SaveBtnClick()
{
    m_editor.save();
}

void TAutoRForm::ExitBtnClick()
{
    // reject() ends in done(), as do Escape and the window's close button, so the editor is closed
    // there and not here.
    reject();
}

void TAutoRForm::To1BtnClick()
{
    // Without a current item nothing happens. text() returns a copy, so the name stays valid even
    // if the list is refilled, and the item deleted, during the call.
    if (QListWidgetItem* item = GroupIn->currentItem())
        m_editor.selectGroup(item->text());
}

void TAutoRForm::From1BtnClick()
{
    if (QListWidgetItem* item = GroupOut->currentItem())
        m_editor.deselectGroup(item->text());
}

void TAutoRForm::Clear1BtnClick()
{
    m_editor.clearGroups();
}

void TAutoRForm::To2BtnClick()
{
    if (QListWidgetItem* item = UserIn->currentItem())
        m_editor.selectUser(item->text());
}

void TAutoRForm::From2BtnClick()
{
    if (QListWidgetItem* item = UserOut->currentItem())
        m_editor.deselectUser(item->text());
}

void TAutoRForm::Clear2BtnClick()
{
    m_editor.clearUsers();
}

// Enter in a list on offer selects its current name. Returning true keeps the key from the list;
// other keys and lists go the usual way.
bool TAutoRForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == GroupIn) {
                To1BtnClick();
                return true;
            }
            if (watched == UserIn) {
                To2BtnClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAutoRForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // Help may be null; F1 is used up all the same.
        if (m_help)
            m_help->showTopic(kHelpTopic);
        return;
    }
    // Enter in an edit is no command of this dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Escape is handled by the base class, which rejects the dialog.
    QDialog::keyPressEvent(event);
}

void TAutoRForm::done(int result)
{
    // A record being entered or changed and not yet written is dropped.
    m_editor.close();
    QDialog::done(result);
}
