#pragma once

#include "model/Participant.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QUuid>

#include <functional>
#include <optional>

// The scrolling list of the participants tab. A summary can name many thousands of people, so
// only the rows in view are made, as widgets that are reused as the list scrolls; the row being
// edited and the row holding the focus stay made wherever they are. Tab and Backtab go on from
// the row in view to the next one out of view, which scrolls into view.
class ParticipantList : public QAbstractScrollArea
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void(const QUuid &)> edit;
        std::function<void(const QUuid &)> remove;
        std::function<void(const QUuid &)> commit;
        std::function<void(const QUuid &, const QString &)> textEdited;
    };

    // emptyState shows in place of the rows while there are none.
    ParticipantList(Actions actions, QWidget *emptyState, QWidget *parent = nullptr);
    ~ParticipantList() override;

    // Shows these participants in their order; the row of editingId, if any, shows its rename
    // field with editText.
    void setParticipants(const QList<Participant> &participants, std::optional<QUuid> editingId,
                         const QString &editText);
    qsizetype count() const { return m_participants.size(); }

    // The row of a participant while it is made; null when it is not.
    QWidget *row(const QUuid &participantId) const;
    // Scrolls the row at index into view and gives the focus to its first control (its rename
    // field while it shows one, else its edit button) or its last (the remove button).
    void focusRow(qsizetype index, bool first, Qt::FocusReason reason);
    void focusRenameField(const QUuid &participantId);

    // A hidden stop that holds the rows' place in the window's Tab chain: rows made later join
    // the chain's end and are put back after it.
    QWidget *chainAnchor() const { return m_anchor; }
    // The controls of the rows made, in the list's order, as Tab goes through them.
    QList<QWidget *> controls() const;

signals:
    // The rows made changed: their Tab order is to be set again.
    void shownRowsChanged();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    class Row;

    enum Kind { plain, detected, editing, kinds };
    Kind kindOf(const Participant &participant) const;
    void measure();
    void placeOffsets();
    void layoutRows();
    void layoutRowsOnce();
    void updateScrollRange();
    void ensureRowVisible(qsizetype index);
    qsizetype indexOf(const Row *row) const;
    Row *rowHolding(const QWidget *widget) const;
    Row *takeRow();

    Actions m_actions;
    QWidget *m_empty;
    QWidget *m_anchor;
    QList<Participant> m_participants;
    std::optional<QUuid> m_editingId;
    QString m_editText;
    // Top of each row in the list, and the end of the list past the last one.
    QList<int> m_tops;
    int m_heights[kinds] = {0, 0, 0};
    bool m_measured = false;
    // The rows made, in the list's order, with the index each shows.
    QList<std::pair<qsizetype, Row *>> m_shown;
    QList<Row *> m_spare;
    Row *m_measuring = nullptr;
    bool m_laying = false;
    bool m_layoutAgain = false;
};
