/*
 * Shows one personnel record at a time as a view over m_editor, which holds the record and decides
 * about saving and closing. User edits go from the controls straight into the editor, and its
 * recordShown signal brings a record back through showRecord(). The toolbar commands forward to
 * the editor. Accepting and rejecting both end in done(), which closes the editor.
 */
#include "TEEForm.h"

#include "Help.h"
#include "RecordToolBar.h"
#include "TLookupDlg.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolBar>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 508;
constexpr int kHeight = 208;
constexpr int kToolbarHeight = 30;
constexpr int kEdgeWidth = 24;

} // namespace

// The order matters: showRecord() uses the controls made by buildWindow(), and the signal is
// connected before load() so that nothing emitted there is missed. The direct showRecord() at the
// end fills the controls even if loading emits nothing.
TEEForm::TEEForm(Database& db, MessageBoxes& boxes, Help* help, QWidget* parent)
    : QDialog(parent), m_editor(db, boxes), m_help(help)
{
    setObjectName(u"EEForm"_s);
    setWindowTitle(u"Dorvex Personnel Check-In/Check-Out"_s);
    buildWindow();
    connect(&m_editor, &PersonnelEditor::recordShown, this, &TEEForm::showRecord);
    m_editor.load();
    showRecord();
}

TEEForm::~TEEForm() = default;

void TEEForm::buildWindow()
{
    m_toolbar = buildRecordFrame(this, kWidth, kHeight, kEdgeWidth, kToolbarHeight);
    addRecordMoves(m_toolbar, [this](NavigatorMove move) { NavigatorClick(move); });
    m_toolbar->addSeparator();
    addRecordCommand(m_toolbar, u"FindBtn"_s, u"Find"_s, this, &TEEForm::FindBtnClick);
    addRecordCommand(m_toolbar, u"SaveBtn"_s, u"Save"_s, this, &TEEForm::SaveBtnClick);
    addRecordCommand(m_toolbar, u"ExitBtn"_s, u"Exit"_s, this, &TEEForm::ExitBtnClick);

    const int top = kToolbarHeight + 2;
    m_box = new QGroupBox(u"Personnel Check-In/Check-Out"_s, this);
    m_box->setObjectName(u"PersonnelBox"_s);
    // With these constants the box starts at 28, 32 and measures 476 by 172, which leaves 4 pixels
    // of kWidth and kHeight free at the right and bottom. Its children are placed by hand; the
    // note labels reach x 472, so the box has little width to spare.
    m_box->setGeometry(kEdgeWidth + 4, top, kWidth - kEdgeWidth - 8, kHeight - top - 4);
    auto label = [&](const QString& name, const QString& text, int x, int y, int w) {
        auto* l = new QLabel(text, m_box);
        l->setObjectName(name);
        l->setGeometry(x, y, w, 16);
        return l;
    };
    label(u"LoginLabel"_s, u"Login Name:"_s, 10, 22, 200);
    m_login = label(u"LoginName"_s, QString(), 10, 40, 200);
    QFont bold = m_login->font();
    bold.setBold(true);
    m_login->setFont(bold);
    m_login->setFrameShape(QFrame::Panel);
    m_login->setFrameShadow(QFrame::Sunken);
    m_login->setGeometry(10, 38, 200, 22);
    label(u"RemoteLabel"_s, u"E-Mail Address (%1):"_s.arg(exampleAddress()), 10, 68, 440);
    m_remote = new QLineEdit(m_box);
    m_remote->setObjectName(u"RemoteEdit"_s);
    m_remote->setMaxLength(60);
    m_remote->setToolTip(u"User's Internet E-Mail Address"_s);
    m_remote->setGeometry(10, 86, 440, 22);
    label(u"StatusLabel"_s, u"Status:"_s, 10, 118, 120);
    m_status = new QComboBox(m_box);
    m_status->setObjectName(u"StatusCombo"_s);
    m_status->setEditable(false);
    m_status->setFrame(false); // flat, without border
    // Styles draw a drop-down's button bevel whatever its frame says: the
    // box is painted flat on the background, its arrow alone showing it.
    m_status->setStyleSheet(
        u"QComboBox#StatusCombo { border: none; background: transparent; padding-left: 2px; }"_s);
    m_status->addItems({PersonnelEditor::inOfficeText(), PersonnelEditor::outOfOfficeText()});
    m_status->setToolTip(u"Is User In Or Out Of Office?"_s);
    m_status->setGeometry(10, 136, 134, 22);
    label(u"LocalLabel"_s, PersonnelEditor::localText(), 150, 130, 322);
    m_email = label(u"Email"_s, PersonnelEditor::emailText(), 150, 148, 322);
    m_email->hide();

    // textEdited and activated fire for user input only, so filling the controls in showRecord()
    // does not write back into the editor. currentTextChanged also fires for changes made by code,
    // which keeps the e-mail note in step with the status.
    connect(m_remote, &QLineEdit::textEdited, &m_editor, &PersonnelEditor::setRemote);
    connect(m_status, &QComboBox::activated, this,
            [this](int index) { m_editor.setStatusText(m_status->itemText(index)); });
    connect(m_status, &QComboBox::currentTextChanged, this, &TEEForm::StatusComboChange);

    setTabOrder(m_remote, m_status);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TEEForm::showRecord()
{
    m_login->setText(m_editor.login());
    m_remote->setText(m_editor.remote());
    // A status text missing from the list makes findText() return -1, which leaves the combo with
    // no selection.
    m_status->setCurrentIndex(m_status->findText(PersonnelEditor::statusText(m_editor.status())));
    // Called directly because currentTextChanged stays silent when the next record has the same
    // status as the last.
    StatusComboChange(m_status->currentText());
    const bool record = m_editor.hasRecord();
    m_remote->setEnabled(record);
    m_status->setEnabled(record);
}

// User input is held back while events are processed, so a key or click cannot start another
// command halfway through showRecord().
void TEEForm::StatusComboChange(const QString& text)
{
    m_email->setVisible(PersonnelEditor::showsEmail(text));
    // The note shows at once, before whatever comes next.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TEEForm::NavigatorClick(NavigatorMove move)
{
    m_editor.move(move);
}

void TEEForm::FindBtnClick()
{
    // The cursor has to outlive the modal lookup, which reads its rows through this table object.
    const std::unique_ptr<Table> cursor = m_editor.openFindCursor();
    const qint64 chosen = TLookupDlg::choose(*cursor, LookupColumn{u"SHORTN"_s, u"User Name"_s, 15, true},
                                             u"Find Personnel Record"_s, 0, this);
    // 0 means the lookup was cancelled; the current record then stays as it is.
    if (chosen)
        m_editor.goToFound(chosen);
}

void TEEForm::SaveBtnClick()
{
    m_editor.save();
}

void TEEForm::ExitBtnClick()
{
    if (m_editor.exitRequested()) {
        accept();
    }
}

void TEEForm::reject()
{
    if (m_editor.closeRequested())
        QDialog::reject();
}

void TEEForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        if (m_help)
            m_help->showTopic(kHelpTopic);
        return;
    }
    // Enter is swallowed here because QDialog would answer it by clicking a default push button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

// accept() and reject() both arrive here, so the editor is closed once the decision to leave has
// been made.
void TEEForm::done(int result)
{
    m_editor.close();
    QDialog::done(result);
}
