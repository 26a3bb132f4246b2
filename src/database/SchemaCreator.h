#pragma once

class Database;
struct TableDef;

// Creates every table and tag of the schema in an empty database, on either
// engine, in one transaction. Refuses (throws DbError) when any of the
// tables already exists, so an existing database is never touched.
namespace SchemaCreator {

void create(Database& db);
// Creates one table with its tags, e.g. one that a database made by an older
// version lacks. Throws DbError.
void createTable(Database& db, const TableDef& table);

} // namespace SchemaCreator
