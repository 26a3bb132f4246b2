/*
 * Asks for a password in a modal dialog that can be shown repeatedly. askPassword() empties the
 * edit, runs the dialog and turns its result into text or nothing, while event() puts the focus
 * back on the edit at each showing or activation.
 */
#include "TPasswordDlg.h"

#include "Help.h"
#include "VerticalLabel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int PasswordTopic = 31;
}

TPasswordDlg::TPasswordDlg(Help* help, QWidget* parent) : QDialog(parent), m_help(help)
{
    setObjectName(u"PasswordDlg"_s);
    setWindowTitle(u"Password Dialog"_s);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 12, 12);
    row->addWidget(new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::Banner, this));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(12, 16, 0, 0);
    auto* label = new QLabel(u"Enter password:"_s, this);
    label->setObjectName(u"Label1"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Password"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setProperty("helpTopic", PasswordTopic);
    label->setBuddy(m_password);
    column->addWidget(label);
    column->addWidget(m_password);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(u"OK"_s, this);
    m_ok->setObjectName(u"OKBtn"_s);
    // Being the default button, OK answers Enter pressed in the edit.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(u"Cancel"_s, this);
    m_cancel->setObjectName(u"CancelBtn"_s);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Fixed before centring, which depends on rect(): its centre is 150, 86 for this size.
    setFixedSize(301, 173);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::optional<QString> TPasswordDlg::askPassword()
{
    // The dialog object is reused, so text left from an earlier showing has to go before the next
    // one.
    m_password->clear();
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    // OK with nothing typed returns an empty string, which callers can tell apart from the nullopt
    // of a cancel.
    return m_password->text();
}

// Both events are needed, since the dialog can be reactivated without being shown again. They are
// still passed on to QDialog, which does its own work for them.
bool TPasswordDlg::event(QEvent* event)
{
    // Whenever the dialog becomes active the edit has the focus.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        m_password->setFocus(Qt::ActiveWindowFocusReason);
    return QDialog::event(event);
}

void TPasswordDlg::keyPressEvent(QKeyEvent* event)
{
    // Without a help object F1 goes to QDialog like other keys.
    if (event->key() == Qt::Key_F1 && m_help) {
        m_help->showTopic(PasswordTopic);
        return;
    }
    QDialog::keyPressEvent(event);
}
