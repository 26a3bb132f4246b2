/*
 * Searches the fax list for a value in one chosen field and moves through the matches. The user
 * picks a field by its label, which is translated back to the schema's field name when a search
 * starts. Both buttons search the caller's table itself; a hit emits found() for the owner to
 * react to, a miss shows a message, and the dialog stays open either way.
 */
#include "TLocateDlg.h"

#include "FaxListModel.h"
#include "MessageBoxes.h"
#include "Table.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Reverses FaxListModel::label by trying each field; the first match in schema order wins, and an
// unknown label gives an empty name.
QString fieldOfLabel(const QString& label)
{
    for (const FieldDef& f : Schema::table(u"FAXMN"_s)->fields) {
        if (FaxListModel::label(f.name) == label)
            return f.name;
    }
    return {};
}

} // namespace

QStringList TLocateDlg::offeredLabels()
{
    QStringList labels;
    for (const FieldDef& f : Schema::table(u"FAXMN"_s)->fields) {
        if (f.type != FieldType::Blob)
            labels << FaxListModel::label(f.name);
    }
    // Sorting breaks the link between position and schema order, so the field is looked up by
    // label, not by index.
    labels.sort(Qt::CaseInsensitive);
    return labels;
}

TLocateDlg::TLocateDlg(Table& list, MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), m_list(list), m_boxes(boxes), m_field(new QComboBox(this)), m_value(new QLineEdit(this))
{
    setWindowTitle(u"Locate Fax"_s);
    setObjectName(u"LocateDlg"_s);
    m_field->setObjectName(u"FieldBox"_s);
    m_field->addItems(offeredLabels());
    m_value->setObjectName(u"ValueEdit"_s);
    auto* match = new QLabel(u"Partial Match at Beginning"_s, this);
    match->setObjectName(u"MatchLabel"_s);

    auto* form = new QFormLayout;
    form->addRow(u"&Field:"_s, m_field);
    form->addRow(u"&Value:"_s, m_value);
    form->addRow(u"Match:"_s, match);
    auto* buttons = new QDialogButtonBox(this);
    // The action role neither accepts nor rejects the dialog, so it stays open for further
    // searches; only Close ends it.
    auto* first = buttons->addButton(u"Fi&rst"_s, QDialogButtonBox::ActionRole);
    first->setObjectName(u"FirstBtn"_s);
    first->setDefault(true);
    auto* next = buttons->addButton(u"&Next"_s, QDialogButtonBox::ActionRole);
    next->setObjectName(u"NextBtn"_s);
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(u"CloseBtn"_s);
    connect(first, &QPushButton::clicked, this, &TLocateDlg::FirstBtnClick);
    connect(next, &QPushButton::clicked, this, &TLocateDlg::NextBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    m_field->setCurrentText(FaxListModel::label(u"REMOTEID"_s));
    // One types the value first; the field is chosen less often.
    m_value->setFocus();
}

void TLocateDlg::setSearch(const QString& field, const QString& value)
{
    // The box is not editable, so a label it does not offer leaves the current choice unchanged.
    m_field->setCurrentText(FaxListModel::label(field));
    m_value->setText(value);
}

QString TLocateDlg::searchField() const
{
    return fieldOfLabel(m_field->currentText());
}

QString TLocateDlg::searchValue() const
{
    return m_value->text();
}

bool TLocateDlg::findFirst()
{
    if (m_list.locate(searchField(), searchValue(), false)) {
        Q_EMIT found();
        return true;
    }
    m_boxes.information(u"No matches found"_s);
    return false;
}

bool TLocateDlg::findNext()
{
    // The last argument, true here and false in findFirst, is all that separates the two searches.
    if (m_list.locate(searchField(), searchValue(), true)) {
        Q_EMIT found();
        return true;
    }
    m_boxes.information(u"No more matches found"_s);
    return false;
}

void TLocateDlg::FirstBtnClick()
{
    findFirst();
}

void TLocateDlg::NextBtnClick()
{
    findNext();
}
