/*
 * Edits a user's options directly in the shared UserConfig: the controls are wired to write each
 * change into m_config, and the sample labels are repainted from it. Construction builds and wires
 * the controls first, then showValues() fills them from the loaded values. Saving closes the
 * dialog only on success, while every rejecting path runs through reject(), which lets m_config
 * finish and then closes. m_closing keeps the two ways of closing from following one another.
 */
#include "TPCfgForm.h"

#include "VerticalLabel.h"

#include "ColourDialog.h"
#include "FileDialogs.h"
#include "Help.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Sample = UserConfig::Sample;
using Part = UserConfig::Part;

TPCfgForm::TPCfgForm(UserConfig& config, ColourDialog* colours, FileDialogs* files, Help& help,
                     QWidget* parent)
    : QDialog(parent), m_config(config), m_colours(colours), m_files(files), m_help(help)
{
    setObjectName(u"PCfgForm"_s);
    setWindowTitle(m_config.caption());
    // CustomizeWindowHint drops the default window decorations, so the title bar carries just the
    // parts listed here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    buildWindow();
    // The size has to be fixed before the centring below, which reads rect(). For 459 by 372 its
    // centre is 229, 185; on a free screen area of 1920 by 1040 at the origin, whose centre is
    // 959, 519, the dialog moves to 730, 334.
    setFixedSize(459, 372);
    if (parent) {
        move(parent->window()->geometry().center() - rect().center());
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    showValues();
}

void TPCfgForm::buildWindow()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(4);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(u"ToolBar"_s);
    ToolBar->setMovable(false);
    ToolBar->setIconSize(QSize(21, 21));
    SaveBtn = ToolBar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), u"Save"_s);
    SaveBtn->setObjectName(u"SaveBtn"_s);
    SaveBtn->setToolTip(u"Save and Exit"_s);
    connect(SaveBtn, &QAction::triggered, this, &TPCfgForm::SaveBtnClick);
    ExitBtn = ToolBar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), u"Exit"_s);
    ExitBtn->setObjectName(u"ExitBtn"_s);
    ExitBtn->setToolTip(u"Exit"_s);
    connect(ExitBtn, &QAction::triggered, this, &TPCfgForm::ExitBtnClick);
    column->addWidget(ToolBar);

    Notebook = new QTabWidget(this);
    Notebook->setObjectName(u"Notebook"_s);
    auto* page = new QWidget(Notebook);
    page->setObjectName(u"ConfigurationPage"_s);
    Notebook->addTab(page, u"Configuration"_s);
    auto* pageRow = new QHBoxLayout(page);
    DorvexLabel = new VerticalLabel(u"Dorvex"_s, VerticalLabel::Look::PageTitle, page);
    DorvexLabel->setObjectName(u"DorvexLabel"_s);
    pageRow->addWidget(DorvexLabel);
    auto* right = new QVBoxLayout;
    pageRow->addLayout(right, 1);

    GridColors = new QGroupBox(u"Grid Colors:"_s, page);
    GridColors->setObjectName(u"GridColors"_s);
    // Installs the grid as the box's layout; addSample() fetches it from there, so it must exist
    // before the first sample is added.
    new QGridLayout(GridColors);
    NewFax = addSample(GridColors, 0, u"NewFax"_s, u"New/Unread Fax"_s, Sample::New);
    RoutedFax = addSample(GridColors, 1, u"RoutedFax"_s, u"Routed/Viewed Fax"_s, Sample::Routed);
    DeletedFax = addSample(GridColors, 2, u"DeletedFax"_s, u"Deleted Fax"_s, Sample::Deleted);
    right->addWidget(GridColors);

    auto* checks = new QHBoxLayout;
    UseWav = new QCheckBox(u"Audible Notification"_s, page);
    UseWav->setObjectName(u"UseWav"_s);
    // clicked fires for the user but not for setChecked(), so showValues() has to call
    // updateWavEnabled() itself. The other two check boxes use toggled, which also fires when they
    // are filled by code.
    connect(UseWav, &QCheckBox::clicked, this, &TPCfgForm::UseWavClick);
    checks->addWidget(UseWav);
    HideDeleted = new QCheckBox(u"Hide Deleted Faxes"_s, page);
    HideDeleted->setObjectName(u"HideDeleted"_s);
    connect(HideDeleted, &QCheckBox::toggled, this, [this](bool on) { m_config.values().hideDeleted = on; });
    checks->addWidget(HideDeleted);
    checks->addStretch(1);
    right->addLayout(checks);

    WavLabel = new QLabel(u"Notification WAV File:"_s, page);
    WavLabel->setObjectName(u"WavLabel"_s);
    right->addWidget(WavLabel);
    auto* wavRow = new QHBoxLayout;
    WAVBtn = new QLineEdit(page);
    WAVBtn->setObjectName(u"WAVBtn"_s);
    WAVBtn->setToolTip(u"Select WAV file to be played when new faxes arrive"_s);
    // The stored field's width: a longer name is refused as it is typed
    // rather than cut when it is written.
    WAVBtn->setMaxLength(m_config.wavFileWidth());
    WavLabel->setBuddy(WAVBtn);
    WAVBtnBrowse =
        WAVBtn->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    WAVBtnBrowse->setObjectName(u"WAVBtnBrowse"_s);
    WAVBtnBrowse->setToolTip(WAVBtn->toolTip());
    connect(WAVBtnBrowse, &QAction::triggered, this, &TPCfgForm::WAVBtnButtonClick);
    // textChanged covers typed text and setText() alike, so a file picked with the browse button
    // reaches m_config without a separate assignment.
    connect(WAVBtn, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_config.values().wavFile = text; });
    wavRow->addWidget(WAVBtn, 1);
    WAVPlay = new QToolButton(page);
    WAVPlay->setObjectName(u"WAVPlay"_s);
    WAVPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    WAVPlay->setToolTip(u"Play WAV File"_s);
    connect(WAVPlay, &QToolButton::clicked, this, &TPCfgForm::WAVPlayClick);
    wavRow->addWidget(WAVPlay);
    right->addLayout(wavRow);

    MarkNew = new QCheckBox(u"Automatically mark Annotated faxes as New?"_s, page);
    MarkNew->setObjectName(u"MarkNew"_s);
    connect(MarkNew, &QCheckBox::toggled, this, [this](bool on) { m_config.values().markNew = on; });
    right->addWidget(MarkNew);
    right->addStretch(1);

    column->addWidget(Notebook, 1);
    // The dialog opens on the first colour button, as the page reads.
    GridColors->findChild<QPushButton*>(u"NewBackBtn"_s)->setFocus();
}

// Adds one row to the grid: a label showing the sample in its own colours, and two buttons that
// change its background and font colour. The box must already have a QGridLayout, since the cast
// is not checked.
QLabel* TPCfgForm::addSample(QWidget* box, int row, const QString& name, const QString& text, Sample sample)
{
    auto* grid = static_cast<QGridLayout*>(box->layout());
    auto* label = new QLabel(text, box);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // Without this the label would not paint the palette's Window colour, and the background set
    // by paintSamples() would not show.
    label->setAutoFillBackground(true);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setMinimumHeight(24);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    grid->addWidget(label, row, 0);
    // The button names are built from this prefix, so "NewFax" gives "NewBackBtn" and
    // "NewFontBtn". buildWindow() looks up "NewBackBtn" for the initial focus and uses the result
    // unchecked, so a renamed label needs the same change there. The name must have at least three
    // characters.
    const QString prefix = name.chopped(3); // "New", "Routed", "Deleted"
    auto* back = new QPushButton(u"Background Color"_s, box);
    back->setObjectName(prefix + u"BackBtn"_s);
    back->setEnabled(m_colours != nullptr);
    connect(back, &QPushButton::clicked, this, [this, sample] { chooseColour(sample, Part::Background); });
    grid->addWidget(back, row, 1);
    auto* font = new QPushButton(u"Font Color"_s, box);
    font->setObjectName(prefix + u"FontBtn"_s);
    font->setEnabled(m_colours != nullptr);
    connect(font, &QPushButton::clicked, this, [this, sample] { chooseColour(sample, Part::Font); });
    grid->addWidget(font, row, 2);
    grid->setColumnStretch(0, 1);
    return label;
}

void TPCfgForm::showValues()
{
    const UserConfig::Values& v = m_config.values();
    // Setting the controls writes the same values back: copy them first.
    const UserConfig::Values shown = v;
    UseWav->setChecked(shown.useWav);
    HideDeleted->setChecked(shown.hideDeleted);
    MarkNew->setChecked(shown.markNew);
    WAVBtn->setText(shown.wavFile);
    // Puts the whole copy back after the handlers have run. If the edit had cut a name to its
    // maximum length, for instance, textChanged would have written the shortened name, and this
    // restores the loaded one.
    m_config.values() = shown;
    paintSamples();
    updateWavEnabled();
}

void TPCfgForm::paintSamples()
{
    const struct
    {
        QLabel* label;
        Sample sample;
    } samples[] = {{NewFax, Sample::New}, {RoutedFax, Sample::Routed}, {DeletedFax, Sample::Deleted}};
    for (const auto& s : samples) {
        // Works on a copy of the label's palette, so roles other than the two colours keep their
        // values.
        QPalette p = s.label->palette();
        p.setColor(QPalette::Window, ListColours::toColor(m_config.colour(s.sample, Part::Background)));
        p.setColor(QPalette::WindowText, ListColours::toColor(m_config.colour(s.sample, Part::Font)));
        s.label->setPalette(p);
    }
}

// Browsing needs a file dialog as well as the sound option, whereas the edit and Play depend on
// the option alone. Call this after every change of useWav.
void TPCfgForm::updateWavEnabled()
{
    const bool on = m_config.wavEnabled();
    WAVBtn->setEnabled(on);
    WAVBtnBrowse->setEnabled(on && m_files);
    WAVPlay->setEnabled(on);
}

void TPCfgForm::UseWavClick()
{
    m_config.values().useWav = UseWav->isChecked();
    updateWavEnabled();
}

void TPCfgForm::chooseColour(Sample sample, Part part)
{
    if (!m_colours)
        return;
    const std::optional<QColor> chosen =
        m_colours->chooseColour(ListColours::toColor(m_config.colour(sample, part)));
    // No colour means the choice was cancelled; the configuration and the samples stay untouched.
    if (!chosen)
        return;
    m_config.setColour(sample, part, ListColours::fromColor(*chosen));
    paintSamples();
}

void TPCfgForm::WAVBtnButtonClick()
{
    if (!m_files || !WAVBtn->isEnabled())
        return;
    const QString chosen = m_files->openFileName(m_config.wavRequest());
    // An empty name, as from a cancelled dialog, is never offered to acceptWavFile(). A refused
    // file leaves the edit as it was.
    if (!chosen.isEmpty() && m_config.acceptWavFile(chosen))
        WAVBtn->setText(chosen);
}

void TPCfgForm::WAVPlayClick()
{
    m_config.play();
}

void TPCfgForm::SaveBtnClick()
{
    m_lastSave = m_config.save();
    // On any other result the dialog stays open with its values, and lastSave() tells why. The
    // flag is set before accept() so that a reject() arriving during the closing cannot run exit()
    // after the save.
    if (m_lastSave == UserConfig::SaveResult::Saved) {
        m_closing = true;
        accept();
    }
}

void TPCfgForm::ExitBtnClick()
{
    reject();
}

void TPCfgForm::reject()
{
    // Exit, the close button and Escape: a change of colours is saved
    // first, and the dialog closes whether or not that save went through.
    if (m_closing)
        return;
    // Set before exit(), so a second request to close while that call is running returns at once.
    // The flag is not cleared again, so reject() takes effect once per dialog object.
    m_closing = true;
    m_lastSave = m_config.exit();
    QDialog::reject();
}

void TPCfgForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        // With no focused widget this is null, matches neither check box and leads to the general
        // topic.
        const QWidget* focus = QApplication::focusWidget();
        // The two check boxes have a topic of their own.
        m_help.showTopic(focus == UseWav || focus == HideDeleted ? kCheckBoxHelpTopic : kHelpTopic);
        return;
    }
    // The base class handles the other keys, among them Escape, which ends in reject().
    QDialog::keyPressEvent(event);
}
