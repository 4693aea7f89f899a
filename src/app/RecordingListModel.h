#pragma once

#include "model/Recording.h"

#include <QAbstractListModel>
#include <QList>
#include <QUuid>

#include <optional>

// The sidebar's rows: the recordings it lists, and which of them is selected and which is under
// the pointer. Rows are identified by the recording's id; a new list with the same ids in the
// same order only repaints, so the view keeps its scroll position and pointer state.
class RecordingListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit RecordingListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<Recording> &recordings() const { return m_recordings; }
    const Recording &recordingAt(int row) const { return m_recordings.at(row); }
    int rowOf(const QUuid &id) const;

    void setRecordings(const QList<Recording> &recordings);
    std::optional<QUuid> selectedId() const { return m_selectedId; }
    void setSelectedId(const std::optional<QUuid> &id);
    std::optional<QUuid> hoveredId() const { return m_hoveredId; }
    void setHoveredId(const std::optional<QUuid> &id);

    bool isSelected(int row) const;
    bool isHovered(int row) const;

private:
    void repaint(const std::optional<QUuid> &id);

    QList<Recording> m_recordings;
    std::optional<QUuid> m_selectedId;
    std::optional<QUuid> m_hoveredId;
};
