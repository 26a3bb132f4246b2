/*
 * Holds the personnel record on display and carries out the dialog's commands on it through the
 * table object m_ee. The setters put the record into edit state and raise m_changed; a post,
 * whether write() or a move causes it, goes through askBeforeWrite(), which decides from m_changed
 * and m_askAlways whether to ask. load() has to run before there is a record to work on, and
 * recordShown tells the dialog to fetch the values again.
 */
#include "PersonnelEditor.h"

#include "MessageBoxes.h"

using namespace Qt::StringLiterals;

PersonnelEditor::PersonnelEditor(Database& db, MessageBoxes& boxes, QObject* parent)
    : QObject(parent), m_db(db), m_boxes(boxes), m_ee(db, u"FAXEE"_s, u"FaxEE"_s)
{
    // Hooking the question into the table itself covers posts that a move makes on its own, not
    // just those from write().
    m_ee.setBeforePost([this](Table& t) { return askBeforeWrite(t); });
}

PersonnelEditor::~PersonnelEditor()
{
    close();
}

QString PersonnelEditor::statusText(const QString& status)
{
    if (status == u"I"_s)
        return inOfficeText();
    if (status == u"O"_s)
        return outOfOfficeText();
    return {};
}

QString PersonnelEditor::statusCode(const QString& text)
{
    if (text == inOfficeText())
        return u"I"_s;
    if (text == outOfOfficeText())
        return u"O"_s;
    return {};
}

void PersonnelEditor::load()
{
    m_ee.open();
    m_ee.selectTag(u"SHORTN"_s);
    if (m_ee.first())
        m_ee.edit();
    m_changed = false;
    Q_EMIT recordShown();
}

void PersonnelEditor::close()
{
    m_ee.close();
    m_changed = false;
}

QString PersonnelEditor::login()
{
    return hasRecord() ? m_ee.text(u"SHORTN"_s) : QString();
}

QString PersonnelEditor::status()
{
    return hasRecord() ? m_ee.text(u"STATUS"_s) : QString();
}

QString PersonnelEditor::remote()
{
    return hasRecord() ? m_ee.text(u"REMOTE"_s) : QString();
}

void PersonnelEditor::setField(const QString& field, const QString& value)
{
    if (!hasRecord())
        return;
    // Asked for on each change, because the record may have left edit state since load(), for
    // instance through the cancel() after a declined write.
    m_ee.edit();
    m_ee.field(field).setString(value);
    m_changed = true;
}

void PersonnelEditor::setStatusText(const QString& text)
{
    // A text that is neither of the two choices gives an empty code and leaves STATUS as it is;
    // setRemote() does store an empty text.
    const QString code = statusCode(text);
    if (!code.isEmpty())
        setField(u"STATUS"_s, code);
}

void PersonnelEditor::setRemote(const QString& text)
{
    setField(u"REMOTE"_s, text);
}

bool PersonnelEditor::askBeforeWrite(Table& table)
{
    // A record put into edit state but not changed moves without a write.
    if (!m_changed && !m_askAlways)
        return true;
    if (m_boxes.confirm(saveQuestion()))
        return true;
    table.cancel();
    // Cleared before the signal, so that a receiver asking changed() already gets the answer for
    // the restored record.
    m_changed = false;
    Q_EMIT recordShown();
    return false;
}

bool PersonnelEditor::write(bool askAlways)
{
    if (!hasRecord())
        return false;
    m_askAlways = askAlways;
    // Lowers m_askAlways on every way out, the early returns and the catch included. Left raised,
    // it would make a later move ask about an unchanged record.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_askAlways};
    try {
        m_ee.edit();
        if (!m_ee.post())
            return false;
    } catch (const DbError& e) {
        // Nothing was written; the record keeps what was typed.
        m_boxes.error(e.message());
        return false;
    }
    m_changed = false;
    Q_EMIT recordShown();
    return true;
}

void PersonnelEditor::move(NavigatorMove move)
{
    try {
        navigate(m_ee, move);
    } catch (const DbError& e) {
        m_boxes.error(e.message());
        return;
    }
    // Browse state means no edit is pending. If the record is still being edited, the flag stays,
    // so the changes are still asked about later.
    if (m_ee.state() == Table::State::Browse)
        m_changed = false;
    Q_EMIT recordShown();
}

bool PersonnelEditor::save()
{
    return write(true);
}

bool PersonnelEditor::exitRequested()
{
    // After a No this returns false and the dialog stays open, but m_changed is down by then, so
    // the next request succeeds.
    return !m_changed || write(false);
}

bool PersonnelEditor::closeRequested()
{
    if (!m_changed)
        return true;
    // The result is not needed: written, declined or failed, the dialog stays open. After a
    // failure m_changed is still set, so the next press tries again.
    write(false);
    return false;
}

std::unique_ptr<Table> PersonnelEditor::openFindCursor()
{
    // A table object of its own lets the list scroll without moving m_ee off the record being
    // edited. The caller owns it.
    auto cursor = std::make_unique<Table>(m_db, u"FAXEE"_s, u"FaxEEFind"_s);
    cursor->open();
    cursor->selectTag(u"SHORTN"_s);
    cursor->first();
    return cursor;
}

void PersonnelEditor::goToFound(qint64 recno)
{
    if (recno <= 0)
        return;
    try {
        if (!m_ee.goTo(recno))
            return;
    } catch (const DbError& e) {
        m_boxes.error(e.message());
        return;
    }
    m_changed = false;
    Q_EMIT recordShown();
}
