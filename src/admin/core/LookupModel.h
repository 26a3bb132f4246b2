#pragma once

#include <QAbstractListModel>
#include <QList>

class Table;

// What a lookup list shows: one field of a table in the order of its
// table object's tag, under a column title, so many characters wide; and
// whether the text typed into its search box is turned to upper case first
// (for tags on keys stored in upper case).
struct LookupColumn
{
    QString field;
    QString title;
    int width = 20; // in characters
    bool upperCaseSearch = false;
};

// The list of a lookup dialog: a window of consecutive records of a table
// object's tag order, as many as the list has room for, read through that
// table object. Only those records are read; scrolling reads the records
// beside the window, and a search is one seek on the tag, so a table of any
// size costs the same to open, search and scroll.
//
// The current record is the one the dialog's OK chooses. The table object
// is the caller's (its tag selected); reading the window moves it.
class LookupModel : public QAbstractListModel
{
    Q_OBJECT

public:
    LookupModel(Table& cursor, LookupColumn column, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const LookupColumn& column() const { return m_column; }

    // How many rows the list shows; the window is read again around the
    // current record.
    void setCapacity(int rows);
    int capacity() const { return m_capacity; }

    // Shows the window from this record (0 or a record not found: from the
    // first), which becomes current.
    void start(qint64 recno);
    // The text of the search box: goes to the first record, in tag order,
    // whose key begins with it (upper-cased first when the column says so),
    // and shows it as the top row. Not found, or empty, leaves the list as
    // it was. Returns whether it was found.
    bool search(const QString& typed);
    QString searchKey(const QString& typed) const;

    // Moves the current record by rows (negative: up), scrolling the window
    // when it leaves it; stops at either end.
    void moveCurrent(int rows);
    // Scrolls the window, the current record staying where it is.
    bool scrollBy(int rows);
    void showFirst();
    void showLast();

    int currentRow() const; // -1 when the current record is outside the window
    void setCurrentRow(int row);
    qint64 currentRecno() const { return m_current; }
    QString currentText() const;
    qint64 recnoAt(int row) const;
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    struct Row
    {
        qint64 recno = 0;
        QString text;
        bool operator==(const Row&) const = default;
    };

    Row readRow();
    // Reads the window with this record as its top row, filled from above
    // when the order ends before the window does.
    void readWindowFrom(qint64 topRecno);
    void setRows(const QList<Row>& rows);

    Table& m_cursor;
    LookupColumn m_column;
    QList<Row> m_rows;
    qint64 m_current = 0;
    QString m_currentText;
    int m_capacity = 12;
    bool m_atStart = true;
    bool m_atEnd = true;
};
