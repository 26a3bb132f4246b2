#include "QtFileDialogs.h"

#include "MessageBoxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QtFileDialogs::QtFileDialogs(MessageBoxes& boxes, QWidget* parent) : DialogParent(parent), m_boxes(boxes) {}

QString QtFileDialogs::saveFileName(const SaveRequest& request)
{
    // Over the viewer when it asks, never behind it over the list window.
    QWidget* parent = dialogParent();
    QString start = request.folder;
    if (!request.fileName.isEmpty())
        start = request.folder + u'/' + request.fileName;
    for (;;) {
        // Our own boxes ask, so the wording is the same with every platform dialog.
        const QString name = QFileDialog::getSaveFileName(parent, request.title, start, QString(), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (name.isEmpty())
            return {};
        const QFileInfo info(name);
        if (info.exists() && request.confirmOverwrite &&
            !m_boxes.confirm(u"%1 already exists.\nDo you want to replace it?"_s.arg(name))) {
            start = name;
            continue;
        }
        if (!info.exists() && request.confirmCreate &&
            !m_boxes.confirm(u"%1\nThis file does not exist.\nCreate the file?"_s.arg(name))) {
            start = name;
            continue;
        }
        return name;
    }
}

QString QtFileDialogs::openFileName(const OpenRequest& request)
{
    QFileDialog dialog(dialogParent(), request.title, request.folder, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
