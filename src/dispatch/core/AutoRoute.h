#pragma once

#include "WorkUi.h"

#include <QString>
#include <QStringList>

#include <optional>

class Database;
class Table;

// One ZidaVovadodi rule: what a fax from one sending station is given, and
// to whom it goes.
struct AutoRouteRule
{
    QString remoteId;
    QString climat;
    QString type;
    QStringList users;  // one name per line of USERS
    QStringList groups; // one name per line of GROUPS
};

// Dispatches a newly received fax by its sender, the way a dispatcher would
// with the routing slip, while the configuration's AUTOROUTE is on. The rule
// is the one whose Remote ID is the fax's whole Remote ID as stored: letter
// case and leading blanks count, trailing blanks never do (character fields
// drop them), and an id that only begins like a rule's is another sender.
// The rule's client/matter code and fax type go on the fax, and the routing
// slip's Dispatch serves its users and groups: group expansion, one copy per
// user, e-mail jobs for those out of the office, the fax set to "B". Names
// the configuration excludes are dropped from the rule first, as the slip
// never offers them. A rule that reaches nobody leaves the fax new, as
// does one the dispatch refuses (no client/matter code where one is
// required).
//
// Runs on the caller's connection and inside the caller's transaction when
// there is one: the intake applies the rule in the fax's own transaction.
class AutoRoute
{
public:
    enum class Outcome
    {
        Off,     // AUTOROUTE is off (or there is no configuration): the fax stays "A"
        NoRule,  // no rule for the sender: the fax stays "A"
        Refused, // the rule cannot be dispatched as it stands (see messages): the fax stays "A"
        Routed,  // dispatched; the fax is "B"
    };

    struct Result
    {
        Outcome outcome = Outcome::Off;
        QString remoteId;
        int newCopies = 0;
        QStringList excluded; // names of the rule the configuration excludes
        QStringList messages; // what the dispatch would have shown in its message boxes

        // One line for the service's log; empty when the fax stays new for
        // want of AUTOROUTE or a rule.
        QString summary() const;
    };

    // The login that names the intake in ROUTEDBY, unless set otherwise.
    static QString defaultLogin() { return QStringLiteral("AUTOROUTE"); }
    static QString nobodyText() { return QStringLiteral("its groups have no member to dispatch to"); }
    // A login as records keep it: upper case, at most 25 characters.
    static QString loginOf(const QString& text);

    AutoRoute(Database& db, QString login);

    // The record number of the rule for this whole Remote ID, 0 when there
    // is none; ar is a table object on FAXAR, left on the rule with tag
    // REMOTEID selected and no scope. The ZidaVovadodi dialog's duplicate
    // check asks the same, so that it and the intake agree on the sender.
    static qint64 findRule(Table& ar, const QString& remoteId);
    // The rule for this Remote ID, if any. Throws DbError.
    static std::optional<AutoRouteRule> ruleFor(Database& db, const QString& remoteId);

    // Applies the rule for the fax's Remote ID. Throws DbError when the
    // tables cannot be read or the dispatch fails: inside a transaction the
    // whole of it must then be rolled back.
    Result apply(qint64 faxId);

private:
    Database& m_db;
    QString m_login;
};
