/*
 * Presents a list of recordings to a view, one row per recording, with the title as the only data.
 * It also tracks by id which recording is selected and which is hovered. setRecordings resets the
 * model only when the ids or their order change; otherwise it swaps the list in place and reports
 * only the changed rows. Selection and hover changes repaint just the old and new rows, looked up
 * by id, so they stay correct across list replacements.
 */
#include "app/RecordingListModel.h"

#include "app/RecordingRow.h"

#include <algorithm>
#include <utility>

RecordingListModel::RecordingListModel(QObject *parent) : QAbstractListModel(parent) {}

int RecordingListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_recordings.size());
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_recordings.size())
        return {};
    // Titles are outside text: only the accessible name carries one, never a tooltip.
    if (role == Qt::AccessibleTextRole || role == Qt::DisplayRole)
        return m_recordings.at(index.row()).title;
    return {};
}

int RecordingListModel::rowOf(const QUuid &id) const
{
    const auto it =
        std::find_if(m_recordings.cbegin(), m_recordings.cend(), [&](const Recording &r) { return r.id == id; });
    return it == m_recordings.cend() ? -1 : int(it - m_recordings.cbegin());
}

void RecordingListModel::setRecordings(const QList<Recording> &recordings)
{
    // The rows count as the same only when both lists hold the same ids in the same order. Any
    // insert, removal or reorder resets the whole model instead.
    const bool sameRows = recordings.size() == m_recordings.size()
        && std::equal(recordings.cbegin(), recordings.cend(), m_recordings.cbegin(),
                      [](const Recording &a, const Recording &b) { return a.id == b.id; });
    if (!sameRows) {
        beginResetModel();
        m_recordings = recordings;
        endResetModel();
        return;
    }
    // The same rows: keep them, and paint again only those that now look different.
    const QList<Recording> old = std::exchange(m_recordings, recordings);
    // Consecutive rows that draw differently are grouped into one signal. For example, if rows 2,
    // 3 and 5 changed, this emits dataChanged for rows 2 to 3, then for row 5, and nothing for the
    // rest.
    for (int row = 0; row < int(m_recordings.size());) {
        if (RecordingRow::drawsAlike(old.at(row), m_recordings.at(row))) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < int(m_recordings.size()) && !RecordingRow::drawsAlike(old.at(row), m_recordings.at(row)))
            ++row;
        emit dataChanged(index(first), index(row - 1));
    }
}

void RecordingListModel::setSelectedId(const std::optional<QUuid> &id)
{
    if (id == m_selectedId)
        return;
    const std::optional<QUuid> old = m_selectedId;
    m_selectedId = id;
    // The old row is repainted to drop its highlight and the new one to gain it; either may be
    // empty.
    repaint(old);
    repaint(id);
}

void RecordingListModel::setHoveredId(const std::optional<QUuid> &id)
{
    if (id == m_hoveredId)
        return;
    const std::optional<QUuid> old = m_hoveredId;
    m_hoveredId = id;
    repaint(old);
    repaint(id);
}

bool RecordingListModel::isSelected(int row) const
{
    // row must be a valid row of the current list.
    return m_selectedId && m_recordings.at(row).id == *m_selectedId;
}

bool RecordingListModel::isHovered(int row) const
{
    return m_hoveredId && m_recordings.at(row).id == *m_hoveredId;
}

void RecordingListModel::repaint(const std::optional<QUuid> &id)
{
    if (!id)
        return;
    // A missing id, or one no longer in the list, repaints nothing.
    if (const int row = rowOf(*id); row >= 0)
        emit dataChanged(index(row), index(row));
}
