#pragma once

class AdminTool;

// Fills a freshly initialised database with a small, complete site: the
// configuration record, fax types, users in groups, personnel (one out of
// the office), a dozen received faxes in every list state with rendered
// pages, their routing copies and one ZidaVovadodi rule.
namespace SampleDatabase {

struct Summary
{
    int faxes = 0;
    int pages = 0;
    int copies = 0;
    int users = 0;
    int groups = 0;
};

// Needs a QGuiApplication (the pages are drawn). Throws DbError.
Summary build(AdminTool& tool);

} // namespace SampleDatabase
