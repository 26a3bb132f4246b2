#include "TPrgForm.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TPrgForm::TPrgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"PrgForm"_s);
    auto* column = new QVBoxLayout(this);
    m_text = new QLabel(this);
    m_text->setObjectName(u"PrgLabel"_s);
    column->addWidget(m_text);
}
