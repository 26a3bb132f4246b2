#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The definition of every table of the shared fax database: fields with their
// types and widths, and the tags (named orders) each table offers. The admin
// tool creates tables from it; table objects read field types and tag keys
// from it. Nothing else in the program knows column layouts.

enum class FieldType { Character, Numeric, Date, Logical, Memo, Blob };

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Character;
    int width = 0;    // characters for Character, digits for Numeric
    int decimals = 0; // Numeric only; 0 means a whole number

    bool isLazy() const { return type == FieldType::Memo || type == FieldType::Blob; }
    bool isInteger() const { return type == FieldType::Numeric && decimals == 0; }
};

// A tag is an ordered key over a table, kept as an engine index on
// (key column, record number). A key that is a plain field uses that field's
// column; any other key is a stored generated column computed by the engine,
// so that every writer, ours or another component's, keeps it right.
// A filtered tag's key is NULL for the records outside it.
struct TagDef
{
    QString name;
    QString field;      // set when the key is exactly this field
    QString sqliteExpr; // otherwise: the key expression for each engine
    QString pgExpr;
    bool numeric = false;
    bool filtered = false;

    QString keyColumn() const;
    QString indexName(const QString& table) const;
};

// A set of fields whose values no two records of the table may share. The
// engine refuses the write that would break it, whoever the writer is.
struct UniqueDef
{
    QString name;
    QStringList fields;
};

struct TableDef
{
    QString alias;
    QList<FieldDef> fields;
    QList<TagDef> tags;
    QList<UniqueDef> uniques = {};

    int fieldIndex(const QString& name) const; // -1 when unknown; case-insensitive
    const TagDef* tag(const QString& name) const; // nullptr when unknown; case-insensitive
};

namespace Schema {

// Hidden columns every table carries.
inline constexpr auto RecnoColumn = "RECNO_";
inline constexpr auto DeletedColumn = "DELMARK_";

const QList<TableDef>& tables();
const TableDef* table(const QString& alias); // nullptr when unknown

} // namespace Schema
