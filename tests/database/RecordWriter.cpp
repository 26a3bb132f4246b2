// Edits one field of the first FAXMN record again and again, as another
// workstation would: RecordWriter DATA_PATH SERVER_OR_EMPTY FIELD PREFIX COUNT
// Prints the number of posts refused by the lock; exits 1 on any other failure.
#include "Table.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 6) {
        QTextStream(stderr) << "usage: RecordWriter DATA_PATH SERVER FIELD PREFIX COUNT\n";
        return 2;
    }
    try {
        Engine engine;
        engine.setServerId(a[2]);
        Database db(engine);
        db.setDataPath(a[1]);
        db.open();
        Table t(db, u"FAXMN"_s);
        t.open();
        const int count = a[5].toInt();
        int refused = 0;
        for (int i = 0; i < count; ++i) {
            for (;;) {
                t.goTo(1);
                t.edit();
                t.field(a[3]).setString(a[4] + QString::number(i));
                try {
                    t.post();
                    break;
                } catch (const DbError& e) {
                    if (e.code() != DbError::LockFailed)
                        throw;
                    ++refused;
                    t.cancel();
                }
            }
        }
        QTextStream(stdout) << refused << "\n";
        return 0;
    } catch (const DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
}
