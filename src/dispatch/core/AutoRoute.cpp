#include "AutoRoute.h"

#include "Database.h"
#include "DbError.h"
#include "Dispatch.h"
#include "MessageBoxes.h"
#include "NameList.h"
#include "SettingsLoader.h"
#include "Sound.h"
#include "Table.h"

using namespace Qt::StringLiterals;

namespace {

// Message boxes of a service: nobody to ask, so each text is kept for the
// log and every question gets the answer that goes on.
class LoggedBoxes : public MessageBoxes
{
public:
    QStringList texts;

    Answer ask(Kind, Buttons buttons, const QString& text) override
    {
        texts.append(text);
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }
};

class NoSound : public Sound
{
public:
    void defaultBeep() override {}
    void speakerBeep() override {}
    bool playFile(const QString&) override { return false; }
};

// No window: progress texts and message pumps have nobody to show to.
class NoWindow : public DispatchUi
{
public:
    void setStatusText(const QString&) override {}
    void setBusyCursor(bool) override {}
    void processMessages() override {}
    void refreshList() override {}
};

struct Configuration
{
    SystemSettings settings;
    QStringList excludedGroups;
    QStringList excludedUsers;
};

std::optional<Configuration> readConfiguration(Database& db)
{
    Table cf(db, u"FAXCF"_s, u"FaxCF"_s);
    cf.open();
    cf.selectTag(u"FAXUNIT"_s);
    if (!cf.first())
        return std::nullopt;
    Configuration c;
    c.settings.autoRoute = cf.field(u"AUTOROUTE"_s).asBoolean();
    c.settings.dispatcherType = cf.field(u"DCTYPE"_s).asBoolean();
    c.settings.dispatcherClimat = cf.field(u"DCCLIMAT"_s).asBoolean();
    c.settings.dispatcherSender = cf.field(u"DCSINFO"_s).asBoolean();
    c.excludedGroups = NameList::lines(cf.text(u"EXCLGRP"_s));
    c.excludedUsers = NameList::lines(cf.text(u"EXCLUSR"_s));
    return c;
}

// The rule's names in their order, each once, without the excluded ones
// (which go to `excluded`).
QStringList eligible(const QStringList& names, const QStringList& exclusions, QStringList& excluded)
{
    QStringList out;
    for (const QString& name : names) {
        if (NameList::contains(exclusions, name))
            excluded.append(name);
        else if (!NameList::contains(out, name))
            out.append(name);
    }
    return out;
}

} // namespace

QString AutoRoute::loginOf(const QString& text)
{
    return text.trimmed().toUpper().left(25);
}

AutoRoute::AutoRoute(Database& db, QString login) : m_db(db), m_login(loginOf(login))
{
    if (m_login.isEmpty())
        m_login = defaultLogin();
}

qint64 AutoRoute::findRule(Table& ar, const QString& remoteId)
{
    if (remoteId.trimmed().isEmpty())
        return 0;
    ar.selectTag(u"REMOTEID"_s);
    // Keys are stored without trailing blanks: the scope from the id to the
    // id holds exactly the rules for this whole id. Of two (the dialog does
    // not check a changed Remote ID) the first entered is taken.
    ar.setScope(remoteId, remoteId);
    const bool found = ar.hasRecord() && ar.text(u"REMOTEID"_s) == remoteId;
    const qint64 recno = found ? ar.recNo() : 0;
    ar.clearScope();
    return recno;
}

std::optional<AutoRouteRule> AutoRoute::ruleFor(Database& db, const QString& remoteId)
{
    // No sender named: no rule can be his, not even one left blank.
    if (remoteId.trimmed().isEmpty())
        return std::nullopt;
    Table ar(db, u"FAXAR"_s);
    ar.open();
    if (!findRule(ar, remoteId))
        return std::nullopt;
    AutoRouteRule rule;
    rule.remoteId = remoteId;
    rule.climat = ar.text(u"CLIMAT"_s);
    rule.type = ar.text(u"TYPE"_s);
    rule.users = NameList::lines(ar.text(u"USERS"_s));
    rule.groups = NameList::lines(ar.text(u"GROUPS"_s));
    return rule;
}

AutoRoute::Result AutoRoute::apply(qint64 faxId)
{
    Result result;
    const std::optional<Configuration> config = readConfiguration(m_db);
    if (!config || !config->settings.autoRoute)
        return result;

    QString remoteId;
    {
        Table fax(m_db, u"FAXMN"_s);
        fax.open();
        fax.selectTag(u"FAXID"_s);
        if (!fax.seek(faxId) || fax.field(u"FAXID"_s).asInteger() != faxId)
            throw DbError(u"Fax %1 is not in the fax table."_s.arg(faxId));
        remoteId = fax.text(u"REMOTEID"_s);
    }
    result.remoteId = remoteId;
    const std::optional<AutoRouteRule> rule = ruleFor(m_db, remoteId);
    if (!rule) {
        result.outcome = Outcome::NoRule;
        return result;
    }

    LoggedBoxes boxes;
    NoSound sound;
    NoWindow window;
    const Dispatcher router{m_login, SettingsLoader::fullName(m_db, m_login)};
    Dispatch dispatch(m_db, config->settings, router, boxes, sound, window);
    dispatch.fill();
    if (!dispatch.open(faxId))
        throw DbError(u"Fax %1 is not in the fax table."_s.arg(faxId));
    RoutingSlip slip = dispatch.slip();
    slip.climat = rule->climat;
    slip.type = rule->type;
    slip.groups = eligible(rule->groups, config->excludedGroups, result.excluded);
    slip.users = eligible(rule->users, config->excludedUsers, result.excluded);

    // Groups whose members are all excluded or gone would make the fax "B"
    // with nobody holding a copy: such a fax is left to the dispatcher.
    if ((!slip.users.isEmpty() || !slip.groups.isEmpty()) && dispatch.recipients(slip).isEmpty()) {
        result.outcome = Outcome::Refused;
        result.messages = {nobodyText()};
        return result;
    }
    const Dispatch::Result done = dispatch.dispatch(slip);
    result.messages = boxes.texts;
    switch (done) {
    case Dispatch::Result::Refused:
        result.outcome = Outcome::Refused;
        return result;
    case Dispatch::Result::Failed:
        // The dispatch swallowed the engine's error; a transaction around
        // it may be broken, so the caller must roll back.
        throw DbError(boxes.texts.value(boxes.texts.size() - 1, Dispatch::faxFailedText()));
    case Dispatch::Result::Completed:
        break;
    }
    result.outcome = Outcome::Routed;
    result.newCopies = dispatch.newCopies();
    return result;
}

QString AutoRoute::Result::summary() const
{
    QString line;
    switch (outcome) {
    case Outcome::Off:
    case Outcome::NoRule:
        return {};
    case Outcome::Refused:
        line = u"the rule for \"%1\" was not applied: %2; left new"_s.arg(
            remoteId, messages.isEmpty() ? u"refused"_s : messages.constLast());
        break;
    case Outcome::Routed:
        line = u"routed by the rule for \"%1\" to %2 %3"_s.arg(remoteId).arg(newCopies).arg(
            newCopies == 1 ? u"user"_s : u"users"_s);
        break;
    }
    if (!excluded.isEmpty())
        line += u" (excluded: %1)"_s.arg(excluded.join(u", "_s));
    return line;
}
