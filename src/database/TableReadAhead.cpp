/*
 * Holds rows in flat lists and decides when a step may be answered from them. keep stamps a filled
 * buffer with its direction, write generation and time; take serves rows while all three still
 * hold, and otherwise empties the buffer.
 */
#include "TableReadAhead.h"

void RowSet::reset(int width)
{
    m_width = width;
    clear();
}

void RowSet::clear()
{
    m_recnos.clear();
    m_marks.clear();
    m_keys.clear();
    m_values.clear();
}

void RowSet::reserve(qsizetype rows)
{
    m_recnos.reserve(rows);
    m_marks.reserve(rows);
    m_keys.reserve(rows);
    m_values.reserve(rows * m_width);
}

QVariant* RowSet::append(qint64 recno, bool marked, const QVariant& key)
{
    m_recnos.append(recno);
    m_marks.append(marked);
    m_keys.append(key);
    // The pointer returned holds only until the next append, which may move the values.
    m_values.resize(m_values.size() + m_width);
    return m_values.data() + (m_values.size() - m_width);
}

void ReadAhead::startRun()
{
    m_learned = m_run;
    m_run = 0;
    clear();
}

void ReadAhead::keep(bool forward, quint64 writeGeneration)
{
    // Row 0 is already the current record.
    m_next = 1;
    m_forward = forward;
    m_generation = writeGeneration;
    m_time.start();
}

qsizetype ReadAhead::take(bool forward, quint64 writeGeneration)
{
    if (m_next < m_rows.size() && m_forward == forward && m_generation == writeGeneration &&
        m_time.elapsed() < MaxAgeMs)
        return m_next++;
    clear();
    return -1;
}

void ReadAhead::carryOver(quint64 before, quint64 after)
{
    if (m_generation == before)
        m_generation = after;
    else
        clear();
}

void ReadAhead::clear()
{
    m_rows.clear();
    m_next = 0;
}
