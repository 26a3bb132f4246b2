#pragma once

#include "DbError.h"
#include "Navigator.h"
#include "Table.h"

#include <QObject>

#include <memory>

class Database;
class MessageBoxes;

// The work of the personnel dialog: the FAXEE record on display, of which
// only the in/out status and the e-mail address change, and the commands
// (navigator moves, Save, Exit, the close button, Find's move) with their
// question. The dialog shows what this class holds and passes on what the
// user types and picks; a test drives it without a window.
//
// Every write of a FAXEE record from here is asked first with
// saveQuestion(): Yes writes, No drops the changes and ends the command. A
// move or Find away from a record without changes writes nothing and asks
// nothing; Save asks even then.
class PersonnelEditor : public QObject
{
    Q_OBJECT

public:
    PersonnelEditor(Database& db, MessageBoxes& boxes, QObject* parent = nullptr);
    ~PersonnelEditor() override;

    static QString saveQuestion() { return QStringLiteral("Save Changes?"); }
    static QString inOfficeText() { return QStringLiteral("In the Office"); }
    static QString outOfOfficeText() { return QStringLiteral("Out of the Office"); }
    static QString localText() { return QStringLiteral("Faxes will be dispatched to this user locally."); }
    static QString emailText()
    {
        return QStringLiteral("Faxes will also be sent to this user's email address.");
    }
    // The drop-down's text for a stored status, and back; other values
    // have no text, and no text stores nothing.
    static QString statusText(const QString& status);
    static QString statusCode(const QString& text);
    // Whether the e-mail note shows for the drop-down's text.
    static bool showsEmail(const QString& text) { return text == outOfOfficeText(); }

    // Opens FAXEE at its first record, which is put into edit state at once.
    // Throws DbError.
    void load();
    void close();

    bool hasRecord() const { return m_ee.isOpen() && m_ee.hasRecord(); }
    QString login();
    QString status();
    QString remote();
    // Whether the user has changed the record since it was shown or written.
    bool changed() const { return m_changed; }

    void setStatusText(const QString& text);
    void setRemote(const QString& text);

    void move(NavigatorMove move);
    // Save: asks and writes even without changes. Returns whether it wrote.
    bool save();
    // Exit: writes a changed record first; true when the dialog may close
    // (nothing to write, or written).
    bool exitRequested();
    // The close button: a changed record is written (asked) and the dialog
    // stays open this time; true when nothing was to be written.
    bool closeRequested();

    // Find: a second cursor on FAXEE for the lookup list, at its first
    // record; then the move to the record chosen there.
    std::unique_ptr<Table> openFindCursor();
    void goToFound(qint64 recno);

Q_SIGNALS:
    // The record on display changed, or returned to its stored values.
    void recordShown();

private:
    bool askBeforeWrite(Table& table);
    void setField(const QString& field, const QString& value);
    // Writes the record through the question; false when declined or failed.
    bool write(bool askAlways);

    Database& m_db;
    MessageBoxes& m_boxes;
    Table m_ee;
    bool m_changed = false;
    bool m_askAlways = false;
};
