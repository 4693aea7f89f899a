#pragma once

#include "model/Recording.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class EmptyStateView;
class QLineEdit;
class QVBoxLayout;
class RecorderViewModel;
class SymbolButton;

// The participants of the shown recording: one row each with its initial, name and "Detected
// by AI" mark, renamed in place or removed, and a bar at the bottom to add a name. Every change
// goes through the view model, and the list shows the recording it hands back.
class ParticipantsTabView : public QWidget
{
    Q_OBJECT

public:
    ParticipantsTabView(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent = nullptr);

    // Updates the rows; the add field and an open rename stay as they are.
    void setRecording(const Recording &recording);

    // The first user-perceived character, upper-cased with full case mapping ("ß" gives "SS").
    static QString avatarInitial(const QString &name);

    std::optional<QUuid> editingId() const { return m_editingId; }
    QLineEdit *addField() const { return m_addField; }
    SymbolButton *addButton() const { return m_addButton; }
    bool isShowingEmptyState() const;
    // The row of a participant, for a look at what is shown; null when there is none.
    QWidget *row(const QUuid &participantId) const;

    void retranslate();

private:
    void startEditing(const QUuid &id);
    void commitEditing(const QUuid &id);
    void remove(const QUuid &id);
    void addParticipant();
    void refreshAddButton();
    void refreshRows();

    Recording m_recording;
    RecorderViewModel &m_viewModel;
    std::optional<QUuid> m_editingId;
    QString m_editText;

    QVBoxLayout *m_list;
    EmptyStateView *m_empty;
    QList<QWidget *> m_rows;
    QLineEdit *m_addField;
    SymbolButton *m_addButton;
};
