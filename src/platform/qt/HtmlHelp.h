#pragma once

#include "Help.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

// The help window: HTML pages from the resource system in a non-modal
// window with Back and Contents buttons.
//
// Guarantees:
// - One window, made on first use and reused (raised) for every later call.
// - showTopic(n) shows ":/help/topic-<n>.html", or the contents page when
//   there is no such topic.
// - The window is a separate top-level window, kept above the parent widget
//   when one is given; without a parent this object owns and deletes it.
// - Asked for while a modal dialog is open, the window stands over that
//   dialog and takes input, and returns to the parent when the dialog hides.
class HtmlHelp : public Help
{
public:
    static constexpr int kWidth = 680;
    static constexpr int kHeight = 560;

    explicit HtmlHelp(QWidget* parent = nullptr);
    ~HtmlHelp() override;

    void showTopic(int topic) override;
    void showContents() override;

    // The window, or nullptr before the first page was shown.
    QWidget* window() const { return m_window; }
    QTextBrowser* browser() const { return m_browser; }
    QUrl currentPage() const;
    QString currentTitle() const;

private:
    void show(const QUrl& page);
    void createWindow();
    void keepOverModalWindow();
    // Makes the window host's own, a separate window above it.
    void standOver(QWidget* host);

    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_window;
    QTextBrowser* m_browser = nullptr;
    QObject* m_homing = nullptr; // watches the modal dialog the window stands over
};
