#pragma once

#include "model/Recording.h"
#include "ui/kit/AnimatedValue.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <optional>

class EmptyStateView;
class QListView;
class QMenu;
class RecorderViewModel;
class RecordingListModel;
class SearchField;
class SidebarRecordButton;

// The main window's left column: the application's name, the new-recording / stop button, the
// search field and the list of recordings (or a notice when it lists nothing). Everything it
// shows comes from the window's view model; it keeps only the search text and the row under the
// pointer. A click selects a row; a right-click opens the row's menu without selecting it. The
// list also takes the keyboard's focus: the arrows select, and the menu key or Shift+F10 opens
// the selected row's menu.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int minimumColumnWidth = 280;
    static constexpr int idealColumnWidth = 300;
    // A running recording's symbol lights its layers in turn once every pulseMs, shown in
    // pulseFrames steps: its layers fade over a few hundred milliseconds, so more frames would
    // look the same and cost a repaint each.
    static constexpr int pulseMs = 1200;
    static constexpr int pulseFrames = 15;
    // The pulse's phase (0 to 1, in whole frames) at a time since it started.
    static qreal pulsePhaseAt(qint64 ms);

    explicit SidebarView(RecorderViewModel &viewModel, QWidget *parent = nullptr);

    // The recordings whose title contains searchText, letter case ignored, in their order; all
    // of them while searchText is empty. Blanks count as text.
    static QList<Recording> filteredRecordings(const QList<Recording> &recordings, const QString &searchText);

    enum class MenuEntry { export_, transcribe, summarize, separator, delete_ };
    // The entries of a row's menu: the steps the view model offers for the recording (the detail
    // header offers the same), Export and Delete.
    static QList<MenuEntry> menuEntries(const Recording &recording, const RecorderViewModel &viewModel);
    // The row's menu, acting on that recording value; the caller shows it.
    QMenu *makeContextMenu(const Recording &recording);

    QString searchText() const;
    void setSearchText(const QString &text);
    std::optional<QUuid> hoveredId() const;

    // The parts, for tests and for the window.
    SearchField *searchField() const { return m_search; }
    SidebarRecordButton *recordButton() const { return m_button; }
    QListView *listView() const { return m_list; }
    RecordingListModel *listModel() const { return m_model; }
    EmptyStateView *emptyState() const { return m_empty; }

    void retranslate();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Where the record button's shadow falls, for the button at `geometry`.
    QRect shadowArea(const QRect &geometry) const;
    void refreshList();
    void showSearchResults();
    void refreshButton();
    void syncPulse();
    void repaintRecordingRows();
    void selectRow(int row);
    void showContextMenu(const QPoint &position);
    void openMenu(int row, const QPoint &globalPosition);
    QColor rowBackground(int row) const;

    friend class RecordingRowDelegate;

    RecorderViewModel &m_viewModel;
    SidebarRecordButton *m_button;
    SearchField *m_search;
    QListView *m_list;
    RecordingListModel *m_model;
    EmptyStateView *m_empty;
    QWidget *m_emptyBox;
    // Lights the symbol layers of a running recording's row in turn: one tick per frame, and
    // each repaints only the symbols of such rows.
    QTimer m_pulseFrames;
    QElapsedTimer m_pulseClock;
    qreal m_pulsePhase = 0;
    // A click fades the highlight from the previous row to the new one.
    AnimatedValue m_selectionFade{1.0};
    std::optional<QUuid> m_fadeFrom;
};
