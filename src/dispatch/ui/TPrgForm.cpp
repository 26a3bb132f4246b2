/*
 * Sets the name and title of an otherwise empty dialog.
 */
#include "TPrgForm.h"

using namespace Qt::StringLiterals;

TPrgForm::TPrgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"PrgForm"_s);
    setWindowTitle(u"Dorvex Database Purge"_s);
}
