#pragma once

#include "LookupModel.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableView;
class Table;

// A lookup dialog: a search box over a one-column list of a table's
// records in the order of a tag, with OK and Cancel. Typing in the box goes
// to the first record whose key begins with the text; the arrow and page
// keys, the wheel and a click move through the list; OK (or a double
// click, or Enter) chooses the current record. The list reads only the
// rows it shows (LookupModel), through the caller's table object.
class TLookupDlg : public QDialog
{
    Q_OBJECT

public:
    // startRecno: the record current when the dialog opens (0: the first).
    TLookupDlg(Table& cursor, LookupColumn column, const QString& caption, qint64 startRecno,
               QWidget* parent = nullptr);

    // Shows the dialog modally; the record chosen with OK, or 0.
    static qint64 choose(Table& cursor, LookupColumn column, const QString& caption, qint64 startRecno,
                         QWidget* parent);

    LookupModel& model() { return m_model; }
    qint64 chosenRecno() const { return result() == Accepted ? m_model.currentRecno() : 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitCapacity();
    void showCurrentRow(int row);
    bool moveKey(int key, bool inGrid);

    LookupModel m_model;
    QLineEdit* m_search = nullptr;
    QTableView* m_grid = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_following = false;
};
