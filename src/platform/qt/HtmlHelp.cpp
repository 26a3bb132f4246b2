#include "HtmlHelp.h"

#include "HelpPages.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Sends the help window home when the modal dialog it stood over hides.
class Homing : public QObject
{
public:
    explicit Homing(std::function<void(QObject*)> home) : m_home(std::move(home)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_home(watched);
        return false;
    }

private:
    std::function<void(QObject*)> m_home;
};

} // namespace

HtmlHelp::HtmlHelp(QWidget* parent) : m_parent(parent)
{
    HelpPages::load();
    m_homing = new Homing([this](QObject* dialog) {
        dialog->removeEventFilter(m_homing);
        if (m_window && m_window->parentWidget() == dialog)
            standOver(m_parent);
    });
}

HtmlHelp::~HtmlHelp()
{
    delete m_homing;
    // A parented window is deleted with its parent; QPointer knows when.
    if (m_window && !m_window->parent())
        delete m_window.data();
}

void HtmlHelp::showTopic(int topic)
{
    show(HelpPages::topicUrl(topic));
}

void HtmlHelp::showContents()
{
    show(HelpPages::contentsUrl());
}

QUrl HtmlHelp::currentPage() const
{
    // Tests the window and not m_browser, whose pointer is not cleared when a parent takes the
    // window down with it.
    return m_window ? m_browser->source() : QUrl();
}

QString HtmlHelp::currentTitle() const
{
    return m_window ? m_browser->documentTitle() : QString();
}

void HtmlHelp::show(const QUrl& page)
{
    if (!m_window)
        createWindow();
    keepOverModalWindow();
    m_browser->setSource(page);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// A modal dialog blocks every window but its own: asked from one, the help
// window becomes the dialog's, so that its links and buttons work, and goes
// back to its own parent when the dialog hides, before the dialog is freed
// and would take the window with it.
void HtmlHelp::keepOverModalWindow()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == m_window)
        modal = nullptr;
    QWidget* host = modal ? modal : m_parent.data();
    if (m_window->parentWidget() == host)
        return;
    standOver(host);
    if (modal)
        modal->installEventFilter(m_homing);
}

void HtmlHelp::standOver(QWidget* host)
{
    // A new parent hides a window: one that was open stays open.
    const bool shown = m_window->isVisible();
    m_window->setParent(host, Qt::Window);
    if (shown)
        m_window->show();
}

void HtmlHelp::createWindow()
{
    auto* window = new QWidget(m_parent, Qt::Window);
    window->setWindowTitle(u"Dorvex Dispatch Help"_s);
    window->resize(kWidth, kHeight);

    auto* back = new QPushButton(u"&Back"_s, window);
    back->setObjectName(u"back"_s);
    back->setEnabled(false);
    auto* contents = new QPushButton(u"&Contents"_s, window);
    contents->setObjectName(u"contents"_s);
    m_browser = new QTextBrowser(window);
    m_browser->setObjectName(u"browser"_s);
    // Pages link to one another only; nothing leaves the program.
    m_browser->setOpenExternalLinks(false);

    QObject::connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    QObject::connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(contents, &QPushButton::clicked, m_browser,
                     [browser = m_browser] { browser->setSource(HelpPages::contentsUrl()); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(contents);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
    m_window = window;
}
