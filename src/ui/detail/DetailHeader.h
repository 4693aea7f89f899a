#pragma once

#include "model/Recording.h"
#include "ui/kit/Theme.h"

#include <QList>
#include <QWidget>

class ActionButton;
class KeyboardFocus;
class QHBoxLayout;
class QLineEdit;
class RecorderViewModel;
class SelectableText;
class SymbolLabel;

// The top band of the detail view: the title (renamed in place after a double click, or Return or
// F2 on the title from the keyboard), the date, duration, participant count and status pill, and
// the actions the recording allows. The keyboard's focus in the field goes back to the title when
// the edit ends.
class DetailHeader : public QWidget
{
    Q_OBJECT

public:
    struct StatusInfo
    {
        QString text;
        SystemColor color;
        QString symbol;
    };

    enum class Action { transcribe, summarize, exportRecording };

    DetailHeader(const Recording &recording, RecorderViewModel &viewModel, QWidget *parent = nullptr);

    // Another recording (by id) ends an open title edit without renaming: Return would
    // otherwise rename the recording shown now with the text typed for the previous one.
    void setRecording(const Recording &recording);

    bool isEditingTitle() const { return m_editingTitle; }
    QString titleText() const;

    // Text, colour and symbol of the pill for a status, in the interface language.
    static StatusInfo statusInfo(RecordingStatus status);
    // The actions offered, in their order: the steps the view model offers for the recording
    // (the sidebar's menu offers the same), and Export.
    static QList<Action> visibleActions(const Recording &recording, const RecorderViewModel &viewModel);

    void retranslate();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startEditing();
    void commitEditing();
    void endEditing();
    void refresh();
    void refreshActions();

    Recording m_recording;
    RecorderViewModel &m_viewModel;
    bool m_editingTitle = false;

    SelectableText *m_title;
    KeyboardFocus *m_titleFocus;
    QLineEdit *m_titleField;
    SymbolLabel *m_date;
    SymbolLabel *m_duration;
    SymbolLabel *m_participants;
    SymbolLabel *m_pill;
    ActionButton *m_transcribe;
    ActionButton *m_summarize;
    ActionButton *m_export;
};
