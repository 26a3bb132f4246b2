// The configuration dialog's commands: showing the editor's values,
// collecting the controls' edits, the list moves, the colours and Save.

#include "TCfgForm.h"

#include "ColourDialog.h"
#include "Help.h"
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

// Both numbers go through ListColours::toColor, the reverse of the fromColor call in chooseColour.
// The Window role shows only because the samples are built with autoFillBackground on.
void paintSample(QLabel* label, qint64 back, qint64 font)
{
    QPalette p = label->palette();
    p.setColor(QPalette::Window, ListColours::toColor(back));
    p.setColor(QPalette::WindowText, ListColours::toColor(font));
    label->setPalette(p);
}

// Clearing deletes the old items along with the selection, so no item pointer may be kept across a
// refill.
void fill(QListWidget* list, const QStringList& names)
{
    list->clear();
    list->addItems(names);
}

} // namespace

TCfgForm::TCfgForm(Database& db, const ScrambleKey& key, CfgPlatform platform, QWidget* parent)
    : QDialog(parent), m_editor(db, key), m_platform(platform)
{
    // The order matters: buildWindow fills m_controls and creates the lists, load fills the
    // editor, and showRecord needs both.
    buildWindow();
    m_editor.load();
    showRecord();
}

TCfgForm::~TCfgForm() = default;

void TCfgForm::showRecord()
{
    for (const ConfigEditor::BoundField& f : ConfigEditor::boundFields()) {
        const QString name = QString::fromLatin1(f.name);
        // A bound field without a control gives null here; every cast below then fails and the
        // field is skipped, here and in collectEdits.
        QWidget* w = m_controls.value(name);
        const QVariant v = m_editor.value(name);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // setText also clears the edit's modified flag, and collectEdits relies on that to
            // tell typed fields from untouched ones.
            edit->setText(f.kind == ConfigEditor::Kind::Number ? QString::number(v.toLongLong())
                                                               : v.toString());
            // Shows the start of a text longer than the edit, such as a path, instead of its end.
            edit->setCursorPosition(0);
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            check->setChecked(v.toBool());
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            spin->setValue(int(v.toLongLong()));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // findData gives -1 for a value not on offer, which leaves the box blank and makes
            // collectEdits pass the field over.
            combo->setCurrentIndex(combo->findData(v.toLongLong()));
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            QString text = v.toString();
            text.replace(u"\r\n"_s, u"\n"_s);
            memo->setPlainText(text);
        }
    }
    // The master password is no bound field, so it has its own pair of editor calls, here and at
    // the end of collectEdits.
    m_mstPass->setText(m_editor.masterPassword());
    showLists();
    showColours();
}

void TCfgForm::collectEdits()
{
    for (const ConfigEditor::BoundField& f : ConfigEditor::boundFields()) {
        const QString name = QString::fromLatin1(f.name);
        QWidget* w = m_controls.value(name);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // An edit not typed in leaves its field as stored: a name another
            // program stored in lower case is not turned upper case by a save
            // of other fields.
            if (!edit->isModified())
                continue;
            // Text that is no number, the empty text included, becomes 0; " 45 " becomes 45.
            if (f.kind == ConfigEditor::Kind::Number)
                m_editor.setValue(name, edit->text().trimmed().toLongLong());
            else
                m_editor.setValue(name, edit->text());
        } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
            // Check boxes, like the spin boxes and the memo below, are written back whether or not
            // they were touched.
            m_editor.setValue(name, check->isChecked());
        } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
            m_editor.setValue(name, qint64(spin->value()));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A stored value the list does not offer stays as it was.
            if (combo->currentIndex() >= 0)
                m_editor.setValue(name, combo->currentData());
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            m_editor.setValue(name, memo->toPlainText());
        }
    }
    m_editor.setMasterPassword(m_mstPass->text());
}

void TCfgForm::showLists()
{
    fill(m_groupIn, m_editor.groups().available());
    fill(m_groupOut, m_editor.groups().excluded());
    fill(m_userIn, m_editor.users().available());
    fill(m_userOut, m_editor.users().excluded());
    // Both calls are needed: disabling the box disables everything in it, but a list disabled by
    // its own call stays so until it is enabled again, whatever its box does.
    m_groupIn->setEnabled(m_editor.groups().usable());
    m_groupBox->setEnabled(m_editor.groups().usable());
    m_userIn->setEnabled(m_editor.users().usable());
    m_userBox->setEnabled(m_editor.users().usable());
}

void TCfgForm::showColours()
{
    const ConfigEditor::Colours& c = m_editor.colours();
    paintSample(m_newFax, c.newBack, c.newText);
    paintSample(m_routedFax, c.dispatchedBack, c.dispatchedText);
    paintSample(m_deletedFax, c.deletedBack, c.deletedText);
}

// ---- the list pairs -------------------------------------------------------------

void TCfgForm::moveEntries(ExclusionLists& lists, QListWidget* from, bool select)
{
    if (!from->currentItem() && from->selectedItems().isEmpty())
        return;
    // Row numbers rather than items are passed on, as they stay meaningful after showLists has
    // deleted the items.
    QList<int> rows;
    for (const QListWidgetItem* item : from->selectedItems())
        rows.append(from->row(item));
    // The result is the row of the same list to select next; a negative one selects nothing.
    const int next = select ? lists.select(rows) : lists.deselect(rows);
    if (rows.isEmpty())
        return;
    // Both lists of the pair are refilled, as the names leaving one turn up in the other. The
    // refill drops the current row, which is why it is set again afterwards.
    showLists();
    from->setFocus();
    if (next >= 0) {
        from->setCurrentRow(next, QItemSelectionModel::ClearAndSelect);
    }
}

// Reached from the > button, a double click in the list and, through eventFilter, the Enter key.
void TCfgForm::To1BtnClick()
{
    moveEntries(m_editor.groups(), m_groupIn, true);
}

void TCfgForm::From1BtnClick()
{
    moveEntries(m_editor.groups(), m_groupOut, false);
}

void TCfgForm::Clear1BtnClick()
{
    m_editor.groups().clearAll();
    showLists();
}

void TCfgForm::To2BtnClick()
{
    moveEntries(m_editor.users(), m_userIn, true);
}

void TCfgForm::From2BtnClick()
{
    moveEntries(m_editor.users(), m_userOut, false);
}

void TCfgForm::Clear2BtnClick()
{
    m_editor.users().clearAll();
    showLists();
}

// ---- colours ----------------------------------------------------------------------

void TCfgForm::chooseColour(ConfigEditor::Sample sample, bool font)
{
    // Points into the editor's own colours, so a choice takes effect there at once and
    // collectEdits has nothing to gather for it. A cancelled choice leaves the colour as it was.
    qint64* target =
        &m_editor.colours().at(sample, font ? ListColours::Part::Font : ListColours::Part::Background);
    if (const std::optional<QColor> chosen = m_platform.colours.chooseColour(ListColours::toColor(*target))) {
        *target = ListColours::fromColor(*chosen);
        showColours();
    }
}

// ---- Save and Exit ----------------------------------------------------------------

void TCfgForm::SaveBtnClick()
{
    // The editor sees typed values only after this call, so it comes before save. When save
    // returns false the dialog stays open with the edits still in its controls.
    collectEdits();
    if (m_editor.save(m_platform.boxes))
        accept();
}

void TCfgForm::ExitBtnClick()
{
    reject();
}

// ---- keys ---------------------------------------------------------------------------

int TCfgForm::helpTopicOf(QWidget* widget) const
{
    // Climbs from the widget to its parents until one carries a topic, so a topic set on a group
    // box serves all controls in it that have none. A null widget goes straight to the dialog's
    // own topic.
    for (QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        const QVariant topic = w->property("helpTopic");
        if (topic.isValid())
            return topic.toInt();
    }
    return HelpTopic;
}

void TCfgForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        if (m_platform.help)
            m_platform.help->showTopic(helpTopicOf(focusWidget()));
        return;
    }
    // Escape and Enter do not close the dialog: only Save, Exit and the
    // close button do.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only keys the focused control did not use arrive here, so Enter still starts a new line
        // in the memo.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TCfgForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // buildDispatchingTab installs this filter on the two lists of available names only.
            // Returning true ends the key press here, so neither the list nor the dialog sees it.
            if (watched == m_groupIn) {
                To1BtnClick();
                return true;
            }
            if (watched == m_userIn) {
                To2BtnClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
