#pragma once

#include "ColourDialog.h"
#include "FileDialogs.h"
#include "Help.h"
#include "MessageBoxes.h"
#include "NetworkDrives.h"
#include "Printers.h"
#include "ProgramStarter.h"
#include "Sound.h"
#include "TrayIndicator.h"
#include "UserName.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Recording stand-ins for the platform interfaces, for tests of the logic
// that drives them. Each keeps what it was asked in public members so a test
// can check it, and answers as the test sets it up.

// Message boxes that never show: every call is recorded, and the answer comes
// from the queue, or the harmless default (Ok, or Yes for Yes/No) when the
// queue is empty. The beep before an error or a warning is the real boxes'
// own work and is tested with them; a test here checks the kind of box.
class FakeMessageBoxes : public MessageBoxes
{
public:
    struct Call
    {
        Kind kind;
        Buttons buttons;
        QString text;
    };

    QList<Call> calls;
    QList<Answer> answers;
    std::function<void(const Call&)> onAsk;

    Answer ask(Kind kind, Buttons buttons, const QString& text) override
    {
        const Call call{kind, buttons, text};
        calls.append(call);
        if (onAsk)
            onAsk(call);
        if (!answers.isEmpty())
            return answers.takeFirst();
        return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    }

    QStringList texts(Kind kind) const
    {
        QStringList result;
        for (const Call& call : calls) {
            if (call.kind == kind)
                result.append(call.text);
        }
        return result;
    }
};

// Sound that records what it was asked to play; playFile() answers
// playSucceeds.
class FakeSound : public Sound
{
public:
    int defaultBeeps = 0;
    int speakerBeeps = 0;
    QStringList playedFiles;
    bool playSucceeds = true;

    void defaultBeep() override { ++defaultBeeps; }
    void speakerBeep() override { ++speakerBeeps; }
    bool playFile(const QString& path) override
    {
        playedFiles.append(path);
        return playSucceeds;
    }
};

// The tray icon's state and hint, and every state it was given in order.
class FakeTray : public TrayIndicator
{
public:
    State state = State::Static;
    QString hint;
    QList<State> states;
    QStringList hints;

    void setState(State newState) override
    {
        state = newState;
        states.append(newState);
    }
    void setHint(const QString& newHint) override
    {
        hint = newHint;
        hints.append(newHint);
    }
};

class FakeUserName : public UserName
{
public:
    explicit FakeUserName(QString userName = QStringLiteral("DISPATCH1")) : name(std::move(userName)) {}

    QString name;

    QString loginName() override { return name; }
};

// Drive letters without a network: letters in use and refused letters are
// sets the test fills; a successful connection puts its letter in use until
// it is cancelled.
class FakeNetworkDrives : public NetworkDrives
{
public:
    struct Connection
    {
        QChar letter;
        QString networkPath;
    };

    QSet<QChar> inUse;
    QSet<QChar> refused;
    bool refuseAll = false;
    QList<Connection> connects; // every attempt, refused ones too
    QList<QChar> cancels;
    QHash<QChar, QString> localPaths; // letters without an entry map to "/drives/<letter>"

    bool isInUse(QChar letter) override { return inUse.contains(letter); }

    bool connectDrive(QChar letter, const QString& networkPath) override
    {
        connects.append({letter, networkPath});
        if (refuseAll || refused.contains(letter) || inUse.contains(letter))
            return false;
        inUse.insert(letter);
        return true;
    }

    void cancelDrive(QChar letter) override
    {
        cancels.append(letter);
        inUse.remove(letter);
    }

    QString localPath(QChar letter) override
    {
        return localPaths.value(letter, QStringLiteral("/drives/") + letter);
    }
};

class FakeHelp : public Help
{
public:
    static constexpr int kContents = -1; // what topics records for showContents()

    QList<int> topics;

    void showTopic(int topic) override { topics.append(topic); }
    void showContents() override { topics.append(kContents); }
};

// Programs that are never run: each start is recorded, and refused with the
// given reason while refuseWith is not empty.
class FakeProgramStarter : public ProgramStarter
{
public:
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    QList<Start> starts;
    QString refuseWith;

    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       QString* reason) override
    {
        starts.append({program, arguments, workingDirectory});
        if (refuseWith.isEmpty())
            return true;
        if (reason)
            *reason = refuseWith;
        return false;
    }
};

// A printer list the test sets: printer is the current one (none when
// empty); the setup dialog answers setupConfirms and, when confirmed, makes
// chosen the current printer.
class FakePrinters : public Printers
{
public:
    std::optional<Printer> printer;
    std::optional<Printer> chosen;
    bool setupConfirms = true;
    int setups = 0;

    std::optional<Printer> current() override { return printer; }
    bool runSetup() override
    {
        ++setups;
        if (setupConfirms && chosen)
            printer = chosen;
        return setupConfirms;
    }
};

// File dialogs that never show: every request is recorded, and the answer is
// the next name in the queue, or a cancel (empty name) when it is empty.
class FakeFileDialogs : public FileDialogs
{
public:
    QList<SaveRequest> requests;
    QList<OpenRequest> openRequests;
    QStringList answers;

    QString saveFileName(const SaveRequest& request) override
    {
        requests.append(request);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QString openFileName(const OpenRequest& request) override
    {
        openRequests.append(request);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
};

// A colour dialog that never shows: every preset is recorded, and the answer
// is the next colour in the queue, or a cancel when it is empty.
class FakeColourDialog : public ColourDialog
{
public:
    QList<QColor> presets;
    QList<QColor> answers;

    std::optional<QColor> chooseColour(const QColor& preset) override
    {
        presets.append(preset);
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }
};
