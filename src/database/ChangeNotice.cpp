#include "ChangeNotice.h"

#include "Database.h"

using namespace Qt::StringLiterals;

namespace ChangeNotice {

namespace {

QString triggerName()
{
    return u"FAXMN_NOTIFY_"_s;
}

} // namespace

QString channel()
{
    return u"dorvex_faxmn"_s;
}

QStringList createSql(const Database& db)
{
    const QString name = db.quote(triggerName());
    // Per statement: an ingest of many faxes in one statement or
    // transaction still sends one notice, as the server folds equal
    // notices of one transaction.
    return {u"CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
            u"$$BEGIN PERFORM pg_notify('%2', ''); RETURN NULL; END$$"_s.arg(name, channel()),
            u"CREATE TRIGGER %1 AFTER INSERT OR UPDATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION %1()"_s.arg(
                name, db.quote(u"FAXMN"_s))};
}

bool exists(Database& db)
{
    if (!db.isPostgres())
        return false;
    QSqlQuery& q =
        db.run(u"SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
               u"WHERE t.tgname = ? AND c.relname = ? AND c.relnamespace = current_schema()::regnamespace"_s,
               {triggerName(), u"FAXMN"_s});
    const bool found = q.next();
    q.finish();
    return found;
}

} // namespace ChangeNotice
