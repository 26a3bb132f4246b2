#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// A headless Debian chromium driven through chromedriver's WebDriver
// protocol (JSON over HTTP on loopback), for the tests of the web pages.
class WebDriver
{
public:
    WebDriver() = default;
    ~WebDriver();

    // Starts chromedriver and a browser with a fresh profile; false with
    // *why when either is missing or does not start.
    bool start(const QString& downloadDir, QString* why);
    bool isRunning() const { return !m_session.isEmpty(); }

    void go(const QString& url);
    QString url();
    // The element's WebDriver id; empty when the CSS selector finds none.
    QString find(const QString& css);
    void click(const QString& element);
    // Keys typed into the element (WebDriver key codes for Tab, Enter ...).
    void type(const QString& element, const QString& keys);
    // Keys pressed on the page, wherever the focus is.
    void press(const QString& key);
    QJsonValue script(const QString& body);
    QByteArray screenshot();
    void resize(int width, int height);

    static QString tab() { return QStringLiteral("\uE004"); }
    static QString enter() { return QStringLiteral("\uE007"); }
    static QString arrowLeft() { return QStringLiteral("\uE012"); }
    static QString arrowRight() { return QStringLiteral("\uE014"); }

private:
    QJsonValue call(const QByteArray& method, const QString& path, const QJsonObject& body = {});

    QProcess m_driver;
    QString m_base;
    QString m_session;
    QString m_profile;
};
