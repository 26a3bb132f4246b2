#pragma once

#include <QElapsedTimer>
#include <QVariant>
#include <QVector>

#include <algorithm>

// Records as one read returned them, in one flat buffer: for each its record
// number, deletion mark and key, then the values of the fields read.
class RowSet
{
public:
    explicit RowSet(int width = 0) : m_width(width) {}
    void reset(int width);
    void clear();
    void reserve(qsizetype rows);

    qsizetype size() const { return m_recnos.size(); }
    bool isEmpty() const { return m_recnos.isEmpty(); }
    int width() const { return m_width; }

    qint64 recno(qsizetype row) const { return m_recnos[row]; }
    bool marked(qsizetype row) const { return m_marks[row]; }
    const QVariant& key(qsizetype row) const { return m_keys[row]; }
    const QVariant* values(qsizetype row) const { return m_values.constData() + row * m_width; }
    // For the one move that takes the record: its key and values can be
    // moved out rather than copied.
    QVariant& key(qsizetype row) { return m_keys[row]; }
    QVariant* values(qsizetype row) { return m_values.data() + row * m_width; }

    // Appends a record; its values are then filled in through the pointer.
    QVariant* append(qint64 recno, bool marked, const QVariant& key);

private:
    int m_width = 0;
    QVector<qint64> m_recnos;
    QVector<bool> m_marks;
    QVector<QVariant> m_keys;
    QVector<QVariant> m_values;
};

// Read-ahead of one position: a step fetches the records after it in one
// query and serves the next steps from them, as long as they are young
// (other workstations' changes show within MaxAgeMs) and nothing was
// written through the database meanwhile. The batch size is learned from
// how far the previous run of steps went.
class ReadAhead
{
public:
    static constexpr int MaxAhead = 256;
    static constexpr int MaxAgeMs = 200;

    // A positioning move (first, last, seek) ends the run of steps: its
    // length is what the next run is expected to take.
    void startRun();
    void countStep() { ++m_run; }
    int run() const { return m_run; }

    // Records to read for a positioning move: the record itself and as many
    // as the previous run took.
    int edgeBatch() const { return 1 + std::min(m_learned, MaxAhead); }
    // Records to read for a step the buffer cannot serve: as many more as
    // the previous run took, or as many as this one has taken so far.
    int stepBatch() const { return 1 + std::clamp(std::max(m_learned - m_run, m_run - 1), 0, MaxAhead); }

    // The buffer a read fills; its first record becomes the current one.
    RowSet& rows() { return m_rows; }
    void keep(bool forward, quint64 writeGeneration);
    // The index in rows() of the next record in this direction, or -1 when
    // the buffer cannot serve it.
    qsizetype take(bool forward, quint64 writeGeneration);
    // A write of the record the position stands on, which left it where it
    // was in the order, changes none of the records ahead: when nothing else
    // was written since they were read (before), they stay good after it.
    void carryOver(quint64 before, quint64 after);
    void clear();

private:
    RowSet m_rows;
    qsizetype m_next = 0; // the next record to serve
    bool m_forward = true;
    quint64 m_generation = 0;
    QElapsedTimer m_time;
    int m_run = 0;     // steps since the last positioning
    int m_learned = 0; // steps the previous run took
};
