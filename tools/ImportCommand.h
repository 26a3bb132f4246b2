#pragma once

#include <QStringList>

// The commands that bring a site's dBASE tables in:
//   dorvexdb import-dbf DATA_PATH --from DIR [--server ADDRESS] [--append] [--codepage N]
//   dorvexdb dbf-dump FILE [--memo MEMOFILE] [--codepage N]
// Each returns the exit status: 0 done, 1 failed (nothing imported), 2 bad
// arguments.
namespace ImportCommand {

int importDbf(const QStringList& args);
int dbfDump(const QStringList& args);

} // namespace ImportCommand
