#pragma once

#include "model/Recording.h"

#include <QList>
#include <QWidget>

#include <optional>

class AudioPlayerService;
class QKeyEvent;
class QStackedLayout;
class QTimer;

// The transcript as timed lines: the start time, then the text in a bubble with the speaker
// above it. The line being played is marked; a click on a line plays from its start, while a
// drag across its text selects without seeking.
class TranscriptTabView : public QWidget
{
    Q_OBJECT

public:
    TranscriptTabView(const Recording &recording, AudioPlayerService &player, QWidget *parent = nullptr);

    // Rebuilds the lines only when the transcript itself changed.
    void setRecording(const Recording &recording);

    // The lines the player is in: a line runs from its start up to, not including, the start of
    // the line after it (the player's length for the last line). Nothing is marked while the
    // player stands at the start without playing. Segments are matched by id, so of two lines
    // with one id both take the first one's end.
    static QList<int> activeRows(const QList<TranscriptSegment> &segments, bool isPlaying, double currentTime,
                                 double duration);

    QList<int> markedRows() const { return m_active; }
    // Rows come in batches, a screenful at once and the rest as the event loop turns, so a long
    // transcript shows at once: the rows built so far.
    int rowCount() const { return int(m_rows.size()); }
    // The bubble of a row, which a click plays from.
    QWidget *bubble(int row) const;
    // Whether a built row shows the mark.
    bool isRowMarked(int row) const;
    bool isShowingEmptyState() const;

private:
    // Each row's start and where it ends; no end means the player's length.
    struct Timing
    {
        QList<double> starts;
        QList<std::optional<double>> ends;
    };
    static Timing timing(const QList<TranscriptSegment> &segments);
    static QList<int> activeRows(const Timing &timing, bool isPlaying, double currentTime, double duration);

    void rebuild();
    void appendRows(int count);
    void refreshActive();
    void play(int row);
    bool moveCurrent(const QKeyEvent *key);
    void setCurrentRow(int row, bool focus);

    QList<TranscriptSegment> m_segments;
    AudioPlayerService &m_player;
    Timing m_timing;
    QList<int> m_active;
    // The line that Tab stops at, of all lines the only one: the arrow keys, Page Up and Down,
    // Home and End move it, and the focus with it.
    int m_current = 0;

    QStackedLayout *m_stack;
    QWidget *m_empty;
    QWidget *m_list;
    QWidget *m_rowStack;
    QList<QWidget *> m_rows;
    QTimer *m_builder;
};
