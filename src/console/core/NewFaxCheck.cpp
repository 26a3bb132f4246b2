/*
 * Turns the unbroken run of "A" records at the top of the count table into the pane text, tray
 * state and hint of one NewFaxStatus. The count kept from the previous run decides whether a sound
 * is made, so one object has to serve successive checks.
 */
#include "NewFaxCheck.h"

#include "Sound.h"
#include "Table.h"

using namespace Qt::StringLiterals;

NewFaxCheck::NewFaxCheck(Table& countTable, Sound& sound) : m_count(countTable), m_sound(sound)
{
}

NewFaxStatus NewFaxCheck::run(bool notify, const UserOptions& options)
{
    NewFaxStatus s;
    for (bool ok = m_count.directTop(); ok && !m_count.directEof(); ok = m_count.directSkip()) {
        if (m_count.directDeleted() || m_count.directField(u"STATUS"_s) != u"A"_s)
            break;
        ++s.count;
    }
    // In this order the deleted faxes come last.
    s.purgeFull = m_count.directBottom() && m_count.directField(u"STATUS"_s) > u"B"_s;
    if (s.count == 0) {
        s.paneText = u"None"_s;
        s.tray = TrayIndicator::State::Static;
        s.hint = idleHint();
    } else {
        s.paneText = QString::number(s.count) + u" New"_s;
        s.paneEnabled = true;
        if (notify && s.count > m_previous) {
            notifyUser(options);
            s.notified = true;
        }
        s.tray = TrayIndicator::State::Animated;
        s.hint = u"Dorvex: "_s + QString::number(s.count) + u" new faxes!"_s;
    }
    // Stored even when notify is false, so faxes first counted by a silent check are not announced
    // by the next one.
    m_previous = s.count;
    return s;
}

void NewFaxCheck::notifyUser(const UserOptions& options)
{
    if (!options.useWav) {
        m_sound.defaultBeep();
        return;
    }
    if (options.wavFile.isEmpty() || !m_sound.playFile(options.wavFile))
        m_sound.speakerBeep();
}
