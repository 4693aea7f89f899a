#pragma once

#include "model/Recording.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class EmptyStateView;
class ParticipantList;
class QLineEdit;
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
    // The row of a participant while it is made (in view, being edited or holding the focus);
    // null when it is not.
    QWidget *row(const QUuid &participantId) const;
    ParticipantList *list() const { return m_list; }

    void retranslate();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void startEditing(const QUuid &id);
    void commitEditing(const QUuid &id);
    void remove(const QUuid &id);
    void addParticipant();
    void refreshAddButton();
    void refreshRows();
    void chainRows();

    Recording m_recording;
    RecorderViewModel &m_viewModel;
    std::optional<QUuid> m_editingId;
    QString m_editText;

    EmptyStateView *m_empty;
    ParticipantList *m_list;
    QLineEdit *m_addField;
    SymbolButton *m_addButton;
};
