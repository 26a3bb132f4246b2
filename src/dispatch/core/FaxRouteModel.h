#pragma once

#include "Settings.h"

#include <QAbstractTableModel>

#include <memory>

class Database;
class Table;

// The routing history of one fax as the information window's grid shows it:
// every copy record of the fax (and its forced-deletion record), coloured by
// the copy's state. The records come through the model's own table object on
// the copy table, scoped on the fax id, and only a window of as many rows as
// the grid has room for is read, so a fax sent to a thousand users costs the
// same to show as one sent to three.
class FaxRouteModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit FaxRouteModel(Database& db, QObject* parent = nullptr);
    ~FaxRouteModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The grid's columns: field, title (two lines joined by a line feed)
    // and display width in characters.
    struct Column
    {
        QString field;
        QString title;
        int width;
    };
    static const QList<Column>& columns();

    void setColours(const ListColours& colours);
    // Limits the records to the copies of this fax and shows them from the
    // first; 0 (the list has no current fax) shows none.
    void showFax(qint64 faxId);
    qint64 faxId() const { return m_faxId; }
    void setCapacity(int rows); // how many rows the grid shows
    int capacity() const { return m_capacity; }
    // Moves the window; false when it is already at that end.
    bool scrollBy(int rows);
    bool atEnd() const { return m_atEnd; }
    // Whether the window starts at the fax's first copy.
    bool atTop() const { return m_atTop; }
    void scrollToTop() { readFrom(0); }
    void scrollToEnd()
    {
        while (scrollBy(m_capacity)) {
        }
    }

    QString statusAt(int row) const;
    // The dispatcher's notes of the copy in this row, read when asked.
    QString notesAt(int row);

    // The copy table object, named as the window names it.
    Table& table() { return *m_route; }

private:
    struct Row
    {
        qint64 recno = 0;
        QStringList texts;
        QString status;
    };

    Row readRow();
    void readFrom(qint64 topRecno);

    std::unique_ptr<Table> m_route;
    QList<Row> m_rows;
    ListColours m_colours;
    qint64 m_faxId = 0;
    int m_capacity = 10;
    bool m_atEnd = true;
    bool m_atTop = true;
};
