/*
 * Drives a browser by sending JSON commands to a chromedriver process on a loopback port. start
 * launches the driver and opens a session, the later commands go through call with the session's
 * id in their path, and the destructor takes everything down. A command blocks its caller but runs
 * an event loop meanwhile, so a web server in the same process can still answer the browser.
 * Failures are not raised: call logs the errors the driver reports, and methods that return text
 * or bytes then return them empty.
 */
#include "WebDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The key fixed by the WebDriver standard under which an element's reference is returned.
const QString elementKey = u"element-6066-11e4-a52e-4f735466cecf"_s;

// Binds to port 0 to have the system choose. The probe closes when the function returns, so that
// chromedriver can bind the same number.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

WebDriver::~WebDriver()
{
    // First, while the driver still answers: ending the session is what closes the browser.
    if (!m_session.isEmpty()) {
        call("DELETE", u"/session/"_s + m_session);
        m_session.clear();
    }
    if (m_driver.state() != QProcess::NotRunning) {
        m_driver.terminate();
        if (!m_driver.waitForFinished(5000))
            m_driver.kill();
        m_driver.waitForFinished(2000);
    }
    // The profile goes last, once nothing should be writing to it. The check matters because
    // m_profile stays empty when start fails early, and QDir with an empty path means the current
    // directory, which would then be deleted.
    if (!m_profile.isEmpty())
        QDir(m_profile).removeRecursively();
}

// Returns the "value" member of the reply. A reply that is missing or is not JSON gives an
// undefined value, which callers turn into an empty string or false by the usual conversions.
QJsonValue WebDriver::call(const QByteArray& method, const QString& path, const QJsonObject& body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json"_ba);
    // A driver that hangs ends the request after 60 seconds; finished is emitted then too, so the
    // loop below cannot wait forever.
    request.setTransferTimeout(60000);
    // GET and DELETE go without a body. Other methods send JSON even when body is empty, as click
    // does, since the protocol expects an object with each POST.
    QNetworkReply* reply = manager.sendCustomRequest(
        request, method, method == "GET" || method == "DELETE" ? QByteArray() : QJsonDocument(body).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonValue value = QJsonDocument::fromJson(reply->readAll()).object().value(u"value"_s);
    reply->deleteLater();
    // An element that is not found is an ordinary result for find, so its path is not logged. A
    // path such as /element/ID/click does not end in /element and still is.
    if (value.isObject() && value.toObject().contains(u"error"_s) && !path.endsWith(u"/element"_s))
        qWarning("WebDriver %s %s: %s", method.constData(), qPrintable(path),
                 qPrintable(value.toObject().value(u"message"_s).toString().left(300)));
    return value;
}

bool WebDriver::start(const QString& downloadDir, QString* why)
{
    const QString driver = QStandardPaths::findExecutable(u"chromedriver"_s);
    const QString browser = QStandardPaths::findExecutable(u"chromium"_s);
    if (driver.isEmpty() || browser.isEmpty()) {
        *why = u"chromium and chromium-driver are not installed"_s;
        return false;
    }
    const quint16 port = freePort();
    m_base = u"http://127.0.0.1:%1"_s.arg(port);
    m_driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_driver.setStandardOutputFile(QProcess::nullDevice());
    m_driver.start(driver, {u"--port=%1"_s.arg(port)});
    if (!m_driver.waitForStarted(10000)) {
        *why = u"chromedriver does not start"_s;
        return false;
    }
    // Until the driver listens, call yields an undefined value, which counts as not ready. After
    // 100 tries the loop just ends, and a driver that is still not ready shows when the session
    // below cannot be made.
    for (int i = 0; i < 100; ++i) {
        if (call("GET", u"/status"_s).toObject().value(u"ready"_s).toBool())
            break;
        QThread::msleep(100);
    }
    // The process id keeps test programs running side by side apart, but two drivers in one
    // process would share the folder. A leftover from an earlier process with the same id is
    // removed first.
    m_profile = QDir::tempPath() + u"/dorvex-chromium-%1"_s.arg(QCoreApplication::applicationPid());
    QDir(m_profile).removeRecursively();
    QJsonArray args{u"--headless"_s, u"--disable-gpu"_s, u"--disable-quic"_s, u"--no-first-run"_s,
                    u"--disable-background-networking"_s, u"--disable-component-update"_s, u"--disable-sync"_s,
                    u"--user-data-dir="_s + m_profile, u"--window-size=1280,900"_s};
    // Chromium does not start as root with its sandbox on.
    if (::geteuid() == 0)
        args.append(u"--no-sandbox"_s);
    const QJsonObject options{
        {u"binary"_s, browser},
        {u"args"_s, args},
        {u"prefs"_s, QJsonObject{{u"download.default_directory"_s, downloadDir},
                                 {u"download.prompt_for_download"_s, false}}}};
    const QJsonObject caps{{u"capabilities"_s,
                            QJsonObject{{u"alwaysMatch"_s, QJsonObject{{u"browserName"_s, u"chrome"_s},
                                                                      {u"goog:chromeOptions"_s, options}}}}}};
    const QJsonValue made = call("POST", u"/session"_s, caps);
    // On an error the reply has no sessionId but a message, which becomes *why. The empty
    // m_session also makes isRunning false.
    m_session = made.toObject().value(u"sessionId"_s).toString();
    if (m_session.isEmpty()) {
        *why = u"chromium does not start: "_s + made.toObject().value(u"message"_s).toString().left(300);
        return false;
    }
    // Sets the download folder through the browser's own protocol as well as by the preferences
    // above. It needs the session's id, so it cannot come earlier.
    call("POST", u"/session/%1/chromium/send_command"_s.arg(m_session),
         QJsonObject{{u"cmd"_s, u"Page.setDownloadBehavior"_s},
                     {u"params"_s, QJsonObject{{u"behavior"_s, u"allow"_s}, {u"downloadPath"_s, downloadDir}}}});
    return true;
}

void WebDriver::go(const QString& url)
{
    call("POST", u"/session/%1/url"_s.arg(m_session), QJsonObject{{u"url"_s, url}});
}

QString WebDriver::url()
{
    return call("GET", u"/session/%1/url"_s.arg(m_session)).toString();
}

// An error object has no member under elementKey, so a selector without a match ends as an empty
// string. The id holds only as long as that element stays in the page.
QString WebDriver::find(const QString& css)
{
    return call("POST", u"/session/%1/element"_s.arg(m_session),
                QJsonObject{{u"using"_s, u"css selector"_s}, {u"value"_s, css}})
        .toObject()
        .value(elementKey)
        .toString();
}

void WebDriver::click(const QString& element)
{
    call("POST", u"/session/%1/element/%2/click"_s.arg(m_session, element));
}

// Adds to the text already in the field; it does not clear it.
void WebDriver::type(const QString& element, const QString& keys)
{
    call("POST", u"/session/%1/element/%2/value"_s.arg(m_session, element), QJsonObject{{u"text"_s, keys}});
}

// Sends one key down and up again through a virtual keyboard. The DELETE then releases whatever
// that keyboard still holds, so no state reaches the next press.
void WebDriver::press(const QString& key)
{
    const QJsonArray steps{QJsonObject{{u"type"_s, u"keyDown"_s}, {u"value"_s, key}},
                           QJsonObject{{u"type"_s, u"keyUp"_s}, {u"value"_s, key}}};
    call("POST", u"/session/%1/actions"_s.arg(m_session),
         QJsonObject{{u"actions"_s, QJsonArray{QJsonObject{
                                        {u"type"_s, u"key"_s}, {u"id"_s, u"keyboard"_s}, {u"actions"_s, steps}}}}});
    call("DELETE", u"/session/%1/actions"_s.arg(m_session));
}

// The text is run as the body of a function, so it needs a return statement to give a value back.
QJsonValue WebDriver::script(const QString& body)
{
    return call("POST", u"/session/%1/execute/sync"_s.arg(m_session),
                QJsonObject{{u"script"_s, body}, {u"args"_s, QJsonArray()}});
}

// The image comes as base64 text; after a failure the result is an empty array.
QByteArray WebDriver::screenshot()
{
    return QByteArray::fromBase64(call("GET", u"/session/%1/screenshot"_s.arg(m_session)).toString().toLatin1());
}

// Sets the size of the window, which is not necessarily that of the page's visible area.
void WebDriver::resize(int width, int height)
{
    call("POST", u"/session/%1/window/rect"_s.arg(m_session),
         QJsonObject{{u"width"_s, width}, {u"height"_s, height}});
}
