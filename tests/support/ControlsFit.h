#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// The named controls of a shown form that cut off their own text: a list or
// a line edit lower than a line of its font, a button or a label narrower
// than its text, a check box without room for its box and its text. Each is
// listed with its size and what it needs, for the failure message; an empty
// list means every text shows whole.
inline QStringList squeezedControls(const QWidget& form)
{
    QStringList out;
    const auto note = [&out](const QWidget* w, int needWidth, int needHeight) {
        out << QStringLiteral("%1 %2x%3, needs %4x%5")
                   .arg(w->objectName())
                   .arg(w->width())
                   .arg(w->height())
                   .arg(needWidth)
                   .arg(needHeight);
    };
    for (const QWidget* w : form.findChildren<QWidget*>()) {
        if (!w->isVisible() || w->objectName().isEmpty() || qobject_cast<const QTabBar*>(w->parentWidget()))
            continue;
        const QFontMetrics fm(w->font());
        const int line = fm.height();
        if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
            qobject_cast<const QAbstractSpinBox*>(w)) {
            if (w->height() < line + 2)
                note(w, w->width(), line + 2);
        } else if (const auto* b = qobject_cast<const QAbstractButton*>(w); b && !b->text().isEmpty()) {
            const QString text = QString(b->text()).remove(u'&');
            const bool box = qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
            const int need = box ? b->sizeHint().width() : fm.horizontalAdvance(text);
            if (w->height() < line || w->width() < need)
                note(w, need, line);
        } else if (const auto* l = qobject_cast<const QLabel*>(w);
                   l && !l->text().isEmpty() && !l->wordWrap() && l->textFormat() != Qt::RichText &&
                   !Qt::mightBeRichText(l->text())) {
            QSize need = fm.size(0, QString(l->text()).remove(u'&'));
            // A name running up the form's edge is read turned.
            if (w->height() > 2 * w->width())
                need.transpose();
            if (w->width() < need.width() || w->height() < need.height())
                note(w, need.width(), need.height());
        }
    }
    return out;
}
