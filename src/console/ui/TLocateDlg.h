#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class MessageBoxes;
class Table;

// The "Locate Fax" dialog: finds a fax by the start of any field's value,
// not case-sensitive, searching in the database in the list's order.
// "Fi&rst" searches from the first record, "&Next" from the one after the
// current; the last search is kept for Find Next.
class TLocateDlg : public QDialog
{
    Q_OBJECT

public:
    TLocateDlg(Table& list, MessageBoxes& boxes, QWidget* parent = nullptr);

    // The fields offered: every field of the fax table but binary ones, by
    // label, in alphabetical order.
    static QStringList offeredLabels();

    void setSearch(const QString& field, const QString& value);
    QString searchField() const; // the field name of the chosen label
    QString searchValue() const;

    // True when found; otherwise the dialog's own message has been shown.
    bool findFirst();
    bool findNext();

Q_SIGNALS:
    void found();

private:
    void FirstBtnClick();
    void NextBtnClick();

    Table& m_list;
    MessageBoxes& m_boxes;
    QComboBox* m_field;
    QLineEdit* m_value;
};
