#include "TStatusForm.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

constexpr int FormWidth = 300;
constexpr int FormHeight = 64;
// Long enough for a window manager to map the window, short enough not to hold up start-up.
constexpr int ExposeWaitMs = 500;

} // namespace

TStatusForm::TStatusForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(u"StatusForm"_s);
    setFixedSize(FormWidth, FormHeight);

    // Without a window border, the frame keeps the window apart from what lies behind it.
    auto* frame = new QFrame(this);
    frame->setObjectName(u"StatusFrame"_s);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    StatusLabel = new QLabel(frame);
    StatusLabel->setObjectName(u"StatusLabel"_s);
    StatusLabel->setAlignment(Qt::AlignCenter);
    StatusLabel->setTextFormat(Qt::PlainText);

    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(StatusLabel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
}

void TStatusForm::showMessage(const QString& text)
{
    StatusLabel->setText(text);
    if (!isVisible()) {
        centreOnScreen();
        show();
        QWindow* window = windowHandle();
        const QDeadlineTimer deadline(ExposeWaitMs);
        // Until the window system has mapped the window, painting it shows nothing.
        while (window && !window->isExposed() && !deadline.hasExpired())
            QCoreApplication::processEvents(
                QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers, 10);
    }
    repaint();
}

QString TStatusForm::message() const
{
    return StatusLabel->text();
}

void TStatusForm::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area(QPoint(0, 0), size());
    area.moveCenter(screen->availableGeometry().center());
    move(area.topLeft());
}
