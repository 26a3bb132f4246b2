// The configuration dialog's window: the toolbar, the seven tabs with their
// bound controls, hints and help topics, the list pairs and the samples.

#include "TCfgForm.h"

#include "NotebookRows.h"
#include "VerticalLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The least width and height of the client area; buildWindow takes the larger of these and what
// the layout needs.
constexpr int ClientWidth = 470;
constexpr int ClientHeight = 297;
// Help topics that several edits share; a control with a topic of its own gets the number where it
// is built.
constexpr int ServerTopic = 223;
constexpr int PathTopic = 224;
constexpr int DidTopic = 226;

// One text serves as tool tip and status tip; an empty one leaves the widget without either.
void setHint(QWidget* w, const QString& hint)
{
    if (hint.isEmpty())
        return;
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

// Stores the topic as a dynamic property, which helpTopicOf reads on F1. With 0 no property is
// set, so the search goes on to the parents: the AUTOBACK check box has none, nor does its group
// box, and F1 ends at the dialog's topic.
void setTopic(QWidget* w, int topic)
{
    if (topic > 0)
        w->setProperty("helpTopic", topic);
}

// A caption over its control, as one cell of a grid.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent)
{
    auto* cell = new QWidget(parent);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* label = new QLabel(caption, cell);
    // A long caption takes a second line where the tab is too narrow.
    label->setWordWrap(true);
    label->setBuddy(control);
    column->addWidget(label);
    // Adding the control to the layout makes the cell its parent. Controls built with the dialog
    // as parent thus end up inside their tab, where they are hidden with it and where helpTopicOf
    // climbs through the group box.
    column->addWidget(control);
    return cell;
}

QGroupBox* group(const QString& caption, QWidget* parent)
{
    auto* box = new QGroupBox(caption, parent);
    return box;
}

// The page of a tab: one group box filling it.
QWidget* page(QGroupBox*& box, const QString& caption, QTabWidget* notebook)
{
    auto* p = new QWidget(notebook);
    auto* column = new QVBoxLayout(p);
    column->setContentsMargins(2, 2, 2, 2);
    // The box goes back through the reference, and the caller puts its layout on it. The returned
    // page is what addTab takes.
    box = group(caption, p);
    column->addWidget(box);
    return p;
}

QPushButton* plainButton(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then click
    // the focused one. With this off, Enter passes on to the dialog's keyPressEvent, which
    // swallows it; Space still clicks.
    b->setAutoDefault(false);
    setHint(b, hint);
    return b;
}

QListWidget* pairList(const QString& name, QWidget* parent, bool excluded)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    // Several names can be marked with Ctrl or Shift and moved at once; moveEntries gathers all
    // the selected rows.
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The four lists share the tab's width equally, whatever their names.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // With the Ignored policy the width hint counts for nothing, so this minimum is what keeps a
    // list from shrinking to nothing.
    l->setMinimumSize(60, 60);
    if (excluded) {
        // Skipped by the Tab key; the excluded names in bold maroon.
        l->setFocusPolicy(Qt::ClickFocus);
        // Font and palette are copied, changed and set back, so size and family stay those
        // inherited from the dialog.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        QPalette p = l->palette();
        p.setColor(QPalette::Text, QColor(128, 0, 0));
        l->setPalette(p);
    }
    return l;
}

} // namespace

QLineEdit* TCfgForm::boundEdit(const QString& field, const QString& hint, int topic)
{
    // The dialog is the parent only until captioned places the edit in its cell.
    auto* edit = new QLineEdit(this);
    edit->setObjectName(field);
    setHint(edit, hint);
    setTopic(edit, topic);
    // Whether letters are raised is read from the bound field table, not passed in by the tab. A
    // name the table does not hold still gets an edit, but showRecord and collectEdits, which walk
    // the table, never reach it.
    for (const ConfigEditor::BoundField& f : ConfigEditor::boundFields()) {
        if (field == QLatin1StringView(f.name) && f.upper) {
            // Letters turn to upper case as they are typed.
            connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
                // textEdited fires for the user's changes only. Values put in by showRecord keep
                // their case, and the setText below does not call this function again.
                const QString upper = text.toUpper();
                if (upper != text) {
                    // setText moves the cursor to the end, so its place is kept and restored.
                    // Typing x between AB and CD gives ABxCD with the cursor at 3; setText would
                    // leave it at 5, and the last letters would then land in the wrong place.
                    const int at = edit->cursorPosition();
                    edit->setText(upper);
                    edit->setModified(true); // setText clears it: the field was typed in
                    edit->setCursorPosition(at);
                }
            });
        }
    }
    // The field's name is the key by which showRecord and collectEdits find the control. It must
    // be spelled as in the bound field table and used once, as a second insert under the same name
    // replaces the first.
    m_controls.insert(field, edit);
    return edit;
}

// The box starts unchecked; showRecord sets its state once the record is loaded. The text belongs
// to the box itself, so it needs no captioned cell.
QCheckBox* TCfgForm::boundCheck(const QString& field, const QString& text, const QString& hint, int topic)
{
    auto* check = new QCheckBox(text, this);
    check->setObjectName(field);
    setHint(check, hint);
    setTopic(check, topic);
    m_controls.insert(field, check);
    return check;
}

void TCfgForm::buildWindow()
{
    setObjectName(u"CfgForm"_s);
    setWindowTitle(u"Dorvex Configuration"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setProperty("helpTopic", HelpTopic);
    // The font comes before the controls: they inherit it, the bold lists and colour samples copy
    // it when they are built, and the size taken at the end is measured with it. The further
    // families stand in where Arial is not installed.
    QFont f(u"Arial"_s, 8);
    f.setFamilies({u"Arial"_s, u"Liberation Sans"_s, u"Arimo"_s});
    setFont(f);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The banner takes the left edge at its own width; the column beside it has the stretch and
    // gets the rest.
    row->addWidget(new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::Banner, this));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(2, 0, 2, 2);
    column->setSpacing(0);
    row->addLayout(column, 1);

    auto* bar = new QToolBar(this);
    bar->setObjectName(u"ToolBar1"_s);
    bar->setIconSize(QSize(20, 20));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setMovable(false);
    m_saveBtn = new QToolButton(bar);
    m_saveBtn->setObjectName(u"SaveBtn"_s);
    m_saveBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_saveBtn->setText(u"Save"_s);
    // The hint names both effects, as SaveBtnClick closes the dialog once the save has succeeded.
    setHint(m_saveBtn, u"Save and Exit"_s);
    m_exitBtn = new QToolButton(bar);
    m_exitBtn->setObjectName(u"ExitBtn"_s);
    m_exitBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    m_exitBtn->setText(u"Exit"_s);
    setHint(m_exitBtn, u"Exit"_s);
    // Tool buttons take no focus: Tab stays among the tab's controls.
    m_saveBtn->setFocusPolicy(Qt::NoFocus);
    m_exitBtn->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(m_saveBtn);
    bar->addWidget(m_exitBtn);
    connect(m_saveBtn, &QToolButton::clicked, this, &TCfgForm::SaveBtnClick);
    connect(m_exitBtn, &QToolButton::clicked, this, &TCfgForm::ExitBtnClick);
    column->addWidget(bar);

    // The notebook must exist before the tabs are built, as each builder passes m_notebook to page
    // as the parent. The builders fill m_controls on the way, so after the last addTab every
    // control is in place.
    m_notebook = new RowNotebook(this);
    m_notebook->setObjectName(u"TabbedNotebook1"_s);
    m_notebook->setUsesScrollButtons(true);
    m_notebook->setDocumentMode(false);
    m_notebook->addTab(buildServer1Tab(), u"Fax Server 1"_s);
    // The number becomes the suffix of the field names on that tab; the first server's fields have
    // none, so it has a builder of its own.
    m_notebook->addTab(buildServerTab(2), u"Fax Server 2"_s);
    m_notebook->addTab(buildServerTab(3), u"Fax Server 3"_s);
    m_notebook->addTab(buildDorvexTab(), u"Dorvex"_s);
    m_notebook->addTab(buildSmtpTab(), u"SMTP"_s);
    m_notebook->addTab(buildDispatchingTab(), u"Dispatching"_s);
    m_notebook->addTab(buildColorsTab(), u"Colors"_s);
    m_notebook->setCurrentIndex(0);
    // Five tabs to a row: two rows, every caption whole.
    column->addWidget(new NotebookRows(m_notebook, 5, this));
    // Added after the caption rows, so it stands below them, and with the stretch it takes the
    // height they leave.
    column->addWidget(m_notebook, 1);
    // The first tab's first field has the focus on opening.
    m_controls.value(u"FAXUNIT"_s)->setFocus();

    // Tight margins in the group boxes, as the tabs hold many controls.
    for (QGroupBox* g : findChildren<QGroupBox*>()) {
        // This runs after the tabs are built, as findChildren sees only boxes that exist by then;
        // it also finds the nested ones. On a grid setSpacing sets both directions, so 2 holds in
        // these layouts whatever spacing their builder chose. Layouts nested inside them keep
        // their margins.
        if (QLayout* l = g->layout()) {
            l->setContentsMargins(6, 2, 6, 4);
            l->setSpacing(2);
        }
    }
    // The client area is 470 x 297 where the fonts allow; larger fonts grow
    // it rather than cut the controls.
    const QSize least = minimumSizeHint();
    // The hint is taken last, when all controls and margins are in place. A hint of 500 x 280
    // gives a window of 500 x 297: each side is compared on its own.
    setFixedSize(std::max(ClientWidth, least.width()), std::max(ClientHeight, least.height()));
    // The centre of the free screen area minus the window's own centre gives the top left corner.
    // With 1920 x 1040 free from 0,0 and a window of 470 x 297, that is 959 - 234 = 725 and 519 -
    // 148 = 371. Without a screen the position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QWidget* TCfgForm::buildServer1Tab()
{
    // Set by page, which creates the box; nothing may use it before that call.
    QGroupBox* box = nullptr;
    QWidget* p = page(box, u"Primary Fax Server Configuration Information:"_s, m_notebook);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    grid->addWidget(
        captioned(u"DurUzoda Unit Name (required):"_s, boundEdit(u"FAXUNIT"_s, {}, ServerTopic), box), 0, 0);
    grid->addWidget(
        captioned(u"DurUzoda Login Name (required):"_s, boundEdit(u"FAXLOGIN"_s, {}, ServerTopic), box), 1,
        0);
    QLineEdit* pass = boundEdit(u"FAXPASS"_s, {}, ServerTopic);
    // Hides the typed characters on screen only; text() still gives collectEdits the plain
    // password.
    pass->setEchoMode(QLineEdit::Password);
    grid->addWidget(captioned(u"DurUzoda Password (optional):"_s, pass, box), 2, 0);
    QLineEdit* refresh = boundEdit(u"REFRESH"_s, u"Frequency To Check For New Faxes (seconds)"_s, 30);
    // Stops typing beyond 9999: after 1234 a further 5 is refused. Empty text can still stand in
    // the edit, and collectEdits turns it into 0 for a number field. The edit is the validator's
    // parent and deletes it.
    refresh->setValidator(new QIntValidator(0, 9999, refresh));
    grid->addWidget(captioned(u"Refresh Rate (Secs):"_s, refresh, box), 3, 0);

    grid->addWidget(captioned(u"Path to Temporary Fax Storage Directory (required):"_s,
                              boundEdit(u"FAXPATH"_s, {}, PathTopic), box),
                    0, 1);
    grid->addWidget(captioned(u"Path to Auto Backup Directory (optional):"_s,
                              boundEdit(u"BACKPATH"_s, {}, PathTopic), box),
                    1, 1);
    // The three check boxes have a small grid of their own in one cell, so their widths do not
    // affect the two columns of the tab.
    auto* checks = new QGridLayout;
    checks->addWidget(boundCheck(u"DIDRT"_s, u"Enable DID AutoRouting"_s, {}, DidTopic), 0, 0);
    // The topic 0 means none of its own, and the empty braces mean no hint.
    checks->addWidget(boundCheck(u"AUTOBACK"_s, u"Enable Auto Backup"_s, {}, 0), 0, 1);
    checks->addWidget(boundCheck(u"AUTOPURGE"_s, u"Auto Compress"_s,
                                 u"Automatically Pack/Compress Image File Nightly"_s, 225),
                      1, 0);
    grid->addLayout(checks, 2, 1);

    auto* clock = new QHBoxLayout;
    // Builds and registers a spin box, as there is no bound helper for this kind. Capturing by
    // reference is fine here because the lambda is used only while this function runs.
    auto spin = [&](const QString& field, int max, const QString& hint) {
        auto* s = new QSpinBox(box);
        s->setObjectName(field);
        // Bounds the value to the clock: 0 to 23 for the hour, 0 to 59 for the minute. The box
        // does not wrap, so a step up from 23 stays at 23.
        s->setRange(0, max);
        s->setSingleStep(1); // Page Up and Page Down step by ten
        setHint(s, hint);
        m_controls.insert(field, s);
        return s;
    };
    clock->addWidget(
        captioned(u"Hour"_s, spin(u"AUTOHR"_s, 23, u"Select Hour for Auto Compress to Begin"_s), box));
    auto* colon = new QLabel(u":"_s, box);
    // The colon and the clock note have no caption above them, so they are set at the bottom,
    // level with the spin boxes rather than with the captions.
    colon->setAlignment(Qt::AlignBottom);
    clock->addWidget(colon, 0, Qt::AlignBottom);
    clock->addWidget(
        captioned(u"Minute"_s, spin(u"AUTOMN"_s, 59, u"Select Minute for Auto Compress to Begin"_s), box));
    clock->addWidget(new QLabel(u"(24-Hour Clock)"_s, box), 0, Qt::AlignBottom);
    // Takes the spare width on the right and keeps the clock's parts together on the left.
    clock->addStretch(1);
    grid->addLayout(clock, 3, 1);
    // The column with the paths gets three parts of the spare width to the other's two.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    // Row 4 holds nothing; it takes the spare height, so the rows above stay together at the top.
    grid->setRowStretch(4, 1);
    return p;
}

QWidget* TCfgForm::buildServerTab(int server)
{
    // Appended to each field name: 2 gives FAXUNIT2, FAXLOGIN2, FAXPASS2 and DIDRT2. These names
    // must be in the bound field table, or the controls are neither filled nor saved.
    const QString n = QString::number(server);
    QGroupBox* box = nullptr;
    // Any number but 2 gets the texts of the third server, here and in the note below, so a
    // further server needs its own texts as well as its own fields.
    QWidget* p = page(box,
                      server == 2 ? u"Fax Server 2 Configuration Information: (Optional)"_s
                                  : u"Fax Server 3 Configuration Information: (Optional)"_s,
                      m_notebook);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    grid->addWidget(
        captioned(u"DurUzoda Unit Name (required):"_s, boundEdit(u"FAXUNIT"_s + n, {}, ServerTopic), box), 0,
        0);
    grid->addWidget(
        captioned(u"DurUzoda Login Name (required):"_s, boundEdit(u"FAXLOGIN"_s + n, {}, ServerTopic), box),
        1, 0);
    QLineEdit* pass = boundEdit(u"FAXPASS"_s + n, {}, ServerTopic);
    pass->setEchoMode(QLineEdit::Password);
    grid->addWidget(captioned(u"DurUzoda Password (optional):"_s, pass, box), 2, 0);
    grid->addWidget(boundCheck(u"DIDRT"_s + n, u"Enable DID AutoRouting"_s, {}, DidTopic), 0, 1,
                    Qt::AlignBottom);
    const QString first = server == 2
                              ? u"(Dorvex can poll multiple fax servers. If you have a second DurUzoda "_s
                              : u"(Dorvex can poll multiple fax servers. If you have a third DurUzoda "_s;
    // The line break is fixed in the text, as this label does not wrap by itself.
    auto* note =
        new QLabel(first + u"\nthat you would like Dorvex to poll, enter that information here.) "_s, box);
    note->setObjectName(u"Note"_s + n);
    // One row high and two columns wide, so the note runs under both the fields and the check box.
    grid->addWidget(note, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return p;
}

QWidget* TCfgForm::buildDorvexTab()
{
    QGroupBox* box = nullptr;
    QWidget* p = page(box, u"Dorvex Configuration Information:"_s, m_notebook);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(2);
    QGroupBox* dispatch = group(u"Dispatch Options:"_s, box);
    dispatch->setObjectName(u"DispatchOptions"_s);
    auto* grid = new QGridLayout(dispatch);
    grid->setVerticalSpacing(0);
    // The six check boxes fill rows 0 to 5 of the left column. The right column shares the same
    // rows: the password spans 0 and 1, the fax types 2 to 5. A seventh check box would need the
    // spans adjusted.
    grid->addWidget(boundCheck(u"LEARN"_s, u"Learn Client/Matter Codes"_s,
                               u"Have Dorvex Memorize Client/Matter Codes"_s, 32),
                    0, 0);
    grid->addWidget(boundCheck(u"AUTOROUTE"_s, u"Enable ZidaVovadodi Feature"_s,
                               u"Enable ZidaVovadodi Of Faxes Based Upon Remote ID"_s, 33),
                    1, 0);
    grid->addWidget(boundCheck(u"FSTPAGE"_s, u"Dispatcher Sees First Page Only"_s,
                               u"Restrict Dispatcher to First page of Fax"_s, 34),
                    2, 0);
    grid->addWidget(boundCheck(u"DCTYPE"_s, u"Dispatcher Modify Fax Type"_s,
                               u"Dispatcher Can Select Fax Type Code"_s, 35),
                    3, 0);
    grid->addWidget(boundCheck(u"DCCLIMAT"_s, u"Dispatcher Modify Client/Matter Code"_s,
                               u"Dispatcher Can Enter Client/Matter Code"_s, 36),
                    4, 0);
    grid->addWidget(boundCheck(u"DCSINFO"_s, u"Dispatcher Modify Sender Info"_s,
                               u"Dispatcher Can Enter Sender Information"_s, 37),
                    5, 0);
    // Kept in its own member and not in m_controls, as it is no bound field: showRecord and
    // collectEdits handle it apart from their loops.
    m_mstPass = new QLineEdit(dispatch);
    m_mstPass->setObjectName(u"MstPass"_s);
    m_mstPass->setEchoMode(QLineEdit::Password);
    setHint(m_mstPass, u"Enter Configuration Master Password"_s);
    setTopic(m_mstPass, 41);
    grid->addWidget(captioned(u"Dorvex Master Password:"_s, m_mstPass, dispatch), 0, 1, 2, 1);
    auto* types = new QPlainTextEdit(dispatch);
    types->setObjectName(u"FTYPE"_s);
    // Without wrapping, each line on screen is one line of the stored text.
    types->setLineWrapMode(QPlainTextEdit::NoWrap);
    types->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of putting a tab character into the definitions.
    types->setTabChangesFocus(true);
    setTopic(types, 42);
    // Registered by hand under its field name, as boundEdit makes single-line edits only.
    // showRecord turns CR LF into LF before filling it.
    m_controls.insert(u"FTYPE"_s, types);
    grid->addWidget(captioned(u"Fax Type Definitions:"_s, types, dispatch), 2, 1, 4, 1);
    grid->setColumnStretch(1, 1);
    // The stretch gives the spare height to the dispatch options, where the memo can use it; the
    // user options keep the height they need.
    column->addWidget(dispatch, 1);

    QGroupBox* user = group(u"User Options:"_s, box);
    user->setObjectName(u"UserOptions"_s);
    auto* userRow = new QGridLayout(user);
    userRow->setVerticalSpacing(0);
    // Two columns, with the third check box alone in the second row, keep this box low and leave
    // the height to the memo above.
    userRow->addWidget(boundCheck(u"UCTYPE"_s, u"User Modify Fax Type"_s, u"User Can Change Fax Type"_s, 38),
                       0, 0);
    userRow->addWidget(boundCheck(u"UCCLIMAT"_s, u"User Modify Client/Matter Code"_s,
                                  u"User Can Change Client/Matter Code"_s, 39),
                       0, 1);
    userRow->addWidget(
        boundCheck(u"UCSINFO"_s, u"User Modify Sender Info"_s, u"User Can Change Sender Information"_s, 40),
        1, 0);
    column->addWidget(user);
    return p;
}

QWidget* TCfgForm::buildSmtpTab()
{
    QGroupBox* box = nullptr;
    QWidget* p = page(box, u"SMTP Configuration Information:"_s, m_notebook);
    auto* grid = new QGridLayout(box);
    grid->setVerticalSpacing(3);
    grid->addWidget(
        captioned(u"SMTP Server (required):"_s, boundEdit(u"MAILSRV"_s, u"Your SMTP Mail Server"_s, 44), box),
        0, 0);
    grid->addWidget(captioned(u"Return Email Address (required):"_s,
                              boundEdit(u"USRADDR"_s, u"Administrative Return E-Mail Address"_s, 229), box),
                    1, 0);
    grid->addWidget(captioned(u"Return Email Name (required):"_s,
                              boundEdit(u"USRNAME"_s, u"Administrative Return E-Mail User Name"_s, 230), box),
                    2, 0);
    auto combo = [&](const QString& field, const QString& zero, const QString& one, const QString& hint,
                     int topic) {
        // Builds a box with two choices whose stored values are 0 and 1. These data values, not
        // the row positions, are what showRecord looks up and collectEdits stores, so captions may
        // be reordered as long as each keeps its number. They are qint64 to match the toLongLong
        // value showRecord searches for.
        auto* c = new QComboBox(box);
        c->setObjectName(field);
        c->addItem(zero, qint64(0));
        c->addItem(one, qint64(1));
        setHint(c, hint);
        setTopic(c, topic);
        m_controls.insert(field, c);
        return c;
    };
    // UUEncode is stored as 0 and Mime as 1; a record holding 2 would leave the box blank, and
    // saving would keep the 2.
    grid->addWidget(captioned(u"Encoding (required):"_s,
                              combo(u"ENCODING"_s, u"UUEncode"_s, u"Mime"_s, u"Mail Encoding Type"_s, 48),
                              box),
                    0, 1);
    grid->addWidget(captioned(u"Character Set (required):"_s,
                              combo(u"CHARSET"_s, u"US ASCII"_s, u"ISO 8850"_s, u"Mail Character Set"_s, 49),
                              box),
                    1, 1);
    // The edits take three parts of the spare width to the boxes' two, as addresses run longer
    // than the choices.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setRowStretch(3, 1);
    return p;
}

QWidget* TCfgForm::buildDispatchingTab()
{
    QGroupBox* box = nullptr;
    QWidget* p = page(box, u"Dispatching Configuration:"_s, m_notebook);
    // The groups above the users: each pair has the tab's whole width, so
    // that a name of 25 letters shows whole in its lists.
    auto* row = new QVBoxLayout(box);
    // One pair's names: list and button object names and the buttons' hints.
    struct PairNames
    {
        // Filled by position in the two calls below, so the order here must match the order of the
        // strings there.
        QString in, out, to, from, clear, selectHint, deselectHint;
    };
    // Builds one pair and hands its parts back in two ways: the box and the lists go into the
    // members passed by reference, the three buttons come back as a tuple for the connections
    // below.
    auto pair = [&](QGroupBox*& pairBox, const QString& caption, const QString& name, QListWidget*& in,
                    QListWidget*& out, const PairNames& n) {
        pairBox = group(caption, box);
        pairBox->setObjectName(name);
        // Set on the box, so that F1 on a list or button inside it finds this topic by climbing;
        // none of them has its own.
        pairBox->setProperty("helpTopic", 50);
        auto* grid = new QGridLayout(pairBox);
        grid->setSpacing(2);
        in = pairList(n.in, pairBox, false);
        // The flag gives this list its bold maroon names and takes it out of the Tab order.
        out = pairList(n.out, pairBox, true);
        // The captions stand over the lists in columns 0 and 2; column 1 between them holds the
        // buttons and has no caption.
        for (auto [text, col] :
             {std::pair{u"Available"_s, 0}, std::pair{u"Exclude from Dispatching:"_s, 2}}) {
            auto* label = new QLabel(text, pairBox);
            // Two lines rather than a wider list.
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            grid->addWidget(label, 0, col);
        }
        grid->addWidget(in, 1, 0);
        auto* buttons = new QVBoxLayout;
        QPushButton* to = plainButton(n.to, u">"_s, n.selectHint, pairBox);
        QPushButton* from = plainButton(n.from, u"<"_s, n.deselectHint, pairBox);
        QPushButton* clear = plainButton(n.clear, u"<<"_s, u"Clear All"_s, pairBox);
        // The fixed width keeps the middle column narrow and leaves the rest to the two lists.
        for (QPushButton* b : {to, from, clear}) {
            b->setFixedWidth(28);
            buttons->addWidget(b);
        }
        // Pushes the three buttons to the top of their column, next to the first names.
        buttons->addStretch(1);
        grid->addLayout(buttons, 1, 1);
        grid->addWidget(out, 1, 2);
        // Lets eventFilter turn Enter in the list of available names into a move. The filter
        // compares the watched object with m_groupIn and m_userIn, which are set through the
        // references by the time a key can arrive.
        in->installEventFilter(this);
        return std::make_tuple(to, from, clear);
    };
    // The buttons are needed only for the connections below, so they are held in local names;
    // their group box owns them.
    auto [to1, from1, clear1] = pair(m_groupBox, u"Groups:"_s, u"GroupBox"_s, m_groupIn, m_groupOut,
                                     {u"GroupIn"_s, u"GroupOut"_s, u"To1Btn"_s, u"From1Btn"_s, u"Clear1Btn"_s,
                                      u"Select Group"_s, u"De-Select Group"_s});
    auto [to2, from2, clear2] = pair(m_userBox, u"Users:"_s, u"UserBox"_s, m_userIn, m_userOut,
                                     {u"UserIn"_s, u"UserOut"_s, u"To2Btn"_s, u"From2Btn"_s, u"Clear2Btn"_s,
                                      u"Select User"_s, u"De-Select User"_s});
    // The handlers take no arguments, so Qt drops the checked flag of clicked, and likewise the
    // item that itemDoubleClicked carries.
    connect(to1, &QPushButton::clicked, this, &TCfgForm::To1BtnClick);
    connect(from1, &QPushButton::clicked, this, &TCfgForm::From1BtnClick);
    connect(clear1, &QPushButton::clicked, this, &TCfgForm::Clear1BtnClick);
    connect(to2, &QPushButton::clicked, this, &TCfgForm::To2BtnClick);
    connect(from2, &QPushButton::clicked, this, &TCfgForm::From2BtnClick);
    connect(clear2, &QPushButton::clicked, this, &TCfgForm::Clear2BtnClick);
    // The first click of a double click has already selected the row, so moveEntries finds it
    // among the selected ones. If others are selected too, they move along.
    connect(m_groupIn, &QListWidget::itemDoubleClicked, this, &TCfgForm::To1BtnClick);
    connect(m_groupOut, &QListWidget::itemDoubleClicked, this, &TCfgForm::From1BtnClick);
    connect(m_userIn, &QListWidget::itemDoubleClicked, this, &TCfgForm::To2BtnClick);
    connect(m_userOut, &QListWidget::itemDoubleClicked, this, &TCfgForm::From2BtnClick);
    row->addWidget(m_groupBox);
    row->addWidget(m_userBox);
    return p;
}

QWidget* TCfgForm::buildColorsTab()
{
    QGroupBox* box = nullptr;
    QWidget* p = page(box, u"Default Display Colors:"_s, m_notebook);
    // One topic for the whole tab: the colour buttons have none of their own and find it on the
    // box.
    box->setProperty("helpTopic", 231);
    auto* grid = new QGridLayout(box);
    // Makes one row: the sample, then its background and font buttons. The label is returned for
    // showColours to paint; until then it has the dialog's ordinary colours.
    auto sample = [&](int row, const QString& name, const QString& caption, ConfigEditor::Sample which) {
        auto* label = new QLabel(caption, box);
        label->setObjectName(name);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        label->setAlignment(Qt::AlignCenter);
        // A label does not paint its background by itself; without this the Window colour set by
        // paintSample would not be seen.
        label->setAutoFillBackground(true);
        label->setFrameShape(QFrame::Box);
        label->setMinimumSize(110, 24);
        grid->addWidget(label, row, 0);
        // The object names are built from the sample's name: NewFax gives NewFaxBackBtn and
        // NewFaxFontBtn.
        QPushButton* back = plainButton(name + u"BackBtn"_s, u"Background Color"_s, {}, box);
        QPushButton* font = plainButton(name + u"FontBtn"_s, u"Font Color"_s, {}, box);
        // which is captured by value, as the connection outlives this call and a reference to the
        // parameter would dangle. The flag passed on picks the background with false and the font
        // with true.
        connect(back, &QPushButton::clicked, this, [this, which] { chooseColour(which, false); });
        connect(font, &QPushButton::clicked, this, [this, which] { chooseColour(which, true); });
        grid->addWidget(back, row, 1);
        grid->addWidget(font, row, 2);
        return label;
    };
    // The Sample given here must belong to the same state as the colours showColours paints on
    // this label, or a button would change a colour shown in another row.
    m_newFax = sample(0, u"NewFax"_s, u"New Fax"_s, ConfigEditor::Sample::New);
    m_routedFax = sample(1, u"RoutedFax"_s, u"Routed Fax"_s, ConfigEditor::Sample::Routed);
    m_deletedFax = sample(2, u"DeletedFax"_s, u"Deleted Fax"_s, ConfigEditor::Sample::Deleted);
    grid->setRowStretch(3, 1);
    // Column 3 is empty and takes the spare width, so samples and buttons stay together at the
    // left.
    grid->setColumnStretch(3, 1);
    return p;
}
