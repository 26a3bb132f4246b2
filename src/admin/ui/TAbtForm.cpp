#include "TAbtForm.h"

#include "ConsoleIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Positions in the client area of the 276 x 324 box as designed; the corner label
// marks where that client area ends.
const QRect CornerRect(260, 297, 8, 13);
const QRect GroupRect(8, 8, 252, 236);
const QRect OKRect(94, 256, 80, 28);
constexpr QColor Maroon(128, 0, 0);

QLabel* centredLine(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

TAbtForm::TAbtForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"AbtForm"_s);
    setWindowTitle(u"About"_s);
    setModal(true);

    AboutGroup = new QGroupBox(this);
    AboutGroup->setObjectName(u"AboutGroup"_s);
    AboutGroup->setGeometry(GroupRect);

    ProgramIcon = new QLabel(AboutGroup);
    ProgramIcon->setObjectName(u"ProgramIcon"_s);
    ProgramIcon->setPixmap(ConsoleIcons::programIcon().pixmap(32, 32));
    ProgramIcon->setFixedSize(32, 32);

    TitleLabel = new QLabel(u"Dorvex 3.11"_s, AboutGroup);
    TitleLabel->setObjectName(u"TitleLabel"_s);
    TitleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont(u"Arial"_s);
    titleFont.setPointSize(16);
    titleFont.setBold(true);
    TitleLabel->setFont(titleFont);
    QPalette titlePalette = TitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, Maroon);
    TitleLabel->setPalette(titlePalette);
    auto* shadow = new QGraphicsDropShadowEffect(TitleLabel);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(0, 0, 0, 110));
    TitleLabel->setGraphicsEffect(shadow);

    // A label without a buddy shows ampersands as they are: this is the one the line reads.
    PlatformLabel = centredLine(u"PlatformLabel"_s, u"for Windows (95, 98 & NT 4.x)"_s, AboutGroup);
    ImagingLabel = centredLine(u"ImagingLabel"_s, u"Fax pages are decoded with libtiff and drawn with Qt."_s,
                               AboutGroup);

    auto* titleRow = new QHBoxLayout;
    titleRow->addStretch(1);
    titleRow->addWidget(ProgramIcon);
    titleRow->addSpacing(10);
    titleRow->addWidget(TitleLabel);
    titleRow->addStretch(1);
    auto* groupLayout = new QVBoxLayout(AboutGroup);
    groupLayout->setContentsMargins(10, 24, 10, 24);
    groupLayout->addLayout(titleRow);
    groupLayout->addStretch(2);
    groupLayout->addWidget(PlatformLabel);
    groupLayout->addStretch(3);
    groupLayout->addWidget(ImagingLabel);
    groupLayout->addStretch(2);

    // Not in the layout: it lies on top of the group's contents.
    CreditsPanel = new QLabel(AboutGroup);
    CreditsPanel->setObjectName(u"CreditsPanel"_s);
    CreditsPanel->setTextFormat(Qt::PlainText);
    CreditsPanel->setText(u"Dorvex Dispatch for Linux\n\n"
                          u"Carried over from the Windows program by the Dorvex development team.\n\n"
                          u"Built with Qt %1 and libtiff.\n"
                          u"With thanks to the Qt Project and the libtiff developers, whose work "
                          u"shows every fax page."_s.arg(QString::fromLatin1(qVersion())));
    CreditsPanel->setAlignment(Qt::AlignCenter);
    CreditsPanel->setWordWrap(true);
    CreditsPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    CreditsPanel->setMargin(6);
    CreditsPanel->setAutoFillBackground(true);
    CreditsPanel->setGeometry(QRect(QPoint(0, 0), GroupRect.size()).adjusted(6, 16, -6, -6));
    CreditsPanel->hide();

    OKBtn = new QPushButton(u"OK"_s, this);
    OKBtn->setObjectName(u"OKBtn"_s);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(OKRect);
    connect(OKBtn, &QPushButton::clicked, this, &TAbtForm::OKBtnClick);

    CornerLabel = new QLabel(this);
    CornerLabel->setObjectName(u"CornerLabel"_s);
    CornerLabel->setGeometry(CornerRect);
    CornerLabel->hide();

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    // Already at its final size when the dialog centres itself before showing.
    sizeToCorner();
}

void TAbtForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAbtForm::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // Frame and caption are only known once the window manager has placed the window.
    if (m_sizeOnNextMove && isVisible()) {
        m_sizeOnNextMove = false;
        sizeToCorner();
    }
}

bool TAbtForm::eventFilter(QObject* watched, QEvent* event)
{
    // Filters sit on the box and all its controls only, so every key seen here is the box's. A key a
    // control leaves unused comes by again on its way up to the box; handling it twice changes nothing.
    if (event->type() == QEvent::KeyPress && FormKeyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TAbtForm::FormShow()
{
    sizeToCorner();
    m_sizeOnNextMove = true;
}

bool TAbtForm::FormKeyDown(const QKeyEvent& key)
{
    const bool credits = key.key() == Qt::Key_F1 && key.modifiers() == Qt::AltModifier;
    CreditsPanel->setVisible(credits);
    if (credits)
        CreditsPanel->raise();
    update();
    return credits;
}

void TAbtForm::OKBtnClick()
{
    accept();
}

void TAbtForm::sizeToCorner()
{
    setFixedSize(CornerLabel->x() + CornerLabel->width(), CornerLabel->y());
}
