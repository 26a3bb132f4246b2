#pragma once

class Database;

// Creates every table and tag of the schema in an empty database, on either
// engine, in one transaction. Refuses (throws DbError) when any of the
// tables already exists, so an existing database is never touched.
namespace SchemaCreator {

void create(Database& db);

} // namespace SchemaCreator
