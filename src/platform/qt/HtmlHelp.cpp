/*
 * Shows the built-in help pages in one reusable window. Both public commands turn their request
 * into a page URL and go through show(), which builds the window when there is none, loads the
 * page and brings the window to the front. The browser widget is a child of that window, so its
 * raw pointer is valid only while the guarded window pointer is set.
 */
#include "HtmlHelp.h"

#include "HelpPages.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HtmlHelp::HtmlHelp(QWidget* parent) : m_parent(parent)
{
    HelpPages::load();
}

HtmlHelp::~HtmlHelp()
{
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
    // Also true again after the window was destroyed with its parent, so a new browser replaces
    // the stale pointer before it is used.
    if (!m_window)
        createWindow();
    m_browser->setSource(page);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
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
