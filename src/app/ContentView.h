#pragma once

#include "app/SidebarView.h"
#include "app/record/MainRecordView.h"
#include "model/Recording.h"
#include "model/StorageService.h"
#include "ui/detail/RecordingDetailView.h"

#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMargins>
#include <QMessageBox>
#include <QPointer>
#include <QSize>
#include <QSplitter>
#include <QToolBar>

#include <functional>
#include <memory>
#include <optional>

class AuthService;
class QWindow;
class RecorderViewModel;

// The main window. While nobody is signed in it shows the sign-in screen and nothing else;
// otherwise the sidebar beside a detail pane (the record screen, or the selected recording's
// detail), a toolbar that opens the settings, account and (for administrators) admin sheets,
// the first-run setup sheet and one alert for the workflow's errors. It owns the window's one
// view model for its whole life; signing out and in again keeps it.
class ContentView : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1100, 720};
    // Of the signed-in view; the sign-in screen sets its own.
    static constexpr QSize mainMinimumSize{960, 640};

    // On the process's session.
    explicit ContentView(QWidget *parent = nullptr);
    explicit ContentView(AuthService &auth, QWidget *parent = nullptr);
    ~ContentView() override;

    RecorderViewModel &viewModel() const { return *m_viewModel; }

    // What the window shows: the signed-in view's parts are null while the sign-in screen shows.
    bool isShowingMainView() const { return !m_mainView.isNull(); }
    QWidget *mainView() const { return m_mainView; }
    SidebarView *sidebar() const { return m_sidebar; }
    QSplitter *splitView() const { return m_splitView; }
    // The record screen or the detail view.
    QWidget *detailContent() const;
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *adminAction() const { return m_adminAction; }
    QAction *accountAction() const { return m_accountAction; }
    QAction *settingsAction() const { return m_settingsAction; }
    // The open sheets and alert, or null.
    QDialog *settingsSheet() const { return m_settingsSheet; }
    QDialog *accountSheet() const { return m_accountSheet; }
    QDialog *adminSheet() const { return m_adminSheet; }
    QDialog *setupSheet() const { return m_setupSheet; }
    QMessageBox *errorAlert() const { return m_errorAlert; }
    // Holds the window's close while the list could not be saved, or null.
    QMessageBox *unsavedAlert() const { return m_unsavedAlert; }

    void presentSettings();
    void presentAccount();
    void presentAdmin();

    void retranslate();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // How long a held list waits for a first frame, and then again when the window shows.
    static constexpr int heldListLimit = 1000;
    static constexpr int shownHeldListLimit = 4000;

    // Starts reading a list held back for the first frame; once.
    void readHeldList();
    // The room the window's screen leaves for the window's content.
    QSize roomOnScreen() const;
    // Minimums that give way to a screen too small for them.
    void fitMinimumsToScreen();
    // Shown, mapped by the window manager and exposed: only then are sheets and alerts opened on
    // it, so the manager knows whose they are, places them over it and keeps them above it.
    bool isOnScreen() const;
    // The quit shortcut reaches the window from a sheet or alert of its own, shown in front of it.
    void offerQuitTo(QWidget *window);
    // While a sheet or alert of the window is open, the activation and the keys belong to it.
    void returnActivationToSheet();
    void updateGate();
    void showSignIn();
    void showMainView();
    // The screen just put in the window's middle shows, and control on it takes the keyboard.
    void focusNewScreen(QWidget *screen, QWidget *control);
    void buildToolBar();
    void dismissMainView();
    void refreshToolBarIcons();
    void updateAdminButton();
    void updateDetail();
    std::optional<Recording> shownRecording() const;
    void updateSetupSheet();
    void setupSheetClosed();
    void updateErrorAlert();
    void errorAlertClosed();
    // The close is held: the list could not be saved, for the reason given. The user tries again
    // or quits without it.
    void holdCloseForUnsavedList(const SaveError &failure);
    void updateUnsavedAlert();
    void chooseSaveLocation(const QString &proposedName, std::function<void(std::optional<QString>)> done);
    // Opens the sheet that make builds on the given parent, unless one already shows in slot.
    void present(QPointer<QDialog> &slot, const std::function<QDialog *(QWidget *parent)> &make);

    AuthService &m_auth;
    bool m_listHeld = false;
    std::shared_ptr<RecorderViewModel> m_viewModel;

    QAction *m_quitAction = nullptr;
    // The platform window whose exposure is watched.
    QPointer<QWindow> m_watchedWindow;
    QPointer<QWidget> m_mainView;
    QPointer<QToolBar> m_toolBar;
    QPointer<QAction> m_adminAction;
    QPointer<QAction> m_accountAction;
    QPointer<QAction> m_settingsAction;
    QPointer<QSplitter> m_splitView;
    QPointer<SidebarView> m_sidebar;
    QPointer<QWidget> m_detailPane;
    QPointer<MainRecordView> m_recordView;
    QPointer<RecordingDetailView> m_detailView;

    QPointer<QDialog> m_settingsSheet;
    QPointer<QDialog> m_accountSheet;
    QPointer<QDialog> m_adminSheet;
    QPointer<QDialog> m_setupSheet;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_unsavedAlert;
    std::optional<SaveError> m_unsavedFailure;
    // The user chose to quit without the list saved: nothing more is written at the quit.
    bool m_quitWithoutSaving = false;
    QString m_errorAlertMessage; // the view model's message that the open alert shows
    // A start from the record screen put the keyboard on the sidebar's stop button; a start that
    // fails before the capture runs gives it back to the record screen.
    bool m_focusOnStopForStart = false;
};
