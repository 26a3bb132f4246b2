#pragma once

#include "Schema.h"

#include <QString>
#include <QVariant>

// The storage form of field values, as table objects hold them: character
// and date fields as text without trailing blanks, whole numbers and flags as
// 64-bit integers, other numbers as doubles, memos as text, blobs as bytes,
// and never a null: an empty field has its type's blank value.
namespace TableValue {

QString rtrim(const QString& s);
// A non-null empty text, so that drivers bind '' rather than NULL.
QString nonNull(const QString& s);
QVariant blank(const FieldDef& f);
// A value as the engine returned it, in storage form.
QVariant fromStorage(const FieldDef& f, QVariant v);

} // namespace TableValue
