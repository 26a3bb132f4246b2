// The Dorvex dispatch console: wires the operating-system services to the
// fax list window, which runs start-up and lives as long as the program.
#include "GridLayout.h"
#include "HtmlHelp.h"
#include "LinuxNetworkDrives.h"
#include "PosixUserName.h"
#include "QtColourDialog.h"
#include "QtFileDialogs.h"
#include "QtMessageBoxes.h"
#include "QtPrinters.h"
#include "QtProgramStarter.h"
#include "QtSound.h"
#include "TFaxForm.h"
#include "XkbLockKeys.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The title boxes carry; a display name would also be added to every
    // window's caption.
    QApplication::setApplicationName(u"Dorvex Dispatch"_s);
    QApplication::setOrganizationName(u"Dorvex"_s);
    // Ties the windows to the installed dorvex.desktop (its name and icon on Wayland).
    QGuiApplication::setDesktopFileName(u"dorvex"_s);
    // The window lives on in the notification area when hidden.
    QApplication::setQuitOnLastWindowClosed(false);

    QtSound sound;
    QtMessageBoxes boxes(sound);
    LinuxNetworkDrives drives;
    PosixUserName user;
    HtmlHelp help;
    XkbLockKeys lockKeys;
    QtPrinters printers;
    QtProgramStarter programs;
    QtFileDialogs files(boxes);
    QtColourDialog colours;
    QStringList args = app.arguments();
    args.removeFirst();

    TFaxForm form({boxes, sound, drives, user, help, &lockKeys, &printers, &programs, &files, &colours},
                  QCoreApplication::applicationDirPath(), args,
                  GridLayout::defaultPath());
    if (!form.started())
        return 1;
    boxes.setParentWidget(&form);
    printers.setParentWidget(&form);
    files.setParentWidget(&form);
    colours.setParentWidget(&form);
    QObject::connect(&form, &TFaxForm::closedForGood, &app, &QCoreApplication::quit);
    form.showAfterStartup();
    return app.exec();
}
