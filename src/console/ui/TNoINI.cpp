/*
 * Builds the settings dialog in code and carries two texts between its fields and the start-up
 * file. The constructor lays out the widgets and fixes the window's size; each opening then loads
 * the file into the fields, and saving hands both texts back to InitFile. In between, an event
 * filter on the two fields swaps the description as the focus moves. The program directory is
 * shared state: the file is read and written there, and browsing falls back to it.
 */
#include "TNoINI.h"

#include "InitFile.h"
#include "MessageBoxes.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int DialogWidth = 470;

// Makes one description label, hidden at first; the focus handlers decide which of the two is
// shown.
QLabel* helpText(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    // Both texts share one place; the group keeps its size whichever is shown.
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
    // Hidden explicitly, so showing the dialog does not show it too: otherwise both texts would be
    // drawn over each other.
    label->hide();
    return label;
}

} // namespace

// The message boxes are kept by reference and must outlive the dialog. Widgets belong to their Qt
// parents, so nothing is deleted here.
TNoINI::TNoINI(QString programDir, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_programDir(std::move(programDir)), m_boxes(boxes)
{
    setObjectName(u"NoINI"_s);
    setWindowTitle(u"Dorvex - Maintain Initialization Settings"_s);
    setModal(true);

    // The default chooser; it returns an empty string on cancel, which BrowseBtnClick relies on.
    m_chooseFolder = [](QWidget* chooserParent, const QString& title, const QString& startDir) {
        return QFileDialog::getExistingDirectory(chooserParent, title, startDir, QFileDialog::ShowDirsOnly);
    };

    auto* settingsGroup = new QGroupBox(u"Dorvex Initialization Settings"_s, this);
    settingsGroup->setObjectName(u"SettingsGroup"_s);
    auto* pathLabel = new QLabel(u"Path to Dorvex Data Files:"_s, settingsGroup);
    pathLabel->setObjectName(u"PathLabel"_s);
    PathEdit = new QLineEdit(settingsGroup);
    PathEdit->setObjectName(u"PathEdit"_s);
    pathLabel->setBuddy(PathEdit);
    BrowseBtn = new QToolButton(settingsGroup);
    BrowseBtn->setObjectName(u"BrowseBtn"_s);
    BrowseBtn->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    BrowseBtn->setToolTip(u"Browse for the data directory"_s);
    // Reachable by Tab, but a click leaves the focus (and the description) with the path.
    BrowseBtn->setFocusPolicy(Qt::TabFocus);
    auto* addressLabel = new QLabel(u"Dorvex DataBase Server TCP/IP Address:"_s, settingsGroup);
    addressLabel->setObjectName(u"AddressLabel"_s);
    AddressEdit = new QLineEdit(settingsGroup);
    AddressEdit->setObjectName(u"AddressEdit"_s);
    addressLabel->setBuddy(AddressEdit);

    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(2);
    pathRow->addWidget(PathEdit, 1);
    pathRow->addWidget(BrowseBtn);
    BrowseBtn->setFixedHeight(PathEdit->sizeHint().height());
    auto* settingsLayout = new QVBoxLayout(settingsGroup);
    settingsLayout->addWidget(pathLabel);
    settingsLayout->addLayout(pathRow);
    settingsLayout->addSpacing(8);
    settingsLayout->addWidget(addressLabel);
    settingsLayout->addWidget(AddressEdit);

    auto* descriptionGroup = new QGroupBox(u"Description"_s, this);
    descriptionGroup->setObjectName(u"DescriptionGroup"_s);
    PathHelp =
        helpText(u"PathHelp"_s,
                 u"In a client/server installation this is the directory of the Dorvex data files as the "
                 u"database server sees it, a path on the server itself.\n\n"
                 u"In a desktop installation it is a shared network directory, given either as a path on a "
                 u"drive letter, for example G:\\DORVEX\\DATA\\ (the drive must be mapped on this computer), "
                 u"or as a network path, for example \\\\SERVER\\SHARE\\DORVEX\\DATA\\.\n\n"
                 u"If you are not sure which path to enter, ask your network administrator."_s,
                 descriptionGroup);
    AddressHelp = helpText(u"AddressHelp"_s,
                           u"The TCP/IP address of the Dorvex database server is needed only in a "
                           u"client/server installation, for example 192.168.1.10.\n\n"
                           u"Leave it empty for a desktop installation."_s,
                           descriptionGroup);
    auto* descriptionLayout = new QGridLayout(descriptionGroup);
    // Both labels go into the same cell, which is sized for the larger one since the hidden label
    // still counts.
    descriptionLayout->addWidget(PathHelp, 0, 0);
    descriptionLayout->addWidget(AddressHelp, 0, 0);

    SaveBtn = new QPushButton(u"&Save Changes"_s, this);
    SaveBtn->setObjectName(u"SaveBtn"_s);
    // Enter in either field thus acts as Save Changes.
    SaveBtn->setDefault(true);
    CancelBtn = new QPushButton(u"&Cancel"_s, this);
    CancelBtn->setObjectName(u"CancelBtn"_s);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(SaveBtn);
    buttonRow->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(settingsGroup);
    layout->addWidget(descriptionGroup, 1);
    layout->addLayout(buttonRow);

    // Each call places its second widget right after its first, so the chain must be set from
    // front to back.
    setTabOrder(PathEdit, BrowseBtn);
    setTabOrder(BrowseBtn, AddressEdit);
    setTabOrder(AddressEdit, SaveBtn);
    setTabOrder(SaveBtn, CancelBtn);

    // The filter's handlers use both description labels, so it is installed after these exist.
    PathEdit->installEventFilter(this);
    AddressEdit->installEventFilter(this);
    connect(BrowseBtn, &QToolButton::clicked, this, &TNoINI::BrowseBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TNoINI::SaveBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TNoINI::CancelBtnClick);

    // Wrapped text makes the height depend on the width, so it is computed for the fixed width,
    // after all the widgets are in the layout.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(DialogWidth)
                                                   : layout->totalSizeHint().height();
    setFixedSize(DialogWidth, height);
}

// The chooser must be callable: an empty function would throw when the browse button is clicked.
void TNoINI::setFolderChooser(FolderChooser chooser)
{
    m_chooseFolder = std::move(chooser);
}

void TNoINI::showEvent(QShowEvent* event)
{
    // Coming back from minimized is no new opening.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

bool TNoINI::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (watched == PathEdit)
            PathEditEnter();
        else if (watched == AddressEdit)
            AddressEditEnter();
    }
    // The event is passed on, not consumed; otherwise the field would not handle its own focus
    // change.
    return QDialog::eventFilter(watched, event);
}

void TNoINI::FormShow()
{
    const InitFile::Lines lines = InitFile::read(m_programDir);
    // Without a file the fields are left as they are: empty on the first showing, but with their
    // earlier texts if the same dialog is shown again.
    if (lines.exists) {
        PathEdit->setText(lines.dataPath);
        AddressEdit->setText(lines.serverAddress);
    }
    PathEdit->setFocus(Qt::OtherFocusReason);
}

// Runs at each focus gain, also when the window becomes active again; repeating it changes
// nothing.
void TNoINI::PathEditEnter()
{
    AddressHelp->hide();
    PathHelp->show();
}

void TNoINI::AddressEditEnter()
{
    PathHelp->hide();
    AddressHelp->show();
}

void TNoINI::BrowseBtnClick()
{
    const QString current = PathEdit->text();
    // The typed path is used only if it is a directory on this computer. A path that exists only
    // on the server, for example, opens the chooser in the program directory instead.
    const QString startDir = !current.isEmpty() && QFileInfo(current).isDir() ? current : m_programDir;
    const QString chosen = m_chooseFolder(this, u"Select Dorvex Data Directory"_s, startDir);
    if (!chosen.isEmpty())
        PathEdit->setText(QDir::toNativeSeparators(chosen));
    // Also after a cancel. If the button was reached by Shift+Tab from the address field, this
    // brings the path's description back.
    PathEdit->setFocus(Qt::OtherFocusReason);
}

void TNoINI::SaveBtnClick()
{
    QString error;
    if (!InitFile::write(m_programDir, PathEdit->text(), AddressEdit->text(), &error))
        m_boxes.error(error);
    // Closed as saved either way: the caller reads the file again and asks once more if it is not usable.
    accept();
}

// Only the button comes here; Escape calls reject() directly, so a step added here would not run
// for it.
void TNoINI::CancelBtnClick()
{
    reject();
}
