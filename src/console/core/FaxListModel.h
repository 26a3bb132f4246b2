#pragma once

#include "Settings.h"

#include <QAbstractTableModel>
#include <QSet>

#include <memory>

class Table;

// The fax list as the grid shows it: a window of consecutive records of the
// list table's current order, as many as the grid has room for. Only those
// records are read; scrolling moves the window by reading the records beside
// it, so a table of any size costs the same to show and to scroll.
//
// The current row follows the list table's current record, which the
// commands act on. Selected rows (several with Ctrl and Shift) are kept by
// record number, so they stay selected while the window moves.
class FaxListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Reads through a table object of its own on the list's table.
    explicit FaxListModel(Table& list, QObject* parent = nullptr);
    ~FaxListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Column labels: every field of the fax table in stored order.
    static QString label(const QString& field);
    static bool isVisibleColumn(const QString& field);
    int columnOf(const QString& field) const;
    QString fieldAt(int column) const;

    void setColours(const ListColours& colours);
    // How many rows the grid shows; the window is re-read.
    void setCapacity(int rows);
    int capacity() const { return m_capacity; }

    // Re-reads the window from its top record (the refresh), keeping the
    // current record current and the selection; a window at the start of
    // the order is read from the start again.
    void reload();
    // After the list table moved (a seek, a search, the toggle): shows its
    // current record, as the top row when it was outside the window.
    void followList();
    // Window moves; false when the window is already at that end. The
    // current record and the selection stay as they are.
    bool scrollBy(int rows);
    void showFirst(); // the first record of the order becomes current and the top row
    void showLast();
    // followList, showFirst and showLast make the record they show current
    // and the only one highlighted, so a command acts on the row in bold.

    // Whether the window begins at the first record of the order, or ends
    // at the last (as far as its moves have shown).
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }

    int currentRow() const; // -1 when the list has no current record
    // Makes the record of this row the list's current record.
    void setCurrentRow(int row);
    qint64 recnoAt(int row) const;
    QString statusAt(int row) const;

    // Selection: clicking without Shift or Ctrl selects only the current row.
    void selectOnly(int row);
    void toggleSelected(int row);
    void selectRange(int fromRow, int toRow);
    bool isSelected(int row) const;
    QSet<qint64> selectedRecords() const { return m_selected; }
    void clearSelection();

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    struct Row
    {
        qint64 recno = 0;
        QStringList texts; // one per column
        QString status;
    };

    void readWindowFrom(qint64 topRecno, bool topIsFirst);
    Row readRow();

    Table& m_list;
    std::unique_ptr<Table> m_reader;
    QStringList m_fields;
    QList<Row> m_rows;
    QSet<qint64> m_selected;
    ListColours m_colours;
    int m_capacity = 20;
    bool m_atStart = true;
    bool m_atEnd = false;
    int m_faxIdColumn = 0;
    int m_statusColumn = 0;
};
